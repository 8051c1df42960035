#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;

// "图片信息查看": a small always-on-top window that shows a photo at its natural size, zooms
// in and out in steps of 10 % and saves the picture as a JPEG file. Opened only through
// TImgOper::ViewPhotoInfo; at most one is open; it frees itself when closed and deletes
// temp.jpg of the program directory then.
class TFrm_ViewPhoto : public QWidget
{
    Q_OBJECT

public:
    explicit TFrm_ViewPhoto(QWidget* parent = nullptr);
    ~TFrm_ViewPhoto() override;

    // The open viewer, if any.
    static TFrm_ViewPhoto* Current();
    // The file name the save button asks for (a dialog; tests put their own answer here).
    static inline std::function<QString(QWidget* parent)> AskSaveFileName;

    // Where a viewer of frame size opens: 5 pixels from the left and 10 above the bottom of the
    // free area of the screen that holds its owner, moved inside that area where it would stick out.
    static QPoint OpeningPosition(const QRect& available, const QSize& frame);

    // Reads the file as a picture and shows it at its natural size; false when unreadable.
    bool LoadPhoto(const QString& fileName);
    // Shows the picture scaled by factor (nothing for a factor too small to draw).
    void ShowScaled(double factor);

    void Sbt_ZoomClick();
    void Sbt_NarrowClick();
    void Sbt_EqualClick();
    void Sbt_SaveClick();

    double ZoomInFactor = 1.0;
    double ZoomOutFactor = 1.0;
    // The smallest factor: a picture is never scaled to nothing.
    static constexpr double MinFactor = 0.1;

    QImage Source() const { return m_source; }
    // The picture as shown: the source, or its scaled copy.
    QSize ShownSize() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage m_source;
    QLabel* Img_Title = nullptr;
    QToolButton* Sbt_Zoom = nullptr;
    QToolButton* Sbt_Narrow = nullptr;
    QToolButton* Sbt_Equal = nullptr;
    QToolButton* Sbt_Save = nullptr;
    QToolButton* Sbt_Close = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QLabel* Image_Source = nullptr;
    QLabel* Image_Order = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
