#pragma once

#include <QImage>
#include <QString>

class QWidget;

class TImgOper
{
public:
    TImgOper() = delete;

    // Converts a bitmap file to a JPEG (quality 50) and deletes the bitmap.
    static bool bmptojpg(const QString& bmpFile, const QString& jpgFile);
    // Shows the picture in the photo viewer (TFrm_ViewPhoto): writes it to temp.jpg in the
    // program directory and opens the one viewer at the lower left of the screen, or shows
    // it in the viewer already open. Does nothing for a null picture. Defined with the viewer
    // in kestrel_shared_ui (user-interface thread only). owner: the window the photo is shown
    // in; the viewer belongs to it, so a modal owner does not block the viewer's buttons (and
    // the viewer closes with it).
    static void ViewPhotoInfo(const QImage& image, QWidget* owner = nullptr);
};
