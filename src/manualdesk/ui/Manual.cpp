/*
 * The manual registration window, with one page for domestic persons and one for foreign ones.
 * Each page is filled from the typed document number, from earlier registrations and, for identity
 * cards, from the population service, then checked and saved. Database work runs off the UI
 * thread: code lists, history and the day's count on a one-thread read pool using the read
 * connection, and saves on their own thread with the save connection. Each is watched by a
 * QFutureWatcher whose slot applies the result. The save buttons stay disabled until the code
 * lists arrive, and codesLoaded and SettleHistory let key handlers finish pending reads before
 * going on.
 */
#include "Manual.h"

#include "Clock.h"
#include "CodePicker.h"
#include "ConfigDataModule.h"
#include "DateOper.h"
#include "DbSession.h"
#include "FPersonOper.h"
#include "FileOper.h"
#include "IDCardCheck.h"
#include "LPersonOper.h"
#include "MainDataModule.h"
#include "ManualCodes.h"
#include "ManualDataModule.h"
#include "MessageChannel.h"
#include "ProcessLauncher.h"
#include "QueryNetData.h"
#include "SysOper.h"
#include "TrainPublic.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

namespace {
// Each worker opens its own connection under one of these names, so a save and a read never share
// one.
const QString SaveConnection = QStringLiteral("manualsave");
const QString ReadConnection = QStringLiteral("manualread");
// Document-type codes treated as identity numbers: only these are parsed by TIDCardCheck for sex,
// birth date and region.
const QStringList IdentityTypes = {QStringLiteral("11"), QStringLiteral("13"), QStringLiteral("17"),
                                   QStringLiteral("18")};

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Runs a read on the window's read pool, on its own connection; failed: what it returns
// when the connection cannot be opened (logged).
template <typename Result, typename Read>
QFuture<Result> readOnWorker(QThreadPool* pool, const QString& failed, Result failedResult, Read read)
{
    // The lambda captures everything by value, so nothing refers to the caller's frame once it has
    // returned.
    return QtConcurrent::run(pool, [failed, failedResult, read] {
        DbThreadConnection connection(ReadConnection);
        if (!connection.isOpen()) {
            TFileOper::WriteLog(failed + connection.errorText());
            return failedResult;
        }
        return read();
    });
}

// The digits of a masked birth field; empty when nothing was typed.
QString birthDigits(const QLineEdit* field)
{
    // Separators and mask placeholders are removed, so an untouched mask gives an empty string and
    // a partial entry gives fewer than eight digits.
    QString digits = field->text();
    digits.remove(QLatin1Char('-')).remove(QLatin1Char('_')).remove(QLatin1Char(' '));
    return digits;
}

// The registration's count of the day, on the worker's own connection.
TManualSaveOutcome countAfterSave(bool saved, const QString& kind, const QString& terminal)
{
    TManualSaveOutcome outcome;
    outcome.Saved = saved;
    // An unsaved registration returns at once with Counted false, so SaveFinished only reports the
    // failure.
    if (!saved)
        return outcome;
    // A domestic registration is counted inside its own transaction by the person store.
    if (kind != QLatin1String("L")) {
        // Only a foreign registration is added to T_PersonStat here, in its own statement; a
        // failure is logged, and the save still counts as made.
        SqlCall call;
        if (!TDM_Main::UpdatePersonStat(call, terminal, kind, QStringLiteral("1")))
            TFileOper::WriteLog(QStringLiteral("统计采集人数时失败,Frm_Manual->countAfterSave中错误:") +
                                call.errorText());
    }
    // The day's total is read again after the update, so the label shows the database's sum for
    // this terminal rather than a local tally.
    outcome.Counted = TDM_Manual::StatPersonInfo(terminal, outcome.DayCount);
    return outcome;
}
// Who, when and where registered the person: the same for both kinds.
template <typename Info> void stampRegistration(Info& info)
{
    // Reads DM_Manual and DM_Main, which must both exist; called on the UI thread before the save
    // starts.
    info.RegPerson = DM_Manual->Params.UserName;
    info.RegTime = Clock::now().toString(QStringLiteral("yyyyMMddHHmm"));
    info.RegLinkType = DM_Manual->Params.UserPhone;
    info.IsUpload = QStringLiteral("0");
    info.CompanyNum = DM_Main->InstallInfo.CompanyNum;
    info.TerminalNum = DM_Manual->TerminalNum();
    info.Version = DM_Manual->Version;
}
} // namespace

TFrm_Manual::TFrm_Manual(QWidget* parent) : QWidget(parent)
{
    buildForm();
    m_codePicker = new TFrm_CodeFilter(this);
    m_regionPicker = new TFrm_RegionFilter(this);
    // Both pickers feed setCoded on the field they were opened for; eventFilter returns focus to
    // that field when a picker hides.
    for (TCodePicker* picker : {static_cast<TCodePicker*>(m_codePicker), static_cast<TCodePicker*>(m_regionPicker)}) {
        connect(picker, &TCodePicker::Picked, this, [this, picker](const QString& code, const QString& name) {
            if (QLineEdit* field = picker->Target())
                setCoded(field, code, name);
        });
        // Picked or not, the operator goes on in the field the picker belonged to.
        picker->installEventFilter(this);
    }
    // One read thread: code lists, history and the day's count run one after another, so two
    // threads never use the read connection name at once.
    m_reads.setMaxThreadCount(1);
    connectFields();
    // Every move restarts the 500 ms timer, so the position is written once the window has stayed
    // still for half a second.
    m_positionTimer.setSingleShot(true);
    m_positionTimer.setInterval(500);
    connect(&m_positionTimer, &QTimer::timeout, this, &TFrm_Manual::savePosition);
    connect(&m_save, &QFutureWatcher<TManualSaveOutcome>::finished, this, &TFrm_Manual::SaveFinished);
    connect(&m_history, &QFutureWatcher<TManualHistory>::finished, this, &TFrm_Manual::HistoryFinished);
    connect(&m_codesLoad, &QFutureWatcher<std::shared_ptr<const TManualCodes>>::finished, this,
            &TFrm_Manual::CodesFinished);
    connect(&m_dayCount, &QFutureWatcher<int>::finished, this, [this] {
        // -1 marks a failed count, and the label then keeps its text.
        if (m_dayCount.result() >= 0)
            Lb_DayCountPerson->setText(QString::number(m_dayCount.result()));
    });
}

