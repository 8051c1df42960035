/*
 * Runs the gate station's collection screen. The constructor wires the seven data fields to
 * eventFilter and connects the worker's Saved, Stored and FiguresRead signals. A non-spontaneous
 * show runs FormShow, which claims CollectWindowHandle, requests the figures and, for non-admin
 * users, starts the reading thread. The reading thread reports through WndProc. A CardRead message
 * goes through OnCardRead, which copies the shared m_card record onto the screen (GetCardInfo),
 * builds a TLPersonInfo from the fields (LocalInfo) and queues it on m_worker. Saved and Stored
 * then update the status lines, raise DM_Main->LastLPersonId, and keep failed saves in m_failed
 * for ReSave. The shared flags DM_Main->ReadingEnabled and ReaderThreadAlive, together with
 * m_restartPending, decide when a new reading thread may start.
 */
#include "PersonCollect.h"

#include "CardText.h"
#include "Clock.h"
#include "CollectStatOper.h"
#include "ConfigDataModule.h"
#include "DateOper.h"
#include "FileOper.h"
#include "IDCardCheck.h"
#include "LPersonOper.h"
#include "MainDataModule.h"
#include "ReadIDThread.h"
#include "StationHealth.h"
#include "SysOper.h"
#include "TrainPublic.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>

#include <exception>
#include <utility>

namespace {
const QString PlaceCardText = QStringLiteral("请放卡...");
const QString SavingText = QStringLiteral("正在保存...");
// This one text serves three places: the error line, the reader health report, and the fault text
// ReaderStopped leaves beside the restart button.
const QString PortFailedText = QStringLiteral("二代证读卡器端口初始化失败,请检查设备连接情况");
// ReaderStopped switches Lb_Info to FaultStyle. StartReading, ShowReaderInfo and SaveLocalInfo set
// it back to InfoStyle.
const QString InfoStyle = QStringLiteral("color: blue;");
const QString FaultStyle = QStringLiteral("color: red;");
const QString CardCheckFailedText = QStringLiteral("证件号码校验未通过,请人工核验");
const QString StoredText = QStringLiteral("已暂存,待写入中心库");

// Both the main Return key and the keypad Enter key count as Enter.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// For example, 12 gives "[12]条", which ShowListStatus puts after each list's prefix.
QString bracketed(int count)
{
    return QStringLiteral("[") + QString::number(count) + QStringLiteral("]条");
}
} // namespace

TFrm_PersonCollect::TFrm_PersonCollect(QWidget* parent) : QWidget(parent), m_worker(std::make_unique<TCollectWorker>())
{
    setObjectName(QStringLiteral("Frm_PersonCollect"));
    setWindowTitle(QStringLiteral("人员采集窗体"));
    // Closing the window also deletes it, so closeEvent's FormClose always runs before the
    // destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    buildLayout();

    // eventFilter checks membership in dataFields() again, so a field added there gets both the
    // filter and the handling.
    for (QWidget* field : dataFields())
        field->installEventFilter(this);
    connect(Btn_Rdz, &QPushButton::clicked, this, &TFrm_PersonCollect::Btn_RdzClick);
    connect(Btn_ReSave, &QPushButton::clicked, this, &TFrm_PersonCollect::ReSave);
    connect(m_worker.get(), &TCollectWorker::Saved, this, &TFrm_PersonCollect::Saved);
    connect(m_worker.get(), &TCollectWorker::Stored, this, &TFrm_PersonCollect::Stored);
    // The remote check's note goes once the service answers again.
    connect(&TStationHealth::Instance(), &TStationHealth::changed, this, [this](TStationHealth::Part part) {
        // Only the RemoteCheck part turning Good clears the note. Changes to other parts, or a
        // RemoteCheck that is still not Good, leave it as it is.
        if (part == TStationHealth::Part::RemoteCheck &&
            TStationHealth::Instance().mark(part).state == TStationHealth::State::Good)
            Lb_RemoteCheck->clear();
    });
    connect(m_worker.get(), &TCollectWorker::FiguresRead, this, &TFrm_PersonCollect::ShowFigures);
    connect(Timer_Stat, &QTimer::timeout, this, &TFrm_PersonCollect::Timer_StatTimer);

    // FormCreate.
    if (DM_Config) {
        // A trimmed S0011 equal to "L" selects code type "004"; any other value, including empty,
        // selects "030".
        const QString codeType =
            DM_Config->S0011.trimmed() == QLatin1String("L") ? QStringLiteral("004") : QStringLiteral("030");
        Cb_LCardType->addItems(DM_Config->Func_BindCodeToComBoBox(codeType));
    }
    if (DM_Main)
        DM_Main->LastLPersonId = PersonIds::Start(DM_Main->InstallInfo.TerminalNum(), QStringLiteral("L"));
    Timer_Stat->start();
}

