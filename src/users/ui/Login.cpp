/*
 * Builds the frameless, always-on-top login dialog from pictures and a few controls, and lists the
 * accounts as "job number-name" each time the program shows it. The 是/否 radios choose between two
 * logins, both through TUserOper, which also records the current user. The administrator logs in
 * by name and installation hash; an operator logs in by the job number taken from the chosen item,
 * checked against a stored hash. The dialog's event filter makes the picture labels act as login
 * and cancel buttons, swaps their pictures on hover, and gives the radios arrow-key choice.
 * LoginOk tells the caller whether the dialog closed on a successful login.
 */
#include "Login.h"

#include "ConfigDataModule.h"
#include "EditKeys.h"
#include "StrOper.h"
#include "SysOper.h"
#include "TrainPublic.h"
#include "UserOper.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>

TFrm_Login::TFrm_Login(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Frm_Login"));
    setFixedSize(FormSize);

    Img_Login = new QLabel(this);
    Img_Login->setObjectName(QStringLiteral("Img_Login"));
    Img_Login->setGeometry(QRect(QPoint(0, 0), FormSize));
    Img_Login->setScaledContents(true);
    setPicture(Img_Login, QStringLiteral("Login.jpg"));

    Cb_UserList = new QComboBox(this);
    Cb_UserList->setObjectName(QStringLiteral("Cb_UserList"));
    Cb_UserList->setEditable(true);
    // Typed text is used as it is and never added to the list.
    Cb_UserList->setInsertPolicy(QComboBox::NoInsert);
    Cb_UserList->setGeometry(UserListRect);
    QFont listFont = Cb_UserList->font();
    listFont.setPixelSize(19);
    Cb_UserList->setFont(listFont);
    Cb_UserList->clear();

    Ed_UserPass = new QLineEdit(this);
    Ed_UserPass->setObjectName(QStringLiteral("Ed_UserPass"));
    Ed_UserPass->setEchoMode(QLineEdit::Password);
    Ed_UserPass->setGeometry(UserPassRect);

    Rbt_Yes = new QRadioButton(QStringLiteral("是"), this);
    Rbt_Yes->setObjectName(QStringLiteral("Rbt_Yes"));
    Rbt_Yes->setGeometry(YesRect);
    Rbt_No = new QRadioButton(QStringLiteral("否"), this);
    Rbt_No->setObjectName(QStringLiteral("Rbt_No"));
    Rbt_No->setGeometry(NoRect);
    // Operator login is the default.
    Rbt_No->setChecked(true);
    // Readable on the dark background picture.
    for (QRadioButton* radio : {Rbt_Yes, Rbt_No}) {
        QPalette palette = radio->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        radio->setPalette(palette);
    }

    Img_DL = new QLabel(this);
    Img_DL->setObjectName(QStringLiteral("Img_DL"));
    Img_DL->setGeometry(LoginButtonRect);
    Img_DL->setScaledContents(true);
    Img_DL->setCursor(Qt::PointingHandCursor);
    setPicture(Img_DL, QStringLiteral("Login1.jpg"));
    Img_QX = new QLabel(this);
    Img_QX->setObjectName(QStringLiteral("Img_QX"));
    Img_QX->setGeometry(CancelButtonRect);
    Img_QX->setScaledContents(true);
    Img_QX->setCursor(Qt::PointingHandCursor);
    setPicture(Img_QX, QStringLiteral("Cancel1.jpg"));
    // The filter turns mouse events on the picture labels into clicks and hover pictures, and
    // arrow keys on the radios into a choice.
    Img_DL->installEventFilter(this);
    Img_QX->installEventFilter(this);
    Rbt_Yes->installEventFilter(this);
    Rbt_No->installEventFilter(this);

    // On the list itself: it has the focus and hands keys to its line edit directly, past any
    // filter there.
    TEditKeys::OnEnter(Cb_UserList, [this] { Ed_UserPass->setFocus(Qt::TabFocusReason); });
    TEditKeys::OnEnter(Ed_UserPass, [this] { Img_DLClick(); });
    setTabOrder(Cb_UserList, Ed_UserPass);
    setTabOrder(Ed_UserPass, Rbt_Yes);
    setTabOrder(Rbt_Yes, Rbt_No);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrm_Login::~TFrm_Login() = default;

void TFrm_Login::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows that the program requests reload the list. A window-system show, such as
    // restoring from minimised, keeps what was typed.
    if (!event->spontaneous())
        FormShow();
}

