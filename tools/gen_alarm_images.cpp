// Draws the alarm pop-ups' pictures into resources/Image: the three backgrounds (red for
// fugitives, yellow for the other control lists, blue for high-risk alarms, 480 x 320) and
// the close button of each colour, normal and hovered. The bands and frames match the
// control places of TFrm_PopupAlarm and TFrm_NationAlarm.
//
//   g++ -std=c++20 -fPIC tools/gen_alarm_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/gen_alarm_images
//   QT_QPA_PLATFORM=offscreen /tmp/gen_alarm_images resources/Image
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {
struct Scheme
{
    const char* name;
    QColor band; // title band
    QColor top;  // body gradient
    QColor bottom;
    QColor frame; // photo frame and separators
};

const Scheme Schemes[] = {
    {"Red", QColor(170, 18, 24), QColor(255, 236, 232), QColor(250, 200, 192), QColor(170, 18, 24)},
    {"Yellaw", QColor(214, 150, 0), QColor(255, 250, 224), QColor(250, 226, 150), QColor(190, 130, 0)},
    {"Blue", QColor(20, 78, 160), QColor(232, 242, 255), QColor(184, 210, 245), QColor(20, 78, 160)},
};

bool save(const QImage& image, const QString& path)
{
    if (image.save(path, "JPG", 92))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

QImage background(const Scheme& s)
{
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 36, 0, 320);
    body.setColorAt(0, s.top);
    body.setColorAt(1, s.bottom);
    p.fillRect(image.rect(), body);
    QLinearGradient band(0, 0, 0, 36);
    band.setColorAt(0, s.band.lighter(125));
    band.setColorAt(1, s.band);
    p.fillRect(QRect(0, 0, 480, 36), band);
    // A warning triangle at the left of the band, before the drag handle's text.
    QPainterPath triangle;
    triangle.moveTo(18, 7);
    triangle.lineTo(30, 29);
    triangle.lineTo(6, 29);
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 60));
    p.drawPath(triangle);
    p.setBrush(s.band);
    p.drawRect(QRectF(16.8, 13, 2.4, 9));
    p.drawEllipse(QPointF(18, 25.5), 1.5, 1.5);
    // Photo frame and the line between headline and details.
    p.setBrush(Qt::white);
    p.setPen(QPen(s.frame, 2));
    p.drawRect(QRectF(17, 85, 133, 152));
    p.setPen(QPen(s.frame.lighter(140), 1));
    p.drawLine(165, 84, 466, 84);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 479, 319));
    return image;
}

QImage closeButton(const Scheme& s, bool hover)
{
    QImage image(28, 24, QImage::Format_RGB32);
    image.fill(s.band);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.band.lighter(150));
        p.drawRoundedRect(QRectF(1, 1, 26, 22), 4, 4);
    }
    p.setPen(QPen(hover ? QColor(255, 255, 255) : QColor(255, 236, 220), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 7), QPointF(19, 17));
    p.drawLine(QPointF(19, 7), QPointF(9, 17));
    return image;
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_alarm_images OUTPUT_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    bool ok = true;
    for (const Scheme& s : Schemes) {
        const QString name = QString::fromLatin1(s.name);
        ok = save(background(s), dir + QStringLiteral("Alarm_") + name + QStringLiteral(".jpg")) && ok;
        ok = save(closeButton(s, false), dir + QStringLiteral("Alarm_Close_") + name + QStringLiteral("1.jpg")) && ok;
        ok = save(closeButton(s, true), dir + QStringLiteral("Alarm_Close_") + name + QStringLiteral("2.jpg")) && ok;
    }
    return ok ? 0 : 1;
}