TFrm_Manual::~TFrm_Manual()
{
    // The save and the reads are awaited before the members go, because their watchers would
    // otherwise deliver results to a destroyed window.
    m_save.waitForFinished();
    m_reads.waitForDone();
}

void TFrm_Manual::connectFields()
{
    // These fields and controls pass through eventFilter, which handles the focus colour, the
    // Enter order, the pickers and the character limit of the foreign number.
    for (QLineEdit* field : {Ed_LIDCard, Ed_Name, MEd_LBirthDay, Ed_Nation, Ed_Region, ME_Address, Ed_FCardNum,
                             Ed_SurName, Ed_EngName, Ed_Nationality, MEd_FBirthDay})
        field->installEventFilter(this);
    for (QWidget* widget :
         {static_cast<QWidget*>(Cb_LCardType), static_cast<QWidget*>(Cb_FCardType), static_cast<QWidget*>(Rbt_LNan),
          static_cast<QWidget*>(Rbt_LNv), static_cast<QWidget*>(Rbt_FNan), static_cast<QWidget*>(Rbt_FNv),
          static_cast<QWidget*>(Btn_LSave), static_cast<QWidget*>(Btn_LClear), static_cast<QWidget*>(Btn_FSave),
          static_cast<QWidget*>(Btn_FClear)})
        widget->installEventFilter(this);

    // Document numbers are upper case as they are typed.
    for (QLineEdit* field : {Ed_LIDCard, Ed_FCardNum, Ed_SurName, Ed_EngName}) {
        // textEdited fires only for the operator's typing, so the setText here does not loop. The
        // cursor is restored because setText moves it to the end.
        connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
            const QString upper = text.toUpper();
            if (upper != text) {
                const int cursor = field->cursorPosition();
                field->setText(upper);
                field->setCursorPosition(cursor);
            }
        });
    }
    // Fires on every change, including text set by code such as the fall-back after a population
    // query.
    connect(Ed_LIDCard, &QLineEdit::textChanged, this, &TFrm_Manual::Ed_LIDCardChange);
    connect(Sbt_Validate, &QPushButton::clicked, this, &TFrm_Manual::Sbt_ValidateClick);
    connect(Btn_LSave, &QPushButton::clicked, this, &TFrm_Manual::Btn_LSaveClick);
    connect(Btn_FSave, &QPushButton::clicked, this, &TFrm_Manual::Btn_FSaveClick);
    connect(Btn_LClear, &QPushButton::clicked, this, &TFrm_Manual::ClearPage);
    connect(Btn_FClear, &QPushButton::clicked, this, &TFrm_Manual::ClearPage);
    connect(Chb_TopShow, &QCheckBox::clicked, this, &TFrm_Manual::Chb_TopShowClick);
    connect(Page_Person, &QTabWidget::currentChanged, this, &TFrm_Manual::Page_PersonChange);
    connect(Dtp_LBirthDay, &QDateEdit::dateChanged, this, [this] { Dtp_BirthDayChange(Dtp_LBirthDay, MEd_LBirthDay); });
    connect(DTP_FBirthDay, &QDateEdit::dateChanged, this, [this] { Dtp_BirthDayChange(DTP_FBirthDay, MEd_FBirthDay); });

    // Window-wide shortcuts, active wherever the focus is inside this window.
    const auto shortcut = [this](const QKeySequence& keys, auto handler) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence(Qt::Key_F1), [this] {
        // F1 goes to the foreign page only when S0002 is "Y" and the domestic page is showing; in
        // every other case it goes to the domestic page.
        const bool foreignAllowed = DM_Config && DM_Config->S0002 == QLatin1String("Y");
        const bool toForeign = foreignAllowed && Page_Person->currentWidget() == Tab_LPerson;
        Page_Person->setCurrentWidget(toForeign ? TabSheet2 : Tab_LPerson);
        Page_PersonChange();
    });
    shortcut(QKeySequence(Qt::Key_F2),
             [this] { (Page_Person->currentWidget() == Tab_LPerson ? Btn_LClear : Btn_FClear)->click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        // Ctrl+S respects the disabled state, so it does nothing before the code lists arrive or
        // on a page whose button is off.
        QPushButton* save = Page_Person->currentWidget() == Tab_LPerson ? Btn_LSave : Btn_FSave;
        if (save->isEnabled())
            save->click();
    });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
}

bool TFrm_Manual::FormCreate(const QStringList& arguments)
{
    TManualParams params;
    QString error;
    QStringList warnings;
    // Only a missing argument list stops the start; warnings are logged and the start goes on.
    if (!TManualParams::Parse(arguments, params, error, warnings)) {
        TFileOper::WriteLog(QStringLiteral("读取运行参数失败,程序无法运行,错误原因:") + error);
        TTrainPublic::ShowError(QStringLiteral("没有足够的运行参数,请先运行【") + MainProgramTitle +
                                QStringLiteral("】"));
        return false;
    }
    for (const QString& warning : std::as_const(warnings))
        TFileOper::WriteLog(warning);
    // Set before GetConnectionDB, which lays them over the reread installation values.
    DM_Manual->SetParams(params);
    Lb_StatusUser->setText(QStringLiteral(" 当前用户：") + params.UserName);

    if (!DM_Manual->GetConnectionDB()) {
        const QString configIni = TDM_Main::ConfigIniPath();
        TTrainPublic::ShowError(QStringLiteral("连接数据库失败,请配置数据库连接") + QStringLiteral("\n请在文件 ") +
                                configIni + QStringLiteral(" 的 [SysInfo] 节中配置 DBConn"));
        // The ini file is opened for editing so that the operator can fill in DBConn; a failure to
        // open it is only logged.
        if (!ProcessLauncher::instance().openWithDesktop(configIni))
            TFileOper::WriteLog(QStringLiteral("打开数据库连接配置文件失败,错误:") +
                                ProcessLauncher::instance().errorString());
        return false;
    }
    if (!DM_Manual->Func_GetLocalConfigInfo()) {
        TTrainPublic::ShowError(QStringLiteral("获取系统配置信息失败,无法登录系统"));
        return false;
    }
    const QString terminal = DM_Manual->TerminalNum();
    DM_Manual->LastLPersonId = PersonIds::Start(terminal, QStringLiteral("M"));
    DM_Manual->LastFPersonId = PersonIds::Start(terminal, QStringLiteral("F"));
    // Saving needs the codes of the typed names: the save buttons wait for the lists.
    Btn_LSave->setEnabled(false);
    Btn_FSave->setEnabled(false);
    // The lists load on the read pool. A failed Load or connection yields a null pointer, which
    // codesLoaded reports once with an error box.
    m_codesLoad.setFuture(
        readOnWorker(&m_reads, QStringLiteral("读取代码表失败,错误原因:"), std::shared_ptr<const TManualCodes>(), [] {
            auto lists = std::make_shared<TManualCodes>();
            return lists->Load() ? std::shared_ptr<const TManualCodes>(std::move(lists))
                                 : std::shared_ptr<const TManualCodes>();
        }));
    // The card types come from DM_Config directly rather than from the loaded lists, so the combo
    // boxes are filled at once.
    BindCardTypes();
    SetupPages();
    StatPersonInfo();
    return true;
}

