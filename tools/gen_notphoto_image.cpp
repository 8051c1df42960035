// Draws Image/NotPhoto.jpg, the picture the detail windows, alarm windows and the printed
// person sheet show where a registration has no photo: a grey head-and-shoulders outline with
// "暂无照片", in the proportions of an identity-card photo.
//
//   g++ -std=c++20 -fPIC tools/gen_notphoto_image.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/gen_notphoto_image
//   QT_QPA_PLATFORM=offscreen /tmp/gen_notphoto_image resources/Image
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE_DIR\n", argv[0]);
        return 2;
    }
    QImage image(204, 252, QImage::Format_RGB32);
    image.fill(QColor(0xee, 0xee, 0xee));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), 2));
    p.drawRect(image.rect().adjusted(1, 1, -2, -2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0xc8, 0xc8));
    p.drawEllipse(QPointF(102, 88), 40, 46);
    QPainterPath shoulders;
    shoulders.moveTo(26, 222);
    shoulders.cubicTo(30, 160, 70, 144, 102, 144);
    shoulders.cubicTo(134, 144, 174, 160, 178, 222);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawText(QRect(0, 222, 204, 28), Qt::AlignCenter, QStringLiteral("暂无照片"));
    p.end();
    const QString file = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/NotPhoto.jpg");
    if (!image.save(file, "JPG", 90)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}
