/*
 * Checks that TImgOper::bmptojpg turns a bitmap into a JPEG, deletes the bitmap afterwards, and
 * logs each failure with the clock's time. Each test works in a fresh TestHome. The failing cases
 * pin the clock with FixedClockScope, so the name of the log file and the timestamp inside it can
 * be matched exactly.
 */
#include "FixedClock.h"
#include "Gbk.h"
#include "ImgOper.h"
#include "TestHome.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTest>

class TestImgOper : public QObject
{
    Q_OBJECT
private slots:
    void bitmapBecomesJpegAtQuality50();
    void missingBitmapIsLogged();
    void bitmapStaysWhenJpegCannotBeWritten();
};

namespace {
QImage sample()
{
    // The image is drawn rather than loaded, so each call yields the same pixels. The conversion
    // and the reference encoding both start from it.
    QImage image(102, 126, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 2, (x + y) % 256));
    }
    return image;
}

QString logOf(const TestHome& home)
{
    // The log file is named after the pinned date and written in GBK, so it is decoded before any
    // comparison.
    return Gbk::decode(home.read(QStringLiteral("LogFiles/20240309.txt")));
}

const QDateTime Morning(QDate(2024, 3, 9), QTime(7, 5, 3));
} // namespace

void TestImgOper::bitmapBecomesJpegAtQuality50()
{
    TestHome home;
    const QString bmp = home.file(QStringLiteral("zp.bmp"));
    const QString jpg = home.file(QStringLiteral("zp.jpg"));
    QVERIFY(sample().save(bmp, "BMP"));
    QVERIFY(TImgOper::bmptojpg(bmp, jpg));
    QVERIFY(!QFile::exists(bmp));

    // The expected bytes come from Qt's own JPEG writer at quality 50 on the same image, so the
    // comparison holds only if bmptojpg encodes with those same settings.
    QBuffer expected;
    expected.open(QIODevice::WriteOnly);
    QImageWriter writer(&expected, "jpg");
    writer.setQuality(50);
    QVERIFY(writer.write(QImage(sample())));
    QCOMPARE(home.read(QStringLiteral("zp.jpg")), expected.data());
}

void TestImgOper::missingBitmapIsLogged()
{
    TestHome home;
    FixedClockScope clock(Morning);
    QVERIFY(!TImgOper::bmptojpg(home.file(QStringLiteral("none.bmp")), home.file(QStringLiteral("zp.jpg"))));
    QVERIFY(!QFile::exists(home.file(QStringLiteral("zp.jpg"))));
    QVERIFY2(logOf(home).startsWith(
                 QStringLiteral("2024-03-09 07:05:03-----MAIN: 将BMP转化JPG时失败,TImgOper->bmptojpg中错误:")),
             qPrintable(logOf(home)));
}

void TestImgOper::bitmapStaysWhenJpegCannotBeWritten()
{
    TestHome home;
    FixedClockScope clock(Morning);
    const QString bmp = home.file(QStringLiteral("zp.bmp"));
    QVERIFY(sample().save(bmp, "BMP"));
    // The target directory does not exist, so the JPEG cannot be written and the bitmap must be
    // kept.
    QVERIFY(!TImgOper::bmptojpg(bmp, home.file(QStringLiteral("no/such/dir/zp.jpg"))));
    QVERIFY(QFile::exists(bmp));
    QVERIFY2(logOf(home).contains(QStringLiteral("将BMP转化JPG时失败,TImgOper->bmptojpg中错误:")),
             qPrintable(logOf(home)));
}

QTEST_GUILESS_MAIN(TestImgOper)
#include "test_imgoper.moc"
