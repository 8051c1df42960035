// Draws GateStation's own pictures into resources/Image: the button glyphs of the main
// window (Glyph/*.png, 32 × 32), the title band (Title.jpg), the built-in logo
// (MainLogo.png), the demo installation's logo (Logo.bmp) and the start-up splash (Init.jpg).
//
//   g++ -std=c++20 -fPIC tools/gen_main_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/gen_main_images
//   QT_QPA_PLATFORM=offscreen /tmp/gen_main_images resources/Image
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {
// QFont falls back to a substitute family when this one is not installed, so the rendered text,
// the CJK subtitles above all, depends on the fonts present on the machine running the tool.
const QString FontFamily = QStringLiteral("Noto Sans CJK SC");
// Ink is the default stroke colour of every glyph, set in glyph, and also colours the title band's
// bottom rule and the splash heading.
const QColor Ink(24, 78, 140);
const QColor Accent(230, 120, 20);

// Sizes are set in pixels rather than points, so text height on these fixed-size images does not
// depend on the platform's reported DPI.
QFont font(int pixels, bool bold = false)
{
    QFont f(FontFamily);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

bool save(const QImage& image, const QString& path, const char* format)
{
    // Comparing against QByteArray compares contents, not pointers; "JPG" gets quality 92 and
    // every other format passes -1 so Qt uses its own default.
    if (image.save(path, format, format == QByteArray("JPG") ? 92 : -1))
        return true;
    // Reports and returns false instead of stopping, so main still writes the remaining images and
    // folds every result into its exit status.
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// Round caps and joins keep short strokes on the 32-pixel grid from ending in square corners.
QPen pen(const QColor& colour, qreal width = 2.4)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

using Draw = std::function<void(QPainter&)>;

// Each glyph starts from a transparent canvas with antialiasing, a 2.4-wide Ink pen and no brush;
// draw callbacks may change pen or brush freely because the painter is discarded afterwards.
QImage glyph(const Draw& draw)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen(Ink));
    p.setBrush(Qt::NoBrush);
    draw(p);
    return image;
}

// Eight spokes at 45-degree steps run from radius 9 to 14 around (16,16), e.g. i=2 gives π/2 and a
// spoke from (16,25) to (16,30); the 4-wide pen comes first so the rim drawn next covers their
// inner ends.
void drawGear(QPainter& p)
{
    QPainterPath teeth;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        teeth.moveTo(16 + 9 * std::cos(a), 16 + 9 * std::sin(a));
        teeth.lineTo(16 + 14 * std::cos(a), 16 + 14 * std::sin(a));
    }
    p.setPen(pen(Ink, 4));
    p.drawPath(teeth);
    p.setPen(pen(Ink, 2.6));
    p.drawEllipse(QPointF(16, 16), 9, 9);
    p.drawEllipse(QPointF(16, 16), 3.5, 3.5);
}

void drawPage(QPainter& p)
{
    p.drawRoundedRect(QRectF(7, 4, 18, 24), 2, 2);
    // Three text lines at y 11, 16 and 21, inset 4 pixels from the page edges at x 7 and 25.
    for (int y : {11, 16, 21})
        p.drawLine(QPointF(11, y), QPointF(21, y));
}

void drawClock(QPainter& p)
{
    p.drawEllipse(QPointF(16, 16), 12, 12);
    p.drawLine(QPointF(16, 16), QPointF(16, 8));
    p.drawLine(QPointF(16, 16), QPointF(22, 19));
}

// The base strip is drawn with no brush; only the body path after it gets the pale fill, with its
// point at (8,24).
void drawPencil(QPainter& p)
{
    p.drawRoundedRect(QRectF(5, 22, 22, 5), 1, 1);
    QPainterPath body;
    body.moveTo(9, 19);
    body.lineTo(22, 6);
    body.lineTo(26, 10);
    body.lineTo(13, 23);
    body.lineTo(8, 24);
    body.closeSubpath();
    p.setBrush(QColor(255, 214, 120));
    p.drawPath(body);
}

void drawPeople(QPainter& p)
{
    p.drawEllipse(QPointF(12, 10), 5, 5);
    // Qt arc angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of the
    // rectangle's ellipse as the shoulders.
    p.drawArc(QRectF(3, 17, 18, 16), 0, 180 * 16);
    // The second, smaller figure is drawn afterwards in Accent, so it overlaps the first.
    p.setPen(pen(Accent));
    p.drawEllipse(QPointF(23, 11), 4, 4);
    p.drawArc(QRectF(17, 18, 13, 12), 0, 180 * 16);
}

void drawShield(QPainter& p)
{
    QPainterPath s;
    s.moveTo(16, 3);
    s.lineTo(27, 7);
    // The two quadratic curves form the shield's sides and meet at the bottom point (16,29).
    s.quadTo(27, 22, 16, 29);
    s.quadTo(5, 22, 5, 7);
    s.closeSubpath();
    p.setBrush(QColor(210, 228, 248));
    p.drawPath(s);
    p.setPen(pen(Accent, 2.6));
    p.drawLine(QPointF(11, 16), QPointF(15, 20));
    p.drawLine(QPointF(15, 20), QPointF(22, 11));
}