const TManualCodes& TFrm_Manual::codes()
{
    // Until the lists have arrived, or when they failed, an empty set is returned, so lookups give
    // empty names and codes.
    static const TManualCodes none;
    codesLoaded();
    return m_codes ? *m_codes : none;
}

bool TFrm_Manual::codesLoaded(std::function<void()> then)
{
    // The result is taken the first time the load is seen finished, by whichever caller comes
    // first: any lookup or CodesFinished.
    if (!m_codesTaken && m_codesLoad.future().isValid() && m_codesLoad.isFinished()) {
        // Finished; its signal may still be on its way.
        m_codesTaken = true;
        m_codes = m_codesLoad.result();
        Btn_LSave->setEnabled(true);
        Btn_FSave->setEnabled(true);
        if (!m_codes)
            TTrainPublic::ShowError(QStringLiteral("读取代码表失败,民族、地区等名称无法转换,详见日志文件"));
    }
    // Also true when no load was started (no valid future), so callers go on with empty lists
    // instead of waiting forever.
    if (m_codesTaken || !m_codesLoad.future().isValid())
        return true;
    // Only the last pending action is kept: a second Enter before the lists arrive replaces the
    // first.
    if (then)
        m_afterCodes = std::move(then);
    return false;
}

void TFrm_Manual::CodesFinished()
{
    codesLoaded();
    // Reruns the number check, so a complete identity number typed during the load still starts
    // its history read.
    Ed_LIDCardChange();
    // exchange clears the pending action before it runs, so it runs only once.
    if (const std::function<void()> then = std::exchange(m_afterCodes, {}))
        then();
}

std::function<QString(const QString&)> TFrm_Manual::regionLookup()
{
    // The lists are looked up on each call, so a lookup made before they arrive gives empty names.
    return [this](const QString& code) { return codes().RegionNameEx(code); };
}

void TFrm_Manual::setCoded(QLineEdit* field, const QString& code, const QString& name)
{
    field->setText(name);
    // The field remembers the code together with the name it was set with; an empty name stores no
    // code.
    field->setProperty("code", name.isEmpty() ? QString() : code);
    field->setProperty("codeName", name);
}

QString TFrm_Manual::codeOf(QLineEdit* field, const QString& codeType)
{
    const QString name = field->text().trimmed();
    if (name.isEmpty())
        return {};
    // E.g. after a pick of code "01" named X, text X gives "01"; once the operator edits the text
    // to Y, the code is looked up by the name Y.
    if (field->property("codeName").toString().trimmed() == name && !field->property("code").toString().isEmpty())
        return field->property("code").toString();
    // Code type "1" means the region table, matching the hint used by openPicker.
    return codeType == QLatin1String("1") ? codes().RegionCode(name) : codes().Code(codeType, name);
}

bool TFrm_Manual::StartMessageServer(QString* error)
{
    // Only the two listed messages are accepted; the server name is derived from ProgramName.
    m_server = new TMessageServer(this, {WindowMessage::BringToFront, WindowMessage::SignalValueToManualDesk}, this);
    return m_server->Listen(TMessageChannel::ServerName(ProgramName), error);
}

void TFrm_Manual::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WindowMessage::BringToFront:
        // The stay-on-top box is checked and applied, so the window stays in front after being
        // raised.
        Chb_TopShow->setChecked(true);
        Chb_TopShowClick();
        showNormal();
        raise();
        activateWindow();
        break;
    case WindowMessage::SignalValueToManualDesk:
        // GateStation's answer to the registration; nothing follows from it.
        break;
    default:
        break;
    }
}

void TFrm_Manual::BindCardTypes()
{
    // S0011 "L" chooses lists 004 and 031; any other value chooses 030 and 005.
    const bool local = DM_Config->S0011 == QLatin1String("L");
    Cb_LCardType->clear();
    Cb_LCardType->addItems(DM_Config->Func_BindCodeToComBoBox(local ? QStringLiteral("004") : QStringLiteral("030")));
    Cb_FCardType->clear();
    Cb_FCardType->addItems(DM_Config->Func_BindCodeToComBoBox(local ? QStringLiteral("031") : QStringLiteral("005")));
}

void TFrm_Manual::SetupPages()
{
    // With S0002 "N" the tab bar is hidden, and the foreign type is preset.
    if (DM_Config->S0002 == QLatin1String("N")) {
        Page_Person->tabBar()->hide();
        Cb_FCardType->setCurrentText(DM_Config->S0022);
    }
    if (DM_Config->S0011 == QLatin1String("L"))
        Page_Person->setTabText(0, QStringLiteral("国内人员登记(含港澳台人员)"));
    else
        Page_Person->setTabText(1, QStringLiteral("国外人员登记(含港澳台人员)"));
}

void TFrm_Manual::StatPersonInfo()
{
    const QString terminal = DM_Manual->TerminalNum();
    // The count runs on the read pool; -1 tells the watcher that the read failed.
    m_dayCount.setFuture(readOnWorker(&m_reads, QStringLiteral("统计人员信息时失败,错误原因:"), -1, [terminal] {
        int count = 0;
        return TDM_Manual::StatPersonInfo(terminal, count) ? count : -1;
    }));
}

