/*
 * Implements one shared photo viewer window and TImgOper::ViewPhotoInfo, which opens it.
 * ViewPhotoInfo writes the image to temp.jpg in the application folder, finds or creates the
 * single viewer tracked by current(), places or reparents it beside the owner and makes it load
 * that file; closing the viewer removes the file. LoadPhoto keeps the original in m_source and
 * shows it in Image_Source, while zooming draws a scaled copy into Image_Order and hides the
 * original. The title label doubles as a drag handle.
 */
#include "ViewPhoto.h"

#include "FileOper.h"
#include "ImgOper.h"
#include "ScreenPlace.h"
#include "SysOper.h"
#include "TrainPublic.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
QPointer<TFrm_ViewPhoto>& current()
{
    // A QPointer reads null as soon as the viewer is deleted, in addition to the explicit resets
    // on close and destruction.
    static QPointer<TFrm_ViewPhoto> viewer;
    return viewer;
}

QString tempFile()
{
    // One fixed path for every call; each new photo overwrites it.
    return TSysOper::GetAppPath() + QStringLiteral("temp.jpg");
}

QToolButton* speedButton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setFixedSize(22, 22);
    button->setAutoRaise(true);
    return button;
}
} // namespace

void TImgOper::ViewPhotoInfo(const QImage& image, QWidget* owner)
{
    // A null image opens nothing and leaves any open viewer as it is.
    if (image.isNull())
        return;
    const QString file = tempFile();
    QImageWriter writer(file, "jpg");
    // When the file cannot be written, the failure is logged and no viewer is shown or changed.
    if (!writer.write(image)) {
        TFileOper::WriteLog(QStringLiteral("查看图片失败,TImgOper->ViewPhotoInfo中错误:") + writer.errorString());
        return;
    }
    QWidget* window = owner ? owner->window() : nullptr;
    TFrm_ViewPhoto* viewer = current();
    // The screen that holds the owner, not the first one: the viewer opens beside its owner.
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // The title bar is not known before the window manager frames the viewer: the owner's is the guess.
    const QSize decoration = window && window->isVisible() ? window->frameGeometry().size() - window->size() : QSize();
    // On first use the viewer is created and opened at the bottom left of the owner's screen.
    if (!viewer) {
        viewer = new TFrm_ViewPhoto(window);
        viewer->move(TFrm_ViewPhoto::OpeningPosition(available, viewer->size() + decoration));
    } else if (viewer->parentWidget() != window) {
        // A modal window blocks every window but its own children.
        const QPoint at = viewer->pos();
        // Passing the current flags keeps it a stay-on-top tool window under the new parent;
        // reparenting hides a widget, and the show() below brings it back.
        viewer->setParent(window, viewer->windowFlags());
        viewer->move(ScreenPlace::Inside(available, at, viewer->size() + decoration));
    }
    // A viewer already open shows the new photo as well.
    if (!viewer->LoadPhoto(file))
        TFileOper::WriteLog(QStringLiteral("查看图片失败,TImgOper->ViewPhotoInfo中错误:无法读取") + file);
    // Together these also bring an already open viewer to the front.
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

TFrm_ViewPhoto::TFrm_ViewPhoto(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Frm_ViewPhoto"));
    // Closing deletes the viewer, so current() never keeps a closed one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("图片信息查看"));
    setFixedSize(732, 423);
    // A viewer created any way becomes the one that ViewPhotoInfo reuses.
    current() = this;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(22);
    panel->setStyleSheet(QStringLiteral("#Panel1 { background: #3a6ea5; } QLabel { color: white; }"));
    auto* bar = new QHBoxLayout(panel);
    bar->setContentsMargins(4, 0, 0, 0);
    bar->setSpacing(0);
    Img_Title = new QLabel(QStringLiteral("图片信息查看"), panel);
    Img_Title->setObjectName(QStringLiteral("Img_Title"));
    // The filter turns presses and moves on the title label into window moves.
    Img_Title->installEventFilter(this);
    bar->addWidget(Img_Title, 1);
    Sbt_Zoom = speedButton(panel, "Sbt_Zoom", QStringLiteral("+"), QStringLiteral("放大图片"));
    Sbt_Narrow = speedButton(panel, "Sbt_Narrow", QStringLiteral("-"), QStringLiteral("缩小图片"));
    Sbt_Equal = speedButton(panel, "Sbt_Equal", QStringLiteral("1:1"), QStringLiteral("原始大小"));
    Sbt_Save = speedButton(panel, "Sbt_Save", QStringLiteral("S"), QStringLiteral("图片另存..."));
    Sbt_Close = speedButton(panel, "Sbt_Close", QStringLiteral("X"), QStringLiteral("退出窗体"));
    for (QToolButton* button : {Sbt_Zoom, Sbt_Narrow, Sbt_Equal, Sbt_Save, Sbt_Close})
        bar->addWidget(button);
    root->addWidget(panel);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setToolTip(QStringLiteral("图片浏览"));
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The canvas holds both labels one under the other; only one is visible at a time, and the
    // stretch keeps it in the top-left corner.
    auto* canvas = new QWidget;
    auto* stack = new QVBoxLayout(canvas);
    stack->setContentsMargins(0, 0, 0, 0);
    Image_Source = new QLabel(canvas);
    Image_Source->setObjectName(QStringLiteral("Image_Source"));
    Image_Order = new QLabel(canvas);
    Image_Order->setObjectName(QStringLiteral("Image_Order"));
    Image_Order->hide();
    stack->addWidget(Image_Source, 0, Qt::AlignLeft | Qt::AlignTop);
    stack->addWidget(Image_Order, 0, Qt::AlignLeft | Qt::AlignTop);
    stack->addStretch();
    ScrollBox1->setWidget(canvas);
    ScrollBox1->setWidgetResizable(true);
    root->addWidget(ScrollBox1, 1);

    connect(Sbt_Zoom, &QToolButton::clicked, this, &TFrm_ViewPhoto::Sbt_ZoomClick);
    connect(Sbt_Narrow, &QToolButton::clicked, this, &TFrm_ViewPhoto::Sbt_NarrowClick);
    connect(Sbt_Equal, &QToolButton::clicked, this, &TFrm_ViewPhoto::Sbt_EqualClick);
    connect(Sbt_Save, &QToolButton::clicked, this, &TFrm_ViewPhoto::Sbt_SaveClick);
    connect(Sbt_Close, &QToolButton::clicked, this, &QWidget::close);
}

QPoint TFrm_ViewPhoto::OpeningPosition(const QRect& available, const QSize& frame)
{
    // The frame's left sits 5 px inside the area and its bottom 10 px above it: for an area of
    // 1920 x 1040 at the origin and a frame 732 x 453, the point is (5, 577), passed to
    // ScreenPlace::Inside with the frame size.
    return ScreenPlace::Inside(available, QPoint(available.left() + 5, available.bottom() + 1 - frame.height() - 10),
                               frame);
}

TFrm_ViewPhoto::~TFrm_ViewPhoto()
{
    // Cleared only if it still points here, so a newer viewer is not forgotten.
    if (current() == this)
        current() = nullptr;
}

TFrm_ViewPhoto* TFrm_ViewPhoto::Current()
{
    return current();
}

bool TFrm_ViewPhoto::LoadPhoto(const QString& fileName)
{
    QImageReader reader(fileName);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    m_source = image;
    // A new photo resets both factors, so zooming starts again from 100 %.
    ZoomInFactor = 1.0;
    ZoomOutFactor = 1.0;
    Image_Source->setPixmap(QPixmap::fromImage(m_source));
    Image_Source->setFixedSize(m_source.size());
    Image_Source->show();
    Image_Order->hide();
    Image_Order->clear();
    return true;
}

void TFrm_ViewPhoto::ShowScaled(double factor)
{
    // The small tolerance lets a factor reached by repeatedly subtracting 0.1 still count as equal
    // to MinFactor.
    if (m_source.isNull() || factor < MinFactor - 1e-9)
        return;
    // Halves round to even, as the design's rounding does.
    const QSize size(int(std::nearbyint(m_source.width() * factor)), int(std::nearbyint(factor * m_source.height())));
    // A tiny source can scale to zero width or height; then the picture shown stays unchanged.
    if (size.isEmpty())
        return;
    const QImage scaled = m_source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Image_Order->setPixmap(QPixmap::fromImage(scaled));
    Image_Order->setFixedSize(size);
    Image_Order->show();
    Image_Source->hide();
}

QSize TFrm_ViewPhoto::ShownSize() const
{
    // isVisibleTo(this) tests the labels' own hidden state within the window, so the answer holds
    // even before the window is shown.
    if (Image_Order->isVisibleTo(this))
        return Image_Order->size();
    return Image_Source->isVisibleTo(this) && !m_source.isNull() ? m_source.size() : QSize();
}

void TFrm_ViewPhoto::Sbt_ZoomClick()
{
    if (m_source.isNull())
        return;
    // Both factors move together: from 1.0, two zooms in and one out show 1.1.
    ZoomInFactor += 0.1;
    ZoomOutFactor = ZoomInFactor;
    ShowScaled(ZoomInFactor);
}

void TFrm_ViewPhoto::Sbt_NarrowClick()
{
    if (m_source.isNull())
        return;
    // Never below 10 %: a factor of 0 would draw nothing and zooming in again would start from it.
    ZoomOutFactor = std::max(MinFactor, ZoomOutFactor - 0.1);
    ZoomInFactor = ZoomOutFactor;
    ShowScaled(ZoomOutFactor);
}

void TFrm_ViewPhoto::Sbt_EqualClick()
{
    ZoomInFactor = 1.0;
    ZoomOutFactor = 1.0;
    Image_Order->hide();
    Image_Order->clear();
    Image_Source->show();
}

void TFrm_ViewPhoto::Sbt_SaveClick()
{
    if (m_source.isNull())
        return;
    const QString chosen = AskSaveFileName ? AskSaveFileName(this)
                                           : QFileDialog::getSaveFileName(this, QStringLiteral("图片另存为:"),
                                                                          QString(), QStringLiteral("*.jpg"));
    if (chosen.isEmpty())
        return;
    // A name that already ends in .jpg keeps it once.
    const QString file =
        chosen.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".jpg");
    QImageWriter writer(file, "jpg");
    if (!writer.write(m_source)) {
        TFileOper::WriteLog(QStringLiteral("图片另存时出错:") + file + QLatin1Char(' ') + writer.errorString());
        // The viewer stays open after a failed save.
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"), QStringLiteral("图片另存时出错"));
    }
}

void TFrm_ViewPhoto::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFrm_ViewPhoto::closeEvent(QCloseEvent* event)
{
    // temp.jpg goes with the viewer; the next ViewPhotoInfo writes it again.
    QFile::remove(tempFile());
    if (current() == this)
        current() = nullptr;
    QWidget::closeEvent(event);
}

bool TFrm_ViewPhoto::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Img_Title) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            m_dragging = true;
            // The offset is taken against the frame's top-left because move() places the frame, so
            // the window does not jump on the first move.
            m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_dragging) {
            move(mouse->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        // A release ends the drag and is still passed on.
        if (event->type() == QEvent::MouseButtonRelease)
            m_dragging = false;
    }
    return QWidget::eventFilter(watched, event);
}