void drawWarning(QPainter& p)
{
    QPainterPath t;
    t.moveTo(16, 3);
    t.lineTo(29, 27);
    t.lineTo(3, 27);
    t.closeSubpath();
    p.setBrush(QColor(255, 206, 84));
    // The pen set here outlines the triangle and also draws the bar and the dot; with a round cap,
    // drawPoint gives a round dot.
    p.setPen(pen(QColor(190, 60, 20)));
    p.drawPath(t);
    p.drawLine(QPointF(16, 11), QPointF(16, 19));
    p.drawPoint(QPointF(16, 23));
}

void drawBell(QPainter& p)
{
    QPainterPath b;
    b.moveTo(7, 23);
    b.quadTo(9, 20, 9, 14);
    b.quadTo(9, 6, 16, 6);
    b.quadTo(23, 6, 23, 14);
    b.quadTo(23, 20, 25, 23);
    b.closeSubpath();
    p.setBrush(QColor(255, 226, 150));
    p.drawPath(b);
    p.drawEllipse(QPointF(16, 26), 2.5, 2.5);
    p.drawLine(QPointF(16, 3), QPointF(16, 6));
}

void drawMagnifier(QPainter& p)
{
    p.drawEllipse(QPointF(13, 13), 8, 8);
    // The handle starts at (19,19), about 8.5 from the lens centre (13,13), just outside the
    // radius-8 rim.
    p.setPen(pen(Ink, 4));
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
}

void drawChart(QPainter& p)
{
    p.drawLine(QPointF(4, 28), QPointF(28, 28));
    p.setBrush(QColor(120, 170, 230));
    p.drawRect(QRectF(7, 17, 5, 11));
    p.setBrush(QColor(255, 190, 90));
    p.drawRect(QRectF(14, 9, 5, 19));
    p.setBrush(QColor(140, 200, 140));
    p.drawRect(QRectF(21, 13, 5, 15));
}

void drawWrench(QPainter& p)
{
    p.setPen(pen(Ink, 4.5));
    p.drawLine(QPointF(8, 25), QPointF(19, 14));
    p.setPen(pen(Ink, 2.6));
    // Starting at -60 degrees with a 300-degree span leaves a 60-degree gap centred on 270
    // degrees, straight down, as the jaw opening.
    p.drawArc(QRectF(16, 4, 12, 12), -60 * 16, 300 * 16);
}

void drawSwap(QPainter& p)
{
    p.drawLine(QPointF(5, 11), QPointF(25, 11));
    p.drawLine(QPointF(20, 6), QPointF(25, 11));
    p.drawLine(QPointF(20, 16), QPointF(25, 11));
    p.setPen(pen(Accent));
    p.drawLine(QPointF(27, 22), QPointF(7, 22));
    p.drawLine(QPointF(12, 17), QPointF(7, 22));
    p.drawLine(QPointF(12, 27), QPointF(7, 22));
}

void drawPadlock(QPainter& p)
{
    // The shackle is the upper half of a 14×16 ellipse centred at y 12; its straight legs continue
    // from y 12 to the body top at y 15.
    p.drawArc(QRectF(9, 4, 14, 16), 0, 180 * 16);
    p.drawLine(QPointF(9, 12), QPointF(9, 15));
    p.drawLine(QPointF(23, 12), QPointF(23, 15));
    p.setBrush(QColor(255, 206, 84));
    // The body is drawn after the shackle so its fill covers the legs' lower ends.
    p.drawRoundedRect(QRectF(6, 15, 20, 14), 2, 2);
    p.drawLine(QPointF(16, 20), QPointF(16, 24));
}

void drawKey(QPainter& p)
{
    p.drawEllipse(QPointF(10, 16), 6, 6);
    p.drawLine(QPointF(16, 16), QPointF(28, 16));
    p.drawLine(QPointF(24, 16), QPointF(24, 21));
    p.drawLine(QPointF(28, 16), QPointF(28, 20));
}

void drawInfo(QPainter& p)
{
    p.drawEllipse(QPointF(16, 16), 12, 12);
    p.setPen(pen(Ink, 3));
    p.drawLine(QPointF(16, 14), QPointF(16, 23));
    p.drawPoint(QPointF(16, 9));
}

void drawPower(QPainter& p)
{
    p.setPen(pen(QColor(190, 40, 30), 3));
    // Starting at 120 degrees and sweeping -240 (clockwise) leaves a 120-degree gap centred on the
    // top, where the vertical bar is drawn.
    p.drawArc(QRectF(5, 6, 22, 22), 120 * 16, -240 * 16);
    p.drawLine(QPointF(16, 3), QPointF(16, 15));
}

