/*
 * Base of the alarm pop-ups: a frameless, always-on-top tool window of fixed size with a
 * background picture, four caption/value rows, a case text, the head photo with a "查看详情" link, a
 * found-by note and a picture close button. A subclass adds its own labels with addLabel or
 * addDragBand and then calls finishLayout, which names the case text and lifts the close controls
 * above the later labels. loadColour swaps the background and close pictures. One event filter
 * handles close hover and click, the link, the photo click and window dragging, and the window
 * deletes itself when closed.
 */
#include "AlarmPopupBase.h"

#include "AlarmFoundBy.h"
#include "MainDataModule.h"
#include "PopupAlarmOper.h"
#include "SysOper.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWindow>

namespace {
// Widgets are placed by absolute geometry; the pop-up uses no layout.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    return label;
}

// The caption and value columns of the person's rows.
constexpr int CaptionLeft = 165;
constexpr int ValueLeft = 245;
// Below the background's separator line (y 84) and beside its photo frame.
constexpr int RowTop = 90;
// The rows sit at y = 90, 113, 136 and 159 for i = 0 to 3.
constexpr int RowStep = 23;
// The case text fills the right column under the rows: five lines and more without scrolling.
constexpr QRect MemoRect(CaptionLeft, 202, TAlarmPopupBase::PopupWidth - CaptionLeft - 12, 112);
} // namespace

// Only "1" and "2" are known; any other code, including an empty one, gives "未知".
QString TAlarmPopupBase::SexText(const QString& code)
{
    if (code == QLatin1String("1"))
        return QStringLiteral("男性");
    if (code == QLatin1String("2"))
        return QStringLiteral("女性");
    return QStringLiteral("未知");
}

// Builds the found-by note: hindsight hits give the time and terminal, late hits the registration
// time, and anything else an empty text that showFoundBy hides.
QString TAlarmPopupBase::FoundByText(const TPopupAlarmInfo& info)
{
    // Registration times are kept to the minute or to the second.
    QDateTime regTime = QDateTime::fromString(info.RegTime, QStringLiteral("yyyyMMddHHmmss"));
    // A 12-digit value fails the 14-digit pattern and is read to the minute. A value neither
    // pattern reads is shown exactly as stored.
    if (!regTime.isValid())
        regTime = QDateTime::fromString(info.RegTime, QStringLiteral("yyyyMMddHHmm"));
    const QString when = regTime.isValid() ? regTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : info.RegTime;
    if (info.FoundBy == AlarmFoundBy::Hindsight)
        return QStringLiteral("回溯比对发现\n经过 ") + when + QStringLiteral("\n终端 ") + info.TerminalNum;
    if (info.FoundBy == AlarmFoundBy::Late)
        return QStringLiteral("暂存后补比对\n登记 ") + when;
    return {};
}

