#pragma once

#include <QString>

class TImgOper
{
public:
    TImgOper() = delete;

    // Converts a bitmap file to a JPEG (quality 50) and deletes the bitmap.
    static bool bmptojpg(const QString& bmpFile, const QString& jpgFile);
};