void TFrm_Manual::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // FormShow runs on the first show only; later shows, e.g. after a minimise, do nothing.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrm_Manual::FormShow()
{
    Page_Person->setCurrentWidget(Tab_LPerson);
    ClearPage();
    Lb_StatusTel->setText(QStringLiteral("  客服热线：[") + DM_Config->S0007 + QStringLiteral("]"));
    // A saved position of 0,0 counts as none, and the window then goes to the lower right of the
    // available area, 20 pixels in from each edge.
    if (DM_Manual->FormLeft != 0 || DM_Manual->FormTop != 0) {
        move(DM_Manual->FormLeft, DM_Manual->FormTop);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() - frameGeometry().width() - 20, area.bottom() - frameGeometry().height() - 20);
    }
    // Without a service address the population query is not offered.
    if (DM_Manual->S0046.trimmed().isEmpty())
        Sbt_Validate->hide();
    // Registered from a worker: GateStation answers with a message of its own, and this
    // window must not wait on it.
    const QString gate = DM_Manual->Params.GateWindowHandle;
    if (!gate.isEmpty()) {
        // The send runs on the global pool with a 2000 ms limit. Its future is dropped, and a
        // failure is only logged.
        const qint64 pid = getpid();
        (void)QtConcurrent::run([gate, pid] {
            QString error;
            if (!TMessageChannel::Send(gate, WindowMessage::ManualDeskRegister, ManualDeskRegisterKey, pid, nullptr,
                                       &error, 2000))
                TFileOper::WriteLog(QStringLiteral("向主程序注册窗口失败,错误原因:") + error);
        });
    }
}

void TFrm_Manual::closeEvent(QCloseEvent* event)
{
    // A save under way finishes first: its row and count must not be cut off.
    m_save.waitForFinished();
    // Written at once rather than by the timer, which would not fire after the close.
    savePosition();
    m_codePicker->close();
    m_regionPicker->close();
    event->accept();
}

void TFrm_Manual::moveEvent(QMoveEvent* event)
{
    // The check below keeps moves made before the first show from starting the timer.
    QWidget::moveEvent(event);
    // The end of a move has no message of its own here: the position is kept once it rests.
    if (m_shown)
        m_positionTimer.start();
}

void TFrm_Manual::savePosition()
{
    m_positionTimer.stop();
    // Guarded so that no position is written before the window has been shown.
    if (m_shown && DM_Manual)
        DM_Manual->SavePosition(x(), y());
}

void TFrm_Manual::Chb_TopShowClick()
{
    const bool visible = isVisible();
    // Changing window flags hides a visible window, so it is shown again.
    setWindowFlag(Qt::WindowStaysOnTopHint, Chb_TopShow->isChecked());
    if (visible)
        show();
}

bool TFrm_Manual::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* picker = qobject_cast<TCodePicker*>(watched)) {
        // When a picker hides, its target field gets the focus back, so typing goes on where the
        // pick started.
        if (event->type() == QEvent::Hide && picker->Target() && isVisible()) {
            activateWindow();
            picker->Target()->setFocus();
        }
        return false;
    }
    auto* field = qobject_cast<QLineEdit*>(watched);
    auto* button = qobject_cast<QPushButton*>(watched);
    if (event->type() == QEvent::FocusIn) {
        // A read-only field is not coloured, since it cannot be typed into.
        if (field && !field->isReadOnly()) {
            QPalette aqua = field->palette();
            aqua.setColor(QPalette::Base, QColor(Qt::cyan));
            field->setPalette(aqua);
        }
        // The style's own focus frame on a button is too faint to see where Enter goes: the
        // focused button is marked in the colour of the focused field.
        if (button) {
            QPalette aqua = button->palette();
            aqua.setColor(QPalette::Button, QColor(Qt::cyan));
            button->setPalette(aqua);
        }
        const bool pickerField = field && (field == Ed_Nation || field == Ed_Region || field == Ed_Nationality);
        // Only when the operator moves in: the focus coming back from the picker opens nothing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Tab or Backtab into an empty picker field opens its picker. Focus from the picker
        // closing does not, and mouse presses are handled below.
        if (pickerField && field->text().isEmpty() &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            openPicker(field);
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        if (field || button)
            static_cast<QWidget*>(watched)->setPalette(palette());
        // Leaving the region field copies its name into an empty address.
        if (field == Ed_Region)
            Ed_RegionExit();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && field &&
        (field == Ed_Nation || field == Ed_Region || field == Ed_Nationality)) {
        openPicker(field);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys without text, Enter and Backspace always pass; other characters are checked for the
    // foreign document number.
    if (field == Ed_FCardNum && !key->text().isEmpty() && !isEnter(key->key()) && key->key() != Qt::Key_Backspace) {
        // Letters and digits always; other characters only where S0004 allows them.
        const QChar c = key->text().at(0);
        // E.g. with S0004 "-", "-" passes and "/" is swallowed; letters and digits always pass.
        const bool plain = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('Z'));
        if (c.isPrint() && !plain && !(DM_Config && DM_Config->S0004.contains(c)))
            return true;
    }
    // Down opens the picker and is consumed, so the cursor does not move.
    if ((field == Ed_Nation || field == Ed_Region || field == Ed_Nationality) && key->key() == Qt::Key_Down) {
        openPicker(field);
        return true;
    }
    if (!isEnter(key->key()))
        return QWidget::eventFilter(watched, event);
    // Enter on a focused button clicks it, as Space would.
    if (button) {
        button->click();
        return true;
    }
    if (field == Ed_LIDCard) {
        Ed_LIDCardEnter();
    } else if (field == Ed_FCardNum) {
        Ed_FCardNumEnter();
    } else if (field == ME_Address) {
        // Enter in the address moves to the save button, where another Enter saves.
        Btn_LSave->setFocus();
    } else if ((field == Ed_Nation || field == Ed_Region || field == Ed_Nationality) && field->text().isEmpty()) {
        openPicker(field);
    } else {
        focusNextChild();
    }
    // Every Enter is consumed, so no default button and no field handler sees it.
    return true;
}