TAlarmPopupBase::TAlarmPopupBase(const QString& caption, const QString& background, const QString& closeName,
                                 QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Qt deletes the pop-up once it is closed, so callers must not keep pointers to it past
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setFixedSize(PopupWidth, PopupHeight);

    // The background covers the whole window and is created first, so every later widget stacks
    // above it.
    Img_Back = makeLabel(this, QStringLiteral("Img_Back"), QString(), rect());
    Img_Back->setScaledContents(true);
    // The initial background comes from the resources; loadColour later loads one from the
    // application's Image folder instead.
    Img_Back->setPixmap(QPixmap(QStringLiteral(":/alarm/") + background));

    const QStringList captions = {QStringLiteral("证件号码:"), QStringLiteral("人员姓名:"), QStringLiteral("人员性别:"),
                                  QStringLiteral("人员民族:")};
    const QStringList captionNames = {QStringLiteral("Label6"), QStringLiteral("Label1"), QStringLiteral("Label2"),
                                      QStringLiteral("Lb_PersonType")};
    const QStringList valueNames = {QStringLiteral("Lb_CardNum"), QStringLiteral("Lb_Name"), QStringLiteral("Lb_Sex"),
                                    QStringLiteral("Lb_Nation")};
    // The rows are built in a loop and then handed to the named members below.
    QLabel* captionLabels[4];
    QLabel* valueLabels[4];
    for (int i = 0; i < 4; ++i) {
        captionLabels[i] =
            makeLabel(this, captionNames[i], captions[i], QRect(CaptionLeft, RowTop + i * RowStep, 80, 22));
        valueLabels[i] = makeLabel(this, valueNames[i], QString(), QRect(ValueLeft, RowTop + i * RowStep, 150, 22));
        QFont bold = valueLabels[i]->font();
        bold.setBold(true);
        valueLabels[i]->setFont(bold);
    }
    Label6 = captionLabels[0];
    Label1 = captionLabels[1];
    Label2 = captionLabels[2];
    Lb_PersonType = captionLabels[3];
    Lb_CardNum = valueLabels[0];
    Lb_Name = valueLabels[1];
    Lb_Sex = valueLabels[2];
    Lb_Nation = valueLabels[3];
    // The case caption sits 20 px above the case text, at y 182.
    Label4 = makeLabel(this, QStringLiteral("Label4"), QString(), QRect(CaptionLeft, MemoRect.top() - 20, 80, 20));

    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setGeometry(MemoRect);
    m_memo->setFrameShape(QFrame::NoFrame);
    m_memo->setStyleSheet(QStringLiteral("background: transparent;"));
    m_memo->document()->setDocumentMargin(2);
    QFont memoFont = m_memo->font();
    memoFont.setPixelSize(13);
    m_memo->setFont(memoFont);

    // The photo frame sits at (20, 88), 127 × 146. Clicks reach Img_HeadClick through the event
    // filter.
    Img_Head = makeLabel(this, QStringLiteral("Img_Head"), QString(), QRect(20, 88, 127, 146));
    Img_Head->setScaledContents(true);
    Img_Head->setAlignment(Qt::AlignCenter);
    Img_Head->setCursor(Qt::PointingHandCursor);
    Img_Head->installEventFilter(this);

    // QRect::bottom() is top + height − 1, so the photo ends at 233 and the link starts at y 239.
    Lb_ViewPerson = makeLabel(this, QStringLiteral("Lb_ViewPerson"), QStringLiteral("查看详情"),
                              QRect(20, Img_Head->geometry().bottom() + 6, 127, 22));
    Lb_ViewPerson->setAlignment(Qt::AlignCenter);
    Lb_ViewPerson->setStyleSheet(QStringLiteral("color: #0645ad; text-decoration: underline;"));
    Lb_ViewPerson->setCursor(Qt::PointingHandCursor);
    Lb_ViewPerson->installEventFilter(this);

    // Under the link, left of the case text: how a hit not found at the card was found.
    Lb_FoundBy = makeLabel(this, QStringLiteral("Lb_FoundBy"), QString(),
                           QRect(4, Lb_ViewPerson->geometry().bottom() + 2, CaptionLeft - 6, 52));
    Lb_FoundBy->setWordWrap(true);
    Lb_FoundBy->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Lb_FoundBy->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold; font-size: 11px;"));
    // Hidden until showFoundBy gets a non-empty text.
    Lb_FoundBy->hide();

    // Normal and hover picture names; the hover swap in eventFilter uses them.
    m_closeNormal = QStringLiteral("Alarm_Close_") + closeName + QStringLiteral("1.jpg");
    m_closeHover = QStringLiteral("Alarm_Close_") + closeName + QStringLiteral("2.jpg");
    // The close picture sits at the top right, x 446, beside the drag band's area.
    Img_Close = makeLabel(this, QStringLiteral("Img_Close"), QString(), QRect(446, 6, 28, 24));
    Img_Close->setPixmap(QPixmap(QStringLiteral(":/alarm/") + m_closeNormal));
    // The transparent label over the picture takes the clicks and the hovering.
    Lb_Close = makeLabel(this, QStringLiteral("Lb_Close"), QString(), Img_Close->geometry());
    Lb_Close->setCursor(Qt::PointingHandCursor);
    Lb_Close->installEventFilter(this);
}

// Loads from the application's Image folder, not from the resources. On failure the label keeps
// its current picture and false is returned.
bool TAlarmPopupBase::setPicture(QLabel* label, const QString& fileName)
{
    QPixmap picture;
    if (!picture.load(TSysOper::GetAppPath() + QStringLiteral("Image/") + fileName))
        return false;
    label->setPixmap(picture);
    return true;
}

// Both close names are updated too, so later hovering swaps between pictures of the same colour.
void TAlarmPopupBase::loadColour(const QString& colour)
{
    setPicture(Img_Back, QStringLiteral("Alarm_") + colour + QStringLiteral(".jpg"));
    m_closeNormal = QStringLiteral("Alarm_Close_") + colour + QStringLiteral("1.jpg");
    m_closeHover = QStringLiteral("Alarm_Close_") + colour + QStringLiteral("2.jpg");
    setPicture(Img_Close, m_closeNormal);
}