TFrm_PersonCollect::~TFrm_PersonCollect()
{
    // FormDestroy. A reading thread still inside a read keeps its own share of the card
    // record and finds this screen gone; it stops at its next loop check.
    if (DM_Main) {
        // Clearing ReadingEnabled is what ends the reading thread's loop. The handle is cleared
        // only while it still points here, so a newer screen that took it over keeps it.
        DM_Main->ReadingEnabled = false;
        if (DM_Main->CollectWindowHandle == this)
            DM_Main->CollectWindowHandle = nullptr;
    }
}

QList<QWidget*> TFrm_PersonCollect::dataFields() const
{
    return {Ed_LIDCard, Ed_Name, MEd_LBirthDay, Cb_LCardType, Ed_Region, Ed_Nation, ME_Address};
}

void TFrm_PersonCollect::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show the application asks for runs FormShow. A spontaneous show, such as restoring
    // the window, neither clears the fields nor starts reading again.
    if (!event->spontaneous())
        FormShow();
}

void TFrm_PersonCollect::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFrm_PersonCollect::FormShow()
{
    if (DM_Main)
        DM_Main->CollectWindowHandle = this;
    StatPersonInfo();
    ShowListStatus();
    ClearFields();
    Lb_ServerTel->setText(QStringLiteral("[") + (DM_Config ? DM_Config->S0007 : QString()) + QStringLiteral("]"));
    Ed_LIDCard->setFocus(Qt::OtherFocusReason);
    // Non-admin users start reading at once. Admins start it with Btn_Rdz.
    if (DM_Config && !DM_Config->CurrentUser.IsAdmin)
        StartReading();
    // The four high-risk labels are shown, and the count requested, only when S0044 is not blank.
    if (DM_Config && !DM_Config->S0044.trimmed().isEmpty()) {
        for (QLabel* label : {Lb_WZXH, Lb_WZQ, Lb_WZNUM, Lb_WZH})
            label->setVisible(true);
        ShowHighRiskCount();
    }
}

void TFrm_PersonCollect::FormClose()
{
    if (DM_Main)
        DM_Main->ReadingEnabled = false;
    // Only this screen's share of the record is dropped. A thread still reading keeps the record
    // alive through its own share.
    m_card.reset();
}