void TFrm_Manual::Page_PersonChange()
{
    if (Page_Person->currentWidget() == TabSheet2) {
        // An unset foreign card type takes S0022 as its default.
        if (Cb_FCardType->currentText().isEmpty())
            Cb_FCardType->setCurrentText(DM_Config->S0022);
        Ed_FCardNum->setFocus();
    } else {
        Ed_LIDCard->setFocus();
    }
}

void TFrm_Manual::Dtp_BirthDayChange(QDateEdit* picker, QLineEdit* field)
{
    // The date goes into the masked text field, which is what gets checked and saved.
    field->setText(picker->date().toString(QStringLiteral("yyyy-MM-dd")));
    field->setFocus();
}

void TFrm_Manual::Ed_RegionExit()
{
    // Only an empty address is filled, so a typed address is kept.
    if (ME_Address->text().isEmpty())
        ME_Address->setText(Ed_Region->text().trimmed());
}

void TFrm_Manual::ClearPage()
{
    if (Page_Person->currentWidget() == TabSheet2)
        ClearForeign();
    else
        ClearDomestic();
}

void TFrm_Manual::ClearDomestic()
{
    Cb_LCardType->setCurrentText(DM_Config->S0021);
    for (QLineEdit* field : {Ed_LIDCard, Ed_Name, Ed_Nation, MEd_LBirthDay, Ed_Region, ME_Address})
        field->clear();
    // Blocked so that resetting the picker does not write its date into the cleared birth field.
    const QSignalBlocker quiet(Dtp_LBirthDay);
    Dtp_LBirthDay->setDate(Clock::now().date().addYears(-30));
    setSex(m_lSex, QString());
    setPhoto(QByteArray());
    Ed_LIDCard->setFocus();
}

void TFrm_Manual::ClearForeign()
{
    Cb_FCardType->setCurrentText(DM_Config->S0022);
    for (QLineEdit* field : {Ed_FCardNum, Ed_SurName, Ed_EngName, Ed_Nationality, MEd_FBirthDay})
        field->clear();
    const QSignalBlocker quiet(DTP_FBirthDay);
    DTP_FBirthDay->setDate(Clock::now().date().addYears(-30));
    setSex(m_fSex, QString());
    Ed_FCardNum->setFocus();
}

void TFrm_Manual::setSex(QButtonGroup* group, const QString& code)
{
    QAbstractButton* male = group->buttons().value(0);
    QAbstractButton* female = group->buttons().value(1);
    // An exclusive group does not let both buttons be unchecked, so exclusivity is lifted for the
    // change; a code other than "1" or "2" leaves both off.
    group->setExclusive(false);
    male->setChecked(code == QLatin1String("1"));
    female->setChecked(code == QLatin1String("2"));
    group->setExclusive(true);
}

QString TFrm_Manual::sexCode(QButtonGroup* group) const
{
    // Male is the group's first button and female its second; with neither checked the code is
    // "9".
    if (group->buttons().value(0)->isChecked())
        return QStringLiteral("1");
    if (group->buttons().value(1)->isChecked())
        return QStringLiteral("2");
    return QStringLiteral("9");
}

void TFrm_Manual::setPhoto(const QByteArray& jpeg)
{
    m_cardPhoto.clear();
    Img_Card->clear();
    QPixmap picture;
    // Only bytes that load as a picture are kept for the save; anything else leaves the photo
    // empty.
    if (!jpeg.isEmpty() && picture.loadFromData(jpeg)) {
        m_cardPhoto = jpeg;
        Img_Card->setPixmap(picture);
    }
}

QString TFrm_Manual::LCardTypeCode()
{
    // Empty until the code lists are loaded, so IsIdentityType is false until then.
    return codes().Code(QStringLiteral("004"), Cb_LCardType->currentText());
}

bool TFrm_Manual::IsIdentityType()
{
    return IdentityTypes.contains(LCardTypeCode());
}

void TFrm_Manual::Ed_LIDCardChange()
{
    const QString number = Ed_LIDCard->text().trimmed();
    // Again when the code lists arrive.
    const bool complete = number.size() == 18 && codesLoaded() && IsIdentityType();
    // Only an 18-character identity number starts the history read, with card type "11";
    // CodesFinished repeats this check once the lists are in.
    if (complete)
        FillFromHistory(false, QStringLiteral("11"), number);
    // The validate button follows this state only when a service address is set.
    if (!DM_Manual->S0046.trimmed().isEmpty())
        Sbt_Validate->setEnabled(complete);
}

void TFrm_Manual::Ed_LIDCardEnter()
{
    // Before the lists arrive, the Enter is remembered and replayed by CodesFinished.
    if (!codesLoaded([this] { Ed_LIDCardEnter(); }))
        return;
    // What an earlier registration holds goes in first: the population answer may override it.
    SettleHistory();
    const QString number = Ed_LIDCard->text().trimmed();
    // An empty number keeps the focus in the field with an error.
    if (number.isEmpty()) {
        TTrainPublic::ShowError(QStringLiteral("国内人员【证件号码】不能为空"));
        Ed_LIDCard->setFocus();
        return;
    }
    // Other document types are not parsed: only the history read under their own type fills the
    // page.
    if (!IsIdentityType()) {
        FillFromHistory(false, LCardTypeCode(), number);
        FocusAfterNumber();
        return;
    }
    // An identity number must have 15 or 18 characters.
    if (number.size() != 15 && number.size() != 18) {
        TTrainPublic::ShowError(QStringLiteral("您填写的【身份证号】位数不对,请核对!"));
        Ed_LIDCard->setFocus();
        return;
    }
    // A successful population query fills the page and ends here. After a refused or failed one,
    // the page has been reset from the number, and the parse below runs as well.
    if (!DM_Manual->S0046.trimmed().isEmpty() && QueryCKPersonInfo()) {
        FocusAfterNumber();
        return;
    }
    // Sex, birth date, region and address are overwritten here, unlike in FillFromIDNumber and
    // AnalyIDCard, which fill only empty fields. Any sex code other than "1" is taken as female.
    TIDCardCheck check(regionLookup());
    if (check.ParseIDCard(number)) {
        setSex(m_lSex, check.SexCode == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("2"));
        MEd_LBirthDay->setText(check.BirthDate);
        setCoded(Ed_Region, codes().RegionCodeEx(check.RegionCode), check.RegionName);
        ME_Address->setText(check.RegionName);
    }
    FocusAfterNumber();
}

