// Draws the login window's pictures (background and the two picture buttons) into
// resources/Image. The field places match TFrm_Login's control rectangles.
//
//   g++ -std=c++20 -fPIC tools/gen_login_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/gen_login_images
//   QT_QPA_PLATFORM=offscreen /tmp/gen_login_images resources/Image
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {
// QFont falls back to another family when this one is not installed, which changes how the text is
// drawn.
const QString FontFamily = QStringLiteral("Noto Sans CJK SC");

QFont font(int pixels, bool bold = false)
{
    QFont f(FontFamily);
    // Sizes are in pixels, so the pictures do not depend on the offscreen platform's resolution.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

bool save(const QImage& image, const QString& path)
{
    // JPG at quality 92; on failure the path is printed to standard error.
    if (image.save(path, "JPG", 92))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

QImage background()
{
    // The size is fixed, since the field places match the login window's control rectangles.
    QImage image(552, 374, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 374);
    sky.setColorAt(0, QColor(18, 62, 120));
    sky.setColorAt(1, QColor(46, 118, 186));
    p.fillRect(image.rect(), sky);
    // A kestrel's wing, drawn as two arcs over the title band.
    p.setPen(QPen(QColor(255, 255, 255, 70), 6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath wing;
    wing.moveTo(360, 86);
    wing.quadTo(430, 20, 520, 44);
    wing.moveTo(360, 86);
    wing.quadTo(420, 60, 500, 90);
    p.drawPath(wing);
    p.setPen(Qt::white);
    p.setFont(font(38, true));
    p.drawText(QRect(40, 30, 320, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kestrel"));
    p.setFont(font(18));
    p.drawText(QRect(42, 80, 400, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("实名验证工作站"));
    // A one-pixel translucent rule under the title band.
    p.fillRect(QRect(40, 124, 472, 1), QColor(255, 255, 255, 90));
    p.setFont(font(17));
    // The labels are right-aligned in the band from x 80 to 192, so whatever their length they all
    // end at x 192, where the fields start.
    const int labelLeft = 80;
    const int labelWidth = 112;
    p.drawText(QRect(labelLeft, 148, labelWidth, 30), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("用  户："));
    p.drawText(QRect(labelLeft, 196, labelWidth, 30), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("密  码："));
    p.drawText(QRect(labelLeft, 244, labelWidth, 26), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("超级管理员："));
    return image;
}

QImage button(const QString& text, bool hover)
{
    QImage image(110, 40, QImage::Format_RGB32);
    // The button is first filled with a blue close to the window's, so the antialiased rounded
    // corners blend into the background.
    image.fill(QColor(33, 90, 153));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 40);
    // Hover switches the gradient, the border and the text colour.
    face.setColorAt(0, hover ? QColor(255, 200, 90) : QColor(240, 244, 250));
    face.setColorAt(1, hover ? QColor(235, 150, 30) : QColor(190, 205, 225));
    p.setBrush(face);
    p.setPen(QPen(hover ? QColor(150, 80, 0) : QColor(80, 100, 130), 1.5));
    p.drawRoundedRect(QRectF(1.5, 1.5, 107, 37), 8, 8);
    p.setPen(hover ? Qt::white : QColor(20, 50, 90));
    p.setFont(font(18, true));
    p.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_login_images OUTPUT_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    // The saves are joined by &&, so the first failed save skips every later one and the tool
    // exits with 1.
    const bool ok = save(background(), dir + QStringLiteral("Login.jpg")) &&
                    save(button(QStringLiteral("登 录"), false), dir + QStringLiteral("Login1.jpg")) &&
                    save(button(QStringLiteral("登 录"), true), dir + QStringLiteral("Login2.jpg")) &&
                    save(button(QStringLiteral("取 消"), false), dir + QStringLiteral("Cancel1.jpg")) &&
                    save(button(QStringLiteral("取 消"), true), dir + QStringLiteral("Cancel2.jpg"));
    return ok ? 0 : 1;
}