void TFrm_Login::FormShow()
{
    // Reset so that a dialog shown again does not report an earlier login.
    LoginOk = false;
    Cb_UserList->clear();
    QList<TUserInfo> users;
    TUserOper userOper;
    // A failed or empty query leaves the list empty; TUserOper has already logged any failure.
    if (userOper.Func_GetUesrList(TUserOper::ListOrder::ByJobNum, users) > 0) {
        for (const TUserInfo& user : std::as_const(users))
            Cb_UserList->addItem(user.JobNum.trimmed() + QLatin1Char('-') + user.UserName.trimmed());
    }
    Cb_UserList->setFocus(Qt::OtherFocusReason);
}

void TFrm_Login::keyPressEvent(QKeyEvent* event)
{
    // Escape would close the login like a cancel, which ends the program.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFrm_Login::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == Rbt_Yes || watched == Rbt_No) && event->type() == QEvent::KeyPress) {
        // The arrows choose within the pair from either button; Qt's own moves the check
        // only from the checked one, and Tab lands on "是" while "否" is checked.
        QRadioButton* chosen = nullptr;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            chosen = Rbt_Yes;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            chosen = Rbt_No;
            break;
        default:
            break;
        }
        if (chosen) {
            chosen->setChecked(true);
            chosen->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    if (watched == Img_DL || watched == Img_QX) {
        switch (event->type()) {
        case QEvent::Enter:
            Image_MemuMouseEnter(watched);
            break;
        case QEvent::Leave:
            Image_MemuMouseLeave(watched);
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton &&
                static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint())) {
                if (watched == Img_DL)
                    Img_DLClick();
                else
                    Img_QXClick();
                // The event is consumed, so the label does nothing more with the release.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_Login::Image_MemuMouseEnter(QObject* sender)
{
    if (sender == Img_DL)
        setPicture(Img_DL, QStringLiteral("Login2.jpg"));
    else if (sender == Img_QX)
        setPicture(Img_QX, QStringLiteral("Cancel2.jpg"));
}

void TFrm_Login::Image_MemuMouseLeave(QObject* sender)
{
    if (sender == Img_DL)
        setPicture(Img_DL, QStringLiteral("Login1.jpg"));
    else if (sender == Img_QX)
        setPicture(Img_QX, QStringLiteral("Cancel1.jpg"));
}

void TFrm_Login::setPicture(QLabel* label, const QString& fileName)
{
    // A missing or unreadable picture leaves the control as it was.
    QPixmap picture;
    // The picture is read from the Image folder under the application path on every call,
    // including each hover change.
    if (picture.load(TSysOper::GetAppPath() + QStringLiteral("Image/") + fileName))
        label->setPixmap(picture);
}

void TFrm_Login::Img_DLClick()
{
    const QString account = Cb_UserList->currentText().trimmed();
    const QString password = Ed_UserPass->text().trimmed();
    // With 是 checked, the whole trimmed text is the administrator name, compared exactly with
    // AdminName.
    if (Rbt_Yes->isChecked()) {
        if (!TUserOper::Func_ValidateAdminInfo(account, password)) {
            TTrainPublic::ShowError(QStringLiteral("用户名或密码错误!"));
            return;
        }
        LoginOk = true;
        accept();
        return;
    }
    // For operators, the job number is taken from the item text with '-' as the separator. An
    // empty job number fails without any query.
    const QString jobNum = TStrOper::GetLeftStr(account, QLatin1Char('-'));
    bool valid = false;
    if (!jobNum.isEmpty()) {
        TUserOper userOper;
        valid = userOper.Func_ValidateUserInfo(jobNum, password);
    }
    if (valid) {
        LoginOk = true;
        accept();
        return;
    }
    // Both failure cases show the same message, so it never tells whether the name or the password
    // was wrong.
    TTrainPublic::ShowError(QStringLiteral("用户名或密码错误!"));
    Ed_UserPass->clear();
    Ed_UserPass->setFocus(Qt::OtherFocusReason);
}

void TFrm_Login::Img_QXClick()
{
    // reject closes the dialog with a Rejected result and LoginOk false.
    LoginOk = false;
    reject();
}