void TFrm_Manual::Sbt_ValidateClick()
{
    // The history is applied first, so the population answer can override it.
    SettleHistory();
    QueryCKPersonInfo();
    FocusAfterNumber();
}

void TFrm_Manual::SettleHistory()
{
    if (!m_historyPending)
        return;
    // Not waitForFinished(): that may run a read not yet started here, on the UI thread, while
    // the worker still holds the read connection.
    while (!m_history.isFinished())
        QThread::msleep(1);
    // Called directly; its own pending flag keeps the watcher's later signal from applying it a
    // second time.
    HistoryFinished();
}

void TFrm_Manual::FocusAfterNumber()
{
    // The number has filled what it can; the name is the one thing it cannot give.
    SettleHistory();
    // Takes the activation back after a dialog such as the population query's wait.
    activateWindow();
    if (Ed_Name->text().trimmed().isEmpty())
        Ed_Name->setFocus();
    else
        Btn_LSave->setFocus();
}

void TFrm_Manual::FillFromHistory(bool foreign, const QString& cardType, const QString& number)
{
    TPersonStoreContext context = DM_Manual->StoreContext();
    context.ConnectionName.clear();
    // Set before the read starts, so SettleHistory waits for it and HistoryFinished applies it
    // once. A newer call replaces the watched future, and the earlier read's result is then not
    // applied.
    m_historyPending = true;
    m_history.setFuture(readOnWorker(
        &m_reads, QStringLiteral("读取历史登记信息失败,错误原因:"), TManualHistory(),
        [context, foreign, cardType, number] {
            TManualHistory history;
            history.Foreign = foreign;
            history.Number = number;
            if (foreign)
                history.Found = TFPersonOper(context).Func_GetPersonInfoByIDCard(cardType, number, history.Visitor);
            else
                history.Found = TLPersonOper(context).Func_GetPersonInfoByIDCard(cardType, number, history.Domestic);
            return history;
        }));
}

void TFrm_Manual::HistoryFinished()
{
    // Applied once: on Enter the window may already have waited for it.
    if (!m_historyPending)
        return;
    m_historyPending = false;
    const TManualHistory history = m_history.result();
    // Only for the number still on the page: the operator may have typed on meanwhile.
    QLineEdit* numberField = history.Foreign ? Ed_FCardNum : Ed_LIDCard;
    if (!history.Found || history.Number.isEmpty() || numberField->text().trimmed() != history.Number)
        return;
    if (history.Foreign) {
        const TFPersonInfo& info = history.Visitor;
        Ed_SurName->setText(info.SurName.trimmed());
        Ed_EngName->setText(info.EngName.trimmed());
        setSex(m_fSex, info.Sex.trimmed());
        MEd_FBirthDay->setText(TDateOper::NumStrToDate(info.BirthDay.trimmed(), false));
        setCoded(Ed_Nationality, info.Nationality.trimmed(), codes().Name(QStringLiteral("003"), info.Nationality));
        return;
    }
    const TLPersonInfo& info = history.Domestic;
    // The placeholder name that CheckLocalInfo stores for unnamed persons is not put back into the
    // field.
    if (info.Name.trimmed() != QStringLiteral("未填写"))
        Ed_Name->setText(info.Name.trimmed());
    // Only a known sex is applied; otherwise the buttons keep their state.
    if (info.Sex == QLatin1String("1") || info.Sex == QLatin1String("2"))
        setSex(m_lSex, info.Sex);
    MEd_LBirthDay->setText(TDateOper::NumStrToDate(info.BirthDay.trimmed(), false));
    // An unknown code gives an empty name, which setCoded stores without its code.
    setCoded(Ed_Nation, info.Nation.trimmed(), codes().Name(QStringLiteral("002"), info.Nation));
    const QString region = codes().RegionNameEx(info.Region);
    setCoded(Ed_Region, info.Region.trimmed(), region);
    // An empty stored address falls back to the region's name.
    ME_Address->setText(info.Address.trimmed().isEmpty() ? region : info.Address.trimmed());
}

void TFrm_Manual::Ed_FCardNumEnter()
{
    if (!codesLoaded([this] { Ed_FCardNumEnter(); }))
        return;
    // An unknown card type skips the history read, and Enter simply moves on.
    const QString code = codes().Code(QStringLiteral("005"), Cb_FCardType->currentText());
    if (code.isEmpty()) {
        focusNextChild();
        return;
    }
    FillFromHistory(true, code, Ed_FCardNum->text().trimmed());
    Ed_SurName->setFocus();
}

// Fills only an empty birth date, region and address; the sex is always set from the number, any
// code other than "1" as female.
void TFrm_Manual::FillFromIDNumber()
{
    if (!IsIdentityType())
        return;
    TIDCardCheck check(regionLookup());
    if (!check.ParseIDCard(Ed_LIDCard->text().trimmed()))
        return;
    setSex(m_lSex, check.SexCode == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("2"));
    if (birthDigits(MEd_LBirthDay).isEmpty())
        MEd_LBirthDay->setText(check.BirthDate);
    if (Ed_Region->text().isEmpty())
        setCoded(Ed_Region, codes().RegionCodeEx(check.RegionCode), check.RegionName);
    if (ME_Address->text().isEmpty())
        ME_Address->setText(check.RegionName);
}

