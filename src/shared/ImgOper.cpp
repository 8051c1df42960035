#include "ImgOper.h"

#include "FileOper.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace {
constexpr int JpegQuality = 50;

bool fail(const QString& message)
{
    TFileOper::WriteLog(QStringLiteral("将BMP转化JPG时失败,TImgOper->bmptojpg中错误:") + message);
    return false;
}
} // namespace

bool TImgOper::bmptojpg(const QString& bmpFile, const QString& jpgFile)
{
    QImageReader reader(bmpFile);
    const QImage image = reader.read();
    if (image.isNull())
        return fail(bmpFile + QLatin1Char(' ') + reader.errorString());
    QImageWriter writer(jpgFile, "jpg");
    writer.setQuality(JpegQuality);
    if (!writer.write(image))
        return fail(jpgFile + QLatin1Char(' ') + writer.errorString());
    // The bitmap goes only once its JPEG is written; one left behind is overwritten by the next read.
    QFile::remove(bmpFile);
    return true;
}
