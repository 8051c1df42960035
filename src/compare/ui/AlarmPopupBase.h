#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
struct TPopupAlarmInfo;

// What both alarm pop-ups share: a borderless 480 x 320 window that stays on top, its
// background, the person's rows with the photo, the "查看详情" link, the close button with its
// hovered picture, and a label that drags the window. Pictures come from AppDir + "Image/";
// a missing file leaves the built-in one.
class TAlarmPopupBase : public QWidget
{
    Q_OBJECT

public:
    // Opens an alarm's detail window modally (parent, alarm number).
    using DetailWindow = std::function<void(QWidget* parent, const QString& alarmId)>;

    static constexpr int PopupWidth = 480;
    static constexpr int PopupHeight = 320;

    // "男性", "女性" or "未知" for a sex code.
    static QString SexText(const QString& code);
    // How an alarm not found at the card was found, with when and where the person passed;
    // empty for an alarm of the card.
    static QString FoundByText(const TPopupAlarmInfo& info);

    QString AlarmType; // the type asked for: set before showing
    QString AlarmId;   // the alarm shown; empty while none was loaded

protected:
    // builtIn: the picture names (under :/alarm/) of the background and close button.
    TAlarmPopupBase(const QString& caption, const QString& background, const QString& closeName, QWidget* parent);

    // Loads a picture into the label; false (label unchanged) when the file is missing.
    static bool setPicture(QLabel* label, const QString& fileName);
    // The background and close pictures of a colour ("Red", "Yellaw", "Blue") from Image/.
    void loadColour(const QString& colour);
    // Scene photo, else head photo; the image stays empty without either.
    void loadPhoto();
    // Lb_FoundBy shows FoundByText, hidden when that is empty.
    void showFoundBy(const TPopupAlarmInfo& info);
    // A label of the window; a style sheet and an alignment when given.
    QLabel* addLabel(const QString& name, const QString& text, const QRect& place, const QString& style = QString(),
                     Qt::Alignment alignment = {});
    // The white text on the top band, which also drags the window.
    QLabel* addDragBand(const QString& name, const QString& text);
    // The memo under its caption, named; the close button kept on top of what came later.
    QPlainTextEdit* finishLayout(const QString& memoCaption, const QString& memoName);
    // Filled in by the subclass; null hides the link.
    virtual DetailWindow detailWindow() const = 0;
    virtual void Lb_CloseClick();
    void Lb_ViewPersonClick();
    void Img_HeadClick();

    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* Img_Back;
    QLabel* Label6;
    QLabel* Lb_CardNum;
    QLabel* Label1;
    QLabel* Lb_Name;
    QLabel* Label2;
    QLabel* Lb_Sex;
    QLabel* Lb_PersonType;
    QLabel* Lb_Nation;
    QLabel* Label4;
    QPlainTextEdit* m_memo; // Me_Note or Me_Region
    QLabel* Img_Head;
    QLabel* Lb_ViewPerson;
    QLabel* Lb_FoundBy;
    QLabel* Img_Close;
    QLabel* Lb_Close;

private:
    void setDragHandle(QLabel* handle);

    QLabel* m_dragHandle = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
    QString m_closeNormal;
    QString m_closeHover;
};