bool TFrm_Manual::QueryCKPersonInfo()
{
    const QString number = Ed_LIDCard->text().trimmed();
    // The query is offered only while the validate button is enabled, which Ed_LIDCardChange ties
    // to a complete 18-character identity number once the lists are loaded.
    bool allowed = Sbt_Validate->isEnabled();
    if (allowed && IsIdentityType()) {
        TIDCardCheck check(regionLookup());
        // A number failing the check keeps the focus and falls back without asking the service.
        if (!check.CheckIDCard(number)) {
            Ed_LIDCard->setFocus();
            allowed = false;
        }
    }
    QString refusal;
    // The counter is consulted only for a number that passed, so a bad number does not touch it. A
    // refusal from the daily limit is shown; a failed counter read shows nothing.
    if (allowed && !DM_Manual->CanQueryCK(refusal)) {
        if (!refusal.isEmpty())
            TTrainPublic::ShowWarning(refusal);
        allowed = false;
    }
    // Clears the page but keeps the typed number, then fills what the number itself gives.
    const auto fallBack = [&] {
        ClearPage();
        Ed_LIDCard->setText(number);
        FillFromIDNumber();
    };
    if (!allowed) {
        fallBack();
        return false;
    }

    // exec blocks in a local event loop until the dialog closes. The region lookup uses exact
    // codes, without the fallback levels of regionLookup.
    TFrm_QueryNetData wait(
        DM_Manual->PopulationSettings(), number, [this](const QString& code) { return codes().RegionName(code); },
        this);
    wait.exec();
    const TCKQueryResult& result = wait.Result();
    const bool ok = wait.QueryOk();
    if (ok) {
        const TLPersonInfo& person = result.Person;
        Ed_Name->setText(person.Name);
        setSex(m_lSex, person.Sex);
        MEd_LBirthDay->setText(result.BirthText);
        // The service's ethnic-group name is preferred; the lists are asked only when the service
        // gave a code without a name.
        const QString nation = !result.NationName.isEmpty() || person.Nation.isEmpty()
                                   ? result.NationName
                                   : codes().Name(QStringLiteral("002"), person.Nation);
        setCoded(Ed_Nation, person.Nation, nation);
        setCoded(Ed_Region, person.Region, result.RegionName);
        ME_Address->setText(person.Address);
        setPhoto(person.CardPhoto);
    } else {
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"), result.QueryMsg);
        fallBack();
    }
    // Counted after every query that was started, whether it succeeded or not.
    DM_Manual->CountCKQuery();
    return ok;
}

bool TFrm_Manual::warn(QWidget* field, const QString& text)
{
    // Returns false, so a check can return the call directly.
    TTrainPublic::ShowWarning(text);
    field->setFocus();
    return false;
}

bool TFrm_Manual::CheckBirthDay(QLineEdit* field, const QString& invalid, const QString& future)
{
    const QString digits = birthDigits(field);
    if (digits.isEmpty())
        return true;
    const QDate date = QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
    // Eight digits forming a real date, not after today; e.g. a 30th of February fails as invalid.
    if (digits.size() != 8 || !date.isValid())
        return warn(field, invalid);
    if (date > Clock::now().date())
        return warn(field, future);
    return true;
}

bool TFrm_Manual::CheckLocalInfo()
{
    if (Cb_LCardType->currentText().isEmpty())
        return warn(Cb_LCardType, QStringLiteral("请选择【证件类型】"));
    // Text typed into the box that is not one of its items is refused.
    if (Cb_LCardType->findText(Cb_LCardType->currentText()) < 0)
        return warn(Cb_LCardType, QStringLiteral("您选择【证件类型】不正确,请重新选择"));
    const QString number = Ed_LIDCard->text().trimmed();
    if (number.isEmpty())
        return warn(Ed_LIDCard, QStringLiteral("【证件号码】不能为空"));
    if (IsIdentityType()) {
        if (number.size() != 15 && number.size() != 18)
            return warn(Ed_LIDCard, QStringLiteral("您填写的【证件号码】长度不正确"));
        if (!AnalyIDCard())
            return false;
    }
    // An empty name is saved as the placeholder, which HistoryFinished later leaves out of the
    // field.
    if (Ed_Name->text().trimmed().isEmpty())
        Ed_Name->setText(QStringLiteral("未填写"));
    // An empty ethnic group stays empty: nobody said which it is.
    return CheckBirthDay(MEd_LBirthDay, QStringLiteral("请填写正确的【出生日期】！"),
                         QStringLiteral("【出生日期】不能大于当天！"));
}

bool TFrm_Manual::AnalyIDCard()
{
    const QString number = Ed_LIDCard->text().trimmed();
    TIDCardCheck check(regionLookup());
    if (check.ParseIDCard(number)) {
        setSex(m_lSex, check.SexCode == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("2"));
        if (birthDigits(MEd_LBirthDay).isEmpty())
            MEd_LBirthDay->setText(check.BirthDate);
        if (Ed_Region->text().isEmpty())
            setCoded(Ed_Region, codes().RegionCodeEx(check.RegionCode), check.RegionName);
        if (ME_Address->text().isEmpty())
            ME_Address->setText(check.RegionName);
    }
    // Compares the radio state, possibly just set from the number, with the birth date as shown,
    // at the level S0001.
    const QString sexText = Rbt_LNan->isChecked() ? QStringLiteral("男性") : QStringLiteral("女性");
    if (!check.CheckIDCardByLevel(number, sexText, MEd_LBirthDay->text(), DM_Config->S0001)) {
        Ed_LIDCard->setFocus();
        return false;
    }
    return true;
}

bool TFrm_Manual::CheckForeignInfo()
{
    if (Cb_FCardType->currentText().isEmpty())
        return warn(Cb_FCardType, QStringLiteral("请选择【证件类型】"));
    if (Cb_FCardType->findText(Cb_FCardType->currentText()) < 0)
        return warn(Cb_FCardType, QStringLiteral("您选择【证件类型】不正确,请重新选择"));
    if (Ed_FCardNum->text().trimmed().isEmpty())
        return warn(Ed_FCardNum, QStringLiteral("【证件号码】不能为空"));
    if (Ed_SurName->text().trimmed().isEmpty())
        return warn(Ed_SurName, QStringLiteral("【英文姓】不能为空"));
    if (Ed_EngName->text().trimmed().isEmpty())
        return warn(Ed_EngName, QStringLiteral("【英文名】不能为空"));
    if (Ed_Nationality->text().trimmed().isEmpty())
        return warn(Ed_Nationality, QStringLiteral("【国籍】不能为空,请选择"));
    return CheckBirthDay(MEd_FBirthDay, QStringLiteral("请填写正确的【出生日期】"),
                         QStringLiteral("【出生日期】不能大于当天"));
}

void TFrm_Manual::Btn_LSaveClick()
{
    // m_saving blocks a second save while one is running.
    if (m_saving || !CheckLocalInfo())
        return;
    SaveLocalInfo();
}

void TFrm_Manual::Btn_FSaveClick()
{
    if (m_saving || !CheckForeignInfo())
        return;
    SaveForeignInfo();
}