// A picture filled with a vertical gradient.
QImage shaded(const QSize& size, const QColor& top, const QColor& bottom)
{
    // Format_RGB32 has no alpha, so these pictures are opaque; the gradient fill covers every
    // pixel, so no uninitialised data remains.
    QImage image(size, QImage::Format_RGB32);
    QLinearGradient band(0, 0, 0, size.height());
    band.setColorAt(0, top);
    band.setColorAt(1, bottom);
    // The temporary QPainter ends at the semicolon, before the image is returned.
    QPainter(&image).fillRect(image.rect(), band);
    return image;
}

QImage titleBand()
{
    QImage image = shaded(QSize(1920, 63), QColor(236, 243, 251), QColor(196, 216, 238));
    // A 2-pixel Ink rule on rows 61 and 62, the last two of the 63-row band.
    QPainter(&image).fillRect(QRect(0, 61, 1920, 2), Ink);
    return image;
}

QImage logo(const QString& subtitle, const QColor& top, const QColor& bottom)
{
    // The text starts at x 66, right of the wing strokes, which end at x 56; name and subtitle
    // rectangles overlap by 2 rows.
    QImage image = shaded(QSize(300, 63), top, bottom);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The bird's wing in two strokes.
    p.setPen(QPen(QColor(255, 255, 255, 120), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 44), QPointF(36, 20));
    p.drawLine(QPointF(36, 20), QPointF(56, 16));
    p.drawLine(QPointF(14, 44), QPointF(54, 40));
    p.setPen(Qt::white);
    p.setFont(font(26, true));
    p.drawText(QRect(66, 4, 230, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kestrel"));
    p.setFont(font(13));
    p.drawText(QRect(68, 36, 230, 22), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    return image;
}

// The logo band over a pale field, with the splash's own line under it.
QImage splash()
{
    // The 300×63 logo is scaled to 552×116, factors of 1.84 and about 1.84, so it is stretched
    // almost uniformly; SmoothPixmapTransform filters that scaling.
    QImage image(552, 374, QImage::Format_RGB32);
    image.fill(QColor(232, 240, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, 552, 116),
                logo(QStringLiteral("实名验证工作站"), QColor(24, 78, 140), QColor(46, 118, 186)));
    // A 3-pixel Accent bar directly under the scaled logo.
    p.fillRect(QRect(0, 116, 552, 3), Accent);
    p.setPen(Ink);
    p.setFont(font(22, true));
    p.drawText(QRect(0, 170, 552, 40), Qt::AlignCenter, QStringLiteral("系统初始化"));
    return image;
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    // The default path is relative to the current working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/Image");
    // mkpath creates the output directory and its Glyph subdirectory; its result is not checked,
    // so a failure shows up as save errors.
    QDir().mkpath(out + QStringLiteral("/Glyph"));
    const QList<QPair<QString, Draw>> glyphs = {
        {QStringLiteral("Sbt_SysConjfig"), drawGear},
        {QStringLiteral("Sbt_LogQuery"), drawPage},
        {QStringLiteral("Sbt_TimeQuery"), drawClock},
        {QStringLiteral("Sbt_Manual"), drawPencil},
        {QStringLiteral("Sbt_UserInfo"), drawPeople},
        {QStringLiteral("Sbt_BlankManage"), drawShield},
        {QStringLiteral("Sbt_OtherAlarm"), drawWarning},
        {QStringLiteral("Sbt_AlarmQuery"), drawBell},
        {QStringLiteral("Sbt_QueryInfo"), drawMagnifier},
        {QStringLiteral("Sbt_StatPerson"), drawChart},
        {QStringLiteral("Sbt_SoftWareRepair"), drawWrench},
        {QStringLiteral("Sbt_Login"), drawSwap},
        {QStringLiteral("Sbt_Lock"), drawPadlock},
        {QStringLiteral("Sbt_MidfiyPwd"), drawKey},
        {QStringLiteral("Sbt_About"), drawInfo},
        {QStringLiteral("Sbt_Exit"), drawPower},
    };
    bool ok = true;
    // ok &= save(...) evaluates every save even after a failure, unlike &&, so one bad write does
    // not skip the rest.
    for (const auto& [name, draw] : glyphs)
        ok &= save(glyph(draw), out + QStringLiteral("/Glyph/") + name + QStringLiteral(".png"), "PNG");
    ok &= save(titleBand(), out + QStringLiteral("/Title.jpg"), "JPG");
    // MainLogo and the splash use the same subtitle and blue gradient; Logo.bmp gets its own
    // subtitle and a green gradient.
    ok &= save(logo(QStringLiteral("实名验证工作站"), QColor(24, 78, 140), QColor(46, 118, 186)),
               out + QStringLiteral("/MainLogo.png"), "PNG");
    ok &= save(logo(QStringLiteral("演示检查站"), QColor(20, 110, 90), QColor(40, 150, 120)),
               out + QStringLiteral("/Logo.bmp"), "BMP");
    ok &= save(splash(), out + QStringLiteral("/Init.jpg"), "JPG");
    // The exit status is 1 if any image failed to save.
    return ok ? 0 : 1;
}
