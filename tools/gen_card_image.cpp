// Draws the face of a resident identity card for the collection screen (Image/RdzBack.jpg):
// the printed captions only; TFrm_PersonCollect lays its overlay labels and the photo on
// the blank places. Keep the places in step with the screen's overlay rectangles.
//
//   g++ -std=c++20 -fPIC tools/gen_card_image.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/gen_card_image
//   QT_QPA_PLATFORM=offscreen /tmp/gen_card_image resources/Image
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cstdio>

namespace {
const QString FontFamily = QStringLiteral("Noto Sans CJK SC");

QFont font(int pixels, bool bold = false)
{
    QFont f(FontFamily);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QImage cardFace()
{
    // 85.6 mm x 54 mm at five pixels per millimetre.
    QImage image(428, 270, QImage::Format_RGB32);
    image.fill(QColor(236, 240, 244));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient paper(0, 0, 428, 270);
    paper.setColorAt(0, QColor(250, 247, 236));
    paper.setColorAt(0.5, QColor(236, 244, 248));
    paper.setColorAt(1, QColor(246, 240, 230));
    p.setBrush(paper);
    p.setPen(QPen(QColor(170, 180, 190), 1.5));
    p.drawRoundedRect(QRectF(1, 1, 426, 268), 16, 16);

    // A pale guilloche-like pattern of rings behind the text.
    p.setBrush(Qt::NoBrush);
    for (int r = 30; r < 260; r += 14) {
        p.setPen(QPen(QColor(210, 190, 160, 60), 1));
        p.drawEllipse(QPointF(214, 150), r * 1.3, r * 0.8);
    }

    p.setPen(QColor(50, 110, 170));
    p.setFont(font(15));
    const auto caption = [&](int x, int y, const QString& text) {
        p.drawText(QRect(x, y, 80, 24), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    caption(28, 36, QStringLiteral("姓  名"));
    caption(28, 72, QStringLiteral("性  别"));
    caption(140, 72, QStringLiteral("民  族"));
    caption(28, 104, QStringLiteral("出  生"));
    caption(134, 104, QStringLiteral("年"));
    caption(178, 104, QStringLiteral("月"));
    caption(224, 104, QStringLiteral("日"));
    caption(28, 136, QStringLiteral("住  址"));
    p.drawText(QRect(28, 222, 120, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("公民身份号码"));

    // The photo's place.
    QRadialGradient glow(QPointF(345, 108), 90);
    glow.setColorAt(0, QColor(255, 255, 255, 200));
    glow.setColorAt(1, QColor(225, 235, 242, 120));
    p.setBrush(glow);
    p.setPen(QPen(QColor(200, 210, 220), 1, Qt::DashLine));
    p.drawRect(QRect(290, 40, 110, 136));
    return image;
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_card_image OUTPUT_DIR\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/RdzBack.jpg");
    if (!cardFace().save(path, "JPG", 92)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