// The scene photo (flag "1") is tried first and the head photo ("0") second. If neither loads, the
// label keeps its current picture. AlarmId must be set before this is called.
void TAlarmPopupBase::loadPhoto()
{
    QImage photo;
    if (DM_Main->Func_GetPersonPhoto(AlarmId, photo, QStringLiteral("1")) ||
        DM_Main->Func_GetPersonPhoto(AlarmId, photo, QStringLiteral("0")))
        Img_Head->setPixmap(QPixmap::fromImage(photo));
}

// The note's visibility follows its text, so an ordinary hit shows nothing.
void TAlarmPopupBase::showFoundBy(const TPopupAlarmInfo& info)
{
    const QString text = FoundByText(info);
    Lb_FoundBy->setText(text);
    Lb_FoundBy->setVisible(!text.isEmpty());
}

// Style and alignment are applied only when given; an empty alignment keeps QLabel's default.
QLabel* TAlarmPopupBase::addLabel(const QString& name, const QString& text, const QRect& place, const QString& style,
                                  Qt::Alignment alignment)
{
    QLabel* label = makeLabel(this, name, text, place);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    if (alignment)
        label->setAlignment(alignment);
    return label;
}

// The band runs along the top, from x 36 to 435, 36 px high and left of the close picture, and
// becomes the window's drag handle.
QLabel* TAlarmPopupBase::addDragBand(const QString& name, const QString& text)
{
    QLabel* band = addLabel(name, text, QRect(36, 0, 400, 36),
                            QStringLiteral("color: white; font-weight: bold; font-size: 15px;"));
    setDragHandle(band);
    return band;
}

// Raises the close picture and then the transparent Lb_Close, in that order, so labels added later
// cannot cover them and Lb_Close stays on top to receive the clicks.
QPlainTextEdit* TAlarmPopupBase::finishLayout(const QString& memoCaption, const QString& memoName)
{
    Label4->setText(memoCaption);
    m_memo->setObjectName(memoName);
    Img_Close->raise();
    Lb_Close->raise();
    return m_memo;
}

// Only the last handle counts: eventFilter compares against m_dragHandle, so an earlier handle's
// events are passed on.
void TAlarmPopupBase::setDragHandle(QLabel* handle)
{
    m_dragHandle = handle;
    handle->setCursor(Qt::SizeAllCursor);
    handle->installEventFilter(this);
}

void TAlarmPopupBase::Lb_CloseClick()
{
    close();
}

void TAlarmPopupBase::Lb_ViewPersonClick()
{
    // Does nothing when the subclass gives no detail window or no alarm is loaded.
    if (const DetailWindow window = detailWindow(); window && !AlarmId.isEmpty())
        window(this, AlarmId);
}

void TAlarmPopupBase::Img_HeadClick()
{
    // Each click flips between a stretched photo and its natural size.
    Img_Head->setScaledContents(!Img_Head->hasScaledContents());
}

bool TAlarmPopupBase::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Returning false lets the label process the events as well; the release closes the window.
    if (watched == Lb_Close) {
        if (type == QEvent::Enter)
            setPicture(Img_Close, m_closeHover);
        else if (type == QEvent::Leave)
            setPicture(Img_Close, m_closeNormal);
        else if (type == QEvent::MouseButtonRelease)
            Lb_CloseClick();
        return false;
    }
    if (watched == Lb_ViewPerson && type == QEvent::MouseButtonRelease) {
        Lb_ViewPersonClick();
        return true;
    }
    if (watched == Img_Head && type == QEvent::MouseButtonRelease) {
        Img_HeadClick();
        return true;
    }
    // Dragging is only handled for the one handle label; every event from it is treated as a mouse
    // event here.
    if (watched == m_dragHandle) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Where the window system offers a system move, it moves the window. Otherwise the offset
        // from the cursor to the frame's top-left is kept: cursor (500,300) over a frame at
        // (400,250) gives (100,50), and moving the cursor to (600,320) moves the window to
        // (500,270).
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            // The window system moves the window where it can (Wayland allows nothing else).
            if (windowHandle() && windowHandle()->startSystemMove())
                return true;
            m_dragging = true;
            m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        if (type == QEvent::MouseMove && m_dragging) {
            move(mouse->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        // The release ends a manual drag and is not consumed.
        if (type == QEvent::MouseButtonRelease)
            m_dragging = false;
    }
    return QWidget::eventFilter(watched, event);
}