void TFrm_Manual::SaveLocalInfo()
{
    TPersonStoreContext context = DM_Manual->StoreContext();
    TLPersonOper oper(context);
    TLPersonInfo info;
    // The new identifier is taken on the UI thread before the save starts; if it cannot be taken,
    // nothing is saved.
    if (!oper.Func_GetNewGuestNum(info.PersonId)) {
        TTrainPublic::ShowError(QStringLiteral("保存国内人员信息失败"));
        return;
    }
    // Recorded as issued even if the save itself fails later.
    DM_Manual->LastLPersonId = info.PersonId;
    const QString name = Ed_Name->text().trimmed();
    info.Name = name;
    info.Name_PY = TSysOper::GetStrPy(name);
    info.Sex = sexCode(m_lSex);
    // The code stored with the name is used while the text still matches it; otherwise the name is
    // looked up.
    info.Nation = codeOf(Ed_Nation, QStringLiteral("002"));
    info.BirthDay = TDateOper::DateToNumStr(MEd_LBirthDay->text(), false);
    info.CardType = LCardTypeCode();
    info.CardNum = Ed_LIDCard->text().trimmed();
    // Type "1" takes the code from the region table.
    info.Region = codeOf(Ed_Region, QStringLiteral("1"));
    info.Address = ME_Address->text();
    stampRegistration(info);
    info.CollectType = QStringLiteral("1");
    // The population service's photo goes in from memory, as the card photo.
    info.CardPhoto = m_cardPhoto;

    // The tip names the card number when the name is the placeholder.
    m_saveTip = QStringLiteral("【") + (name == QStringLiteral("未填写") ? info.CardNum : name) +
                QStringLiteral("】的信息保存成功");
    m_saveDomestic = true;
    context.ConnectionName.clear();
    // The lambda captures copies of context and info, so edits on the page after this point do not
    // change what is saved.
    startSave(QStringLiteral("L"), QStringLiteral("保存国内人员信息失败,SaveLocalInfo中错误:"), [context, info] {
        TLPersonOper store(context);
        return store.Func_AddPersionInfo(info);
    });
}

void TFrm_Manual::SaveForeignInfo()
{
    TPersonStoreContext context = DM_Manual->StoreContext();
    TFPersonOper oper(context);
    TFPersonInfo info;
    if (!oper.Func_GetNewGuestNum(info.PersonId)) {
        TTrainPublic::ShowError(QStringLiteral("保存国外人员信息失败"));
        return;
    }
    DM_Manual->LastFPersonId = info.PersonId;
    info.SurName = Ed_SurName->text().trimmed();
    info.EngName = Ed_EngName->text().trimmed();
    info.Sex = sexCode(m_fSex);
    info.BirthDay = TDateOper::DateToNumStr(MEd_FBirthDay->text(), false);
    info.Nationality = codeOf(Ed_Nationality, QStringLiteral("003"));
    // The type's code is looked up by its displayed name in list 005.
    info.CardType = codes().Code(QStringLiteral("005"), Cb_FCardType->currentText());
    info.CardNum = Ed_FCardNum->text().trimmed();
    stampRegistration(info);

    m_saveTip =
        QStringLiteral("【") + info.SurName + QLatin1Char(' ') + info.EngName + QStringLiteral("】的信息保存成功");
    m_saveDomestic = false;
    context.ConnectionName.clear();
    startSave(QStringLiteral("F"), QStringLiteral("保存国外人员信息失败,SaveForeignInfo中错误:"), [context, info] {
        TFPersonOper store(context);
        return store.Func_AddPersonInfo(info);
    });
}

void TFrm_Manual::startSave(const QString& kind, const QString& failed, std::function<bool()> store)
{
    // Set before the worker starts; SaveFinished clears it.
    m_saving = true;
    const QString terminal = DM_Manual->TerminalNum();
    // On a connection of its own, so that the window never waits for the database.
    m_save.setFuture(QtConcurrent::run([kind, failed, store = std::move(store), terminal] {
        // If the connection cannot be opened, the default outcome (Saved false) reports the save
        // as failed.
        DbThreadConnection connection(SaveConnection);
        if (!connection.isOpen()) {
            TFileOper::WriteLog(failed + connection.errorText());
            return TManualSaveOutcome();
        }
        // The count runs on the same worker and connection, right after the store.
        return countAfterSave(store(), kind, terminal);
    }));
}

void TFrm_Manual::SaveFinished()
{
    // Cleared first, so a failed save can be retried at once.
    m_saving = false;
    const TManualSaveOutcome outcome = m_save.result();
    if (!outcome.Saved) {
        // The entries stay on the page for another try.
        TTrainPublic::ShowError(m_saveDomestic ? QStringLiteral("保存国内人员信息失败")
                                               : QStringLiteral("保存国外人员信息失败"));
        return;
    }
    (m_saveDomestic ? Lb_LSaveTip : Lb_FSaveTip)->setText(m_saveTip);
    // A failed count leaves the label as it was, even though the save succeeded.
    if (outcome.Counted)
        Lb_DayCountPerson->setText(QString::number(outcome.DayCount));
    ClearPage();
}

void TFrm_Manual::openPicker(QLineEdit* field)
{
    // Pickers are refused while the page's save button is disabled, that is, before the code lists
    // are loaded.
    QPushButton* save = Page_Person->currentWidget() == Tab_LPerson ? Btn_LSave : Btn_FSave;
    // The field's hint names its list: "1" the regions, otherwise a code type.
    const QString hint = field->toolTip();
    TCodePicker* picker = hint == QLatin1String("1") ? static_cast<TCodePicker*>(m_regionPicker) : m_codePicker;
    TCodePicker* other = picker == m_codePicker ? static_cast<TCodePicker*>(m_regionPicker) : m_codePicker;
    // Only one picker is open at a time.
    other->close();
    if (!field->isEnabled() || !save->isEnabled()) {
        picker->close();
        return;
    }
    // Already open for this field: it is not reopened.
    if (picker->isVisible() && picker->Target() == field)
        return;
    if (picker == m_codePicker)
        m_codePicker->SetCodeType(hint);
    picker->ShowFor(field);
    // A window manager does not activate a tool window by itself: without this the operator's
    // typing would go nowhere.
    picker->activateWindow();
}