void TFrm_PersonCollect::WndProc(TMessage& message)
{
    // A std::exception from any handler is logged here, so a failing message ends only that
    // message's handling.
    try {
        switch (message.Msg) {
        case WindowMessage::CardRead:
            // A card read or a place-card prompt both prove the reader answers, so both report it
            // as healthy.
            TStationHealth::Instance().ReportReader(true);
            OnCardRead();
            break;
        case WindowMessage::ReaderPortFailed:
            ShowReaderError(PortFailedText, false);
            // The flag is set after the text is shown. ReaderStopped reads it later to pick the
            // fault text and the health report.
            m_portFailed = true;
            TStationHealth::Instance().ReportReader(false, PortFailedText);
            break;
        case WindowMessage::CardReadError:
            ShowReaderError(QStringLiteral("读取身份证信息时出现错误,请尝试重新读取"), true);
            break;
        case WindowMessage::CardInfoFailed:
            ShowReaderError(QStringLiteral("获取信息失败,请重新读取信息"), true);
            break;
        case WindowMessage::PlaceCard:
            TStationHealth::Instance().ReportReader(true);
            ShowReaderInfo(PlaceCardText);
            break;
        case WindowMessage::ReadingCard:
            ShowReaderInfo(QStringLiteral("正在读卡..."));
            break;
        case WindowMessage::RefreshNotUploaded:
            StatNotUploadPerson();
            break;
        case WindowMessage::StartReading:
            StartReading();
            break;
        case WindowMessage::RefreshListStatus:
            ShowListStatus();
            break;
        case WindowMessage::RefreshHighRiskCount:
            ShowHighRiskCount();
            break;
        case WindowMessage::RemoteCheckIncomplete:
            // For this message WParam carries the number of persons waiting for the remote check.
            Lb_RemoteCheck->setText(RemoteCheckIncompleteText(message.WParam));
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        TFileOper::WriteLog(QStringLiteral("处理消息时失败,错误:") + QString::fromLocal8Bit(e.what()));
    }
}

QString TFrm_PersonCollect::RemoteCheckIncompleteText(qint64 waiting)
{
    // For example, waiting = 3 puts "3" between the two halves of the sentence.
    return QStringLiteral("重点人员远程比对未完成,已用本地布控库比对;") + QString::number(waiting) +
           QStringLiteral("人待服务恢复后自动重新比对");
}

void TFrm_PersonCollect::ShowReaderError(const QString& text, bool failureSound)
{
    Lb_Info->clear();
    Lb_ErrorTip->setText(text);
    // The sound plays only when it is asked for and DM_Main exists. A port failure shows its text
    // silently.
    if (failureSound && DM_Main)
        DM_Main->FeedbackSounds.PlayFailureSound();
}

void TFrm_PersonCollect::ShowReaderInfo(const QString& text)
{
    Lb_Info->setStyleSheet(InfoStyle);
    Lb_Info->setText(text);
    // The error line is cleared, so only the prompt stays visible.
    Lb_ErrorTip->clear();
}

void TFrm_PersonCollect::Btn_RdzClick()
{
    StartReading();
}

void TFrm_PersonCollect::StartReading()
{
    // Nothing starts once the program is ending.
    if (!DM_Main || DM_Main->StopFlag)
        return;
    // If a thread is alive and ReadingEnabled is still true, it is simply running and the call
    // does nothing. If reading was disabled, the thread is stopping, and the start is remembered
    // for ReaderStopped.
    if (DM_Main->ReaderThreadAlive) {
        // A thread told to stop (login, lock) is still finishing its pass: start again once it
        // has ended, or the start asked for now would be lost.
        if (!DM_Main->ReadingEnabled)
            m_restartPending = true;
        return;
    }
    m_restartPending = false;
    m_portFailed = false;
    Lb_ErrorTip->setText(QStringLiteral("正在重新连接读卡器,请稍候..."));
    Lb_Info->setStyleSheet(InfoStyle);
    Lb_Info->clear();
    // Each thread gets a fresh record. A thread that is ending writes into its own old record,
    // never into the one the new thread fills.
    m_card = std::make_shared<TCardInfo>();
    DM_Main->ReadingEnabled = true;
    new TReadIDThread(
        this, m_card, [this](const QByteArray& jpeg) { TakePhoto(jpeg); },
        [this](bool readerFailed) { ReaderStopped(readerFailed); });
    // The button stays hidden until ReaderStopped shows it again.
    Btn_Rdz->hide();
}

void TFrm_PersonCollect::ReaderStopped(bool readerFailed)
{
    // The flag is cleared first so that a pending StartReading does not find a thread still marked
    // alive and queue itself again.
    if (DM_Main)
        DM_Main->ReaderThreadAlive = false;
    // A pending restart takes precedence: the button and the fault lines are skipped because a new
    // thread is starting.
    if (m_restartPending) {
        StartReading();
        return;
    }
    Btn_Rdz->show();
    if (!readerFailed) {
        // Stopped for a login or a lock: the reader is fine, and reading comes back with it.
        Lb_ErrorTip->clear();
        Lb_Info->clear();
        return;
    }
    Lb_ErrorTip->setText(QStringLiteral("二代证读卡器连接失败,请点击【重启读卡器】按钮"));
    // Only a port failure reports its text. Any other failure reports an empty cause.
    TStationHealth::Instance().ReportReader(false, m_portFailed ? PortFailedText : QString());
    // The cause stays readable beside the restart button.
    Lb_Info->setStyleSheet(FaultStyle);
    Lb_Info->setText(m_portFailed ? PortFailedText : QString());
}

void TFrm_PersonCollect::TakePhoto(const QByteArray& jpeg)
{
    // Always replaced: a card without a usable photo must not keep the previous person's.
    QPixmap photo;
    // The bytes are kept only when they decode as a JPEG, so m_photoJpeg always matches the
    // picture shown.
    if (!jpeg.isEmpty() && photo.loadFromData(jpeg, "JPG")) {
        Img_LPhoto->setPixmap(photo);
        m_photoJpeg = jpeg;
        return;
    }
    Img_LPhoto->clear();
    m_photoJpeg.clear();
    // Empty data means the card had no photo and is cleared without a log entry. Only data that
    // fails to decode is logged.
    if (!jpeg.isEmpty())
        TFileOper::WriteLog(QStringLiteral("读二代证信息失败,函数ReadIDCardInfo中错误:身份证照片无法载入"));
}

void TFrm_PersonCollect::OnCardRead()
{
    // The previous person's success line must not stand beside this person's data. A save
    // that failed stays offered (Btn_ReSave): that person has passed the gate all the same.
    Lb_LSaveTip->clear();
    Lb_CardCheck->clear();
    TLPersonInfo info;
    // GetCardInfo runs first and fills the fields that LocalInfo then reads. A failure in either
    // step saves nothing and plays the failure sound.
    if (!GetCardInfo() || !LocalInfo(info)) {
        Lb_Info->clear();
        Lb_ErrorTip->setText(QStringLiteral("获取信息失败,请尝试重新读取!"));
        if (DM_Main)
            DM_Main->FeedbackSounds.PlayFailureSound();
        return;
    }
    SaveLocalInfo(info);
}

void TFrm_PersonCollect::SaveLocalInfo(const TLPersonInfo& info)
{
    Lb_Info->setStyleSheet(InfoStyle);
    Lb_Info->setText(SavingText);
    // The save runs on the worker. Its result arrives later through Saved or Stored, in the order
    // the cards were queued.
    m_worker->Save(info, TPersonStoreContext::GateStation());
}

void TFrm_PersonCollect::ReSave()
{
    Btn_ReSave->hide();
    // m_failed is emptied before the saves are queued, so the failures from this round are
    // collected again, on their own.
    const QList<TLPersonInfo> failed = std::exchange(m_failed, {});
    // Each entry is copied by value so that it can take the operator who is logged in now.
    for (TLPersonInfo info : failed) {
        if (DM_Config) {
            info.RegPerson = DM_Config->CurrentUser.UserName;
            info.RegLinkType = DM_Config->CurrentUser.UserPhone;
        }
        SaveLocalInfo(info);
    }
}

void TFrm_PersonCollect::Saved(const TLPersonInfo& info, bool ok, SqlCall::Failure failure, const QString& column)
{
    // While other saves are still queued, Lb_Info keeps showing the saving text instead of this
    // result.
    const bool more = m_worker->Pending() > 0;
    if (ok) {
        if (DM_Main && info.PersonId > DM_Main->LastLPersonId)
            DM_Main->LastLPersonId = info.PersonId;
        Lb_LSaveTip->setText(QStringLiteral("【") + info.Name + QStringLiteral("】的信息保存成功"));
        Lb_Info->setText(more ? SavingText : QStringLiteral("保存信息成功,请放另一张卡..."));
        // As long as earlier failures wait in m_failed, the last failure text stays on the error
        // line even after a success.
        Lb_ErrorTip->setText(m_failed.isEmpty() ? QString() : m_failureText);
        if (DM_Main)
            DM_Main->FeedbackSounds.PlaySuccessSound();
        return;
    }
    // The failed registration is kept, and the re-save button is shown, until ReSave queues it
    // again.
    m_failed << info;
    m_failureText = TLPersonOper::SaveFailureText(failure, column);
    Lb_Info->setText(more ? SavingText : QString());
    Lb_ErrorTip->setText(m_failureText);
    Btn_ReSave->show();
    if (DM_Main)
        DM_Main->FeedbackSounds.PlayFailureSound();
}

void TFrm_PersonCollect::Stored(const TLPersonInfo& info)
{
    // Registered all the same: the person passes and the next card can be read.
    if (DM_Main && info.PersonId > DM_Main->LastLPersonId)
        DM_Main->LastLPersonId = info.PersonId;
    Lb_LSaveTip->setText(QStringLiteral("【") + info.Name + QStringLiteral("】") + StoredText);
    Lb_Info->setText(m_worker->Pending() > 0 ? SavingText : StoredText);
    Lb_ErrorTip->setText(m_failed.isEmpty() ? QString() : m_failureText);
    if (DM_Main)
        DM_Main->FeedbackSounds.PlaySuccessSound();
}

void TFrm_PersonCollect::SetSexChecked(bool male)
{
    (male ? Rbt_LNan : Rbt_LNv)->setChecked(true);
}

bool TFrm_PersonCollect::GetCardInfo()
{
    if (!m_card) {
        TFileOper::WriteLog(QStringLiteral("获取身份证信息时失败,函数GetCardInfo中错误:没有身份证信息"));
        return false;
    }
    const TCardInfo& card = *m_card;
    Ed_LIDCard->setText(card.IDCardNo.toUpper());
    Lb_IDCard->setText(card.IDCardNo);
    Ed_Name->setText(card.Name);
    Lb_Name->setText(card.Name);
    // A sex text that contains "男" checks the first button. Any other text, including an empty
    // one, checks the second.
    SetSexChecked(card.Sex.contains(QStringLiteral("男")));
    Lb_Sex->setText(card.Sex);
    // The picture shows the same date as the field and the stored value, whatever form the
    // reader gave it in.
    const QString birth = CardText::BirthText(card.BirthDay);
    MEd_LBirthDay->setText(birth);
    Lb_Year->setText(birth.mid(0, 4));
    Lb_Month->setText(birth.mid(5, 2));
    Lb_Day->setText(birth.mid(8, 2));
    Ed_Nation->setText(card.Nation);
    Lb_Nation->setText(card.Nation);
    Ed_Region->setText(card.RegionName.toUpper());
    ME_Address->setPlainText(card.Address);
    Lb_Address->setText(card.Address);
    CheckCardNumber(card);
    // The shared record is emptied once it is on the screen, so the next read starts from an empty
    // record.
    m_card->Clear();
    return true;
}

void TFrm_PersonCollect::CheckCardNumber(const TCardInfo& card)
{
    // The region name was looked up by the reading thread, off this thread. With the
    // database away it is unknown, which says nothing about the card.
    const QString regionName = card.RegionName;
    // The lookup ignores the region it is given and returns the name the reading thread found. It
    // is captured by value, so the check never touches the database.
    TIDCardCheck check([regionName](const QString&) { return regionName; });
    // The region is checked only when it is known. An empty fault means the number passed, and
    // registration goes ahead either way.
    const QString fault = check.CardNumberFault(card.IDCardNo, Clock::now().date(), !card.RegionUnknown);
    if (fault.isEmpty())
        return;
    Lb_CardCheck->setText(CardCheckFailedText);
    TFileOper::WriteLog(QStringLiteral("读卡证件号码校验未通过(") + fault + QStringLiteral("),已照常登记,证件号码:") +
                        TIDCardCheck::MaskedNumber(card.IDCardNo));
}

bool TFrm_PersonCollect::LocalInfo(TLPersonInfo& info) const
{
    // Both data modules are required: the operator comes from DM_Config, and the install data and
    // version come from DM_Main.
    if (!DM_Main || !DM_Config)
        return false;
    info.Name = Ed_Name->text().trimmed();
    info.Name_PY = TSysOper::GetStrPy(info.Name);
    // If neither sex button is checked, the value is "9".
    info.Sex = Rbt_LNan->isChecked()  ? QStringLiteral("1")
               : Rbt_LNv->isChecked() ? QStringLiteral("2")
                                      : QStringLiteral("9");
    // Looked up by the worker: this thread never waits for the database.
    info.NationName = Ed_Nation->text().trimmed();
    info.BirthDay = TDateOper::DateToNumStr(MEd_LBirthDay->text(), false);
    info.CardType = QStringLiteral("11");
    info.CollectType = QStringLiteral("0");
    info.CardNum = Ed_LIDCard->text().trimmed().toUpper();
    info.RegionName = Ed_Region->text().trimmed();
    info.Address = ME_Address->toPlainText().trimmed();
    info.RegPerson = DM_Config->CurrentUser.UserName;
    // yyyyMMddHHmm gives a twelve-digit time, accurate to the minute.
    info.RegTime = Clock::now().toString(QStringLiteral("yyyyMMddHHmm"));
    info.RegLinkType = DM_Config->CurrentUser.UserPhone;
    info.IsUpload = QStringLiteral("0");
    info.CompanyNum = DM_Main->InstallInfo.CompanyNum;
    info.TerminalNum = DM_Main->InstallInfo.TerminalNum();
    info.Version = DM_Main->Version;
    // The photo is attached only while a picture is shown. TakePhoto clears the picture and the
    // bytes together.
    if (!Img_LPhoto->pixmap().isNull())
        info.CardPhoto = m_photoJpeg;
    return true;
}

void TFrm_PersonCollect::Timer_StatTimer()
{
    // Stopping and restarting the timer makes the next tick come one full interval after this
    // request.
    Timer_Stat->stop();
    StatPersonInfo();
    Timer_Stat->start();
}

void TFrm_PersonCollect::StatPersonInfo()
{
    // The flags combine, and each part asked for comes back as a filled optional in Figures.
    m_worker->ReadFigures(TCollectWorker::Counts | TCollectWorker::NotUploaded, TDateOper::GetNowDate());
}

void TFrm_PersonCollect::StatNotUploadPerson()
{
    m_worker->ReadFigures(TCollectWorker::NotUploaded, TDateOper::GetNowDate());
}

void TFrm_PersonCollect::ShowListStatus()
{
    m_worker->ReadFigures(TCollectWorker::Lists, TDateOper::GetNowDate());
}

void TFrm_PersonCollect::ShowHighRiskCount()
{
    m_worker->ReadFigures(TCollectWorker::HighRisk, TDateOper::GetNowDate());
}

void TFrm_PersonCollect::ShowFigures(const TCollectWorker::Figures& figures)
{
    // A part that could not be read is logged by the store and leaves its label as it was.
    if (figures.DayCount)
        Lb_DayCountPerson->setText(QString::number(*figures.DayCount));
    if (figures.TotalCount)
        Lb_CountPerson->setText(QString::number(*figures.TotalCount));
    if (figures.NotUploaded)
        Lb_NotUploadPerson->setText(QString::number(*figures.NotUploaded));
    if (figures.HighRisk)
        Lb_WZNUM->setText(QString::number(*figures.HighRisk));
    if (figures.Lists)
        ShowListStatus(*figures.Lists);
}

void TFrm_PersonCollect::ShowListStatus(const TCollectStatOper::ListStatus& status)
{
    LB_TFRQ->setText(status.FugitiveIncrementalTime);
    Lb_BKRQ->setText(status.SurveillanceTime);
    Lb_QBTFRQ->setText(status.FugitiveFullDate);
    Lb_TFNUM->setText(QStringLiteral("共有") + bracketed(status.Fugitives));
    Lb_SKNUM->setText(QStringLiteral("SK") + bracketed(status.Terror));
    LB_SDNUM->setText(QStringLiteral("SD") + bracketed(status.Drugs));
    // Some labels add two counts together: BK is Other plus Wanted, and SF is Petition plus
    // NonPetition.
    Lb_BKRYNUM->setText(QStringLiteral("BK") + bracketed(status.Other + status.Wanted));
    LB_SFNUM->setText(QStringLiteral("SF") + bracketed(status.Petition + status.NonPetition));
    Lb_JSBNUM->setText(QStringLiteral("JSB") + bracketed(status.Psychiatric));
    Lb_SWNUM->setText(QStringLiteral("SW") + bracketed(status.Stability));
    LB_SQNUM->setText(QStringLiteral("SQ") + bracketed(status.Firearms));
    Lb_SBNUM->setText(QStringLiteral("SB") + bracketed(status.Explosives));
    Lb_BKNum->setText(QStringLiteral("共有") + bracketed(status.SurveillanceTotal()));
    // When there is no DM_Main, the health check uses the default maximum list age.
    TStationHealth::Instance().ReportListTimes(status.FugitiveIncrementalTime, status.SurveillanceTime,
                                               DM_Main ? DM_Main->InstallInfo.ListMaxAgeDays
                                                       : TInstallInfo::DefaultListMaxAgeDays);
}

void TFrm_PersonCollect::ClearFields()
{
    for (QLineEdit* edit : {Ed_LIDCard, Ed_Name, MEd_LBirthDay, Ed_Region})
        edit->clear();
    for (QLabel* label : {Lb_Name, Lb_Sex, Lb_Nation, Lb_Year, Lb_Month, Lb_Day, Lb_Address, Lb_IDCard})
        label->clear();
    ME_Address->clear();
    // Resetting the palette removes any cyan highlight left from EditContorlEnter.
    ME_Address->setPalette(palette());
    Cb_LCardType->setCurrentText(QStringLiteral("二代身份证"));
    Ed_Nation->setText(QStringLiteral("汉族"));
    // Both unchecked needs the group's exclusivity lifted for a moment.
    m_sexGroup->setExclusive(false);
    for (QRadioButton* radio : {Rbt_LNan, Rbt_LNv}) {
        radio->setChecked(false);
        radio->setEnabled(true);
    }
    m_sexGroup->setExclusive(true);
}

bool TFrm_PersonCollect::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QWidget*>(watched);
    if (field && dataFields().contains(field)) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Only an Enter that a handler takes is swallowed. Focus events and all other keys
            // always go on to the base filter.
            if (field == Ed_LIDCard ? Ed_LIDCardKeyDown(key) : SetKeyDown(field, key))
                return true;
            break;
        }
        case QEvent::FocusIn:
            EditContorlEnter(field);
            break;
        case QEvent::FocusOut:
            EditContorlExit(field);
            // Leaving the region field may also fill an empty address.
            if (field == Ed_Region)
                Ed_RegionExit();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TFrm_PersonCollect::Ed_LIDCardKeyDown(int key)
{
    // Every key except Enter passes through. Enter is always consumed from here on, even when it
    // produces an error.
    if (!isEnter(key))
        return false;
    const QString number = Ed_LIDCard->text().trimmed();
    if (number.isEmpty()) {
        TTrainPublic::ShowError(QStringLiteral("国内人员【证件号码】不能为空"));
        Ed_LIDCard->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Without DM_Config the code is empty, so the length check and parsing are skipped.
    const QString code =
        DM_Config ? DM_Config->Func_GetCodeByName(QStringLiteral("004"), Cb_LCardType->currentText()) : QString();
    static const QStringList residentCards{QStringLiteral("11"), QStringLiteral("13"), QStringLiteral("17"),
                                           QStringLiteral("18")};
    if (residentCards.contains(code)) {
        // For these card types only 15 or 18 characters are accepted. Any other length keeps the
        // focus in the number field.
        if (number.size() != 15 && number.size() != 18) {
            TTrainPublic::ShowError(QStringLiteral("您填写的【身份证号】位数不对,请核对!"));
            Ed_LIDCard->setFocus(Qt::OtherFocusReason);
            return true;
        }
        TIDCardCheck check([](const QString& region) { return DM_Config->GetRegionNameEx(region); });
        // A successful parse overwrites sex, birth date, region and address with the values
        // derived from the number. A failed parse leaves the fields as they were.
        if (check.ParseIDCard(number)) {
            SetSexChecked(check.SexCode == QLatin1String("1"));
            MEd_LBirthDay->setText(check.BirthDate);
            Ed_Region->setText(check.RegionName);
            ME_Address->setPlainText(check.RegionName);
        }
    }
    (Ed_Name->text().isEmpty() ? static_cast<QWidget*>(Ed_Name) : MEd_LBirthDay)->setFocus(Qt::TabFocusReason);
    return true;
}

bool TFrm_PersonCollect::SetKeyDown(QWidget* field, int key)
{
    // The address memo keeps Enter for itself; the others pass the focus on.
    if (!isEnter(key) || field == ME_Address)
        return false;
    // The focus moves to the next field in tab order, and the Enter is consumed.
    focusNextChild();
    return true;
}

void TFrm_PersonCollect::EditContorlEnter(QWidget* field)
{
    const auto* edit = qobject_cast<QLineEdit*>(field);
    const auto* memo = qobject_cast<QPlainTextEdit*>(field);
    // Read-only fields are not highlighted.
    if ((edit && edit->isReadOnly()) || (memo && memo->isReadOnly()))
        return;
    QPalette aqua = field->palette();
    aqua.setColor(QPalette::Base, QColor(Qt::cyan));
    field->setPalette(aqua);
}

void TFrm_PersonCollect::EditContorlExit(QWidget* field)
{
    // The field takes back the form's palette, which removes the cyan highlight.
    field->setPalette(palette());
}

void TFrm_PersonCollect::Ed_RegionExit()
{
    // The region only fills an empty address. Address text that is already there is never
    // replaced.
    if (ME_Address->toPlainText().isEmpty())
        ME_Address->setPlainText(Ed_Region->text().trimmed());
}
