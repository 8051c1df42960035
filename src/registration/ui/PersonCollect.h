#pragma once

#include "CardInfo.h"
#include "CollectWorker.h"
#include "WindowMessage.h"

#include <QByteArray>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// "人员采集窗体": GateStation's working screen, docked into the main window after login. It
// runs the card reading thread; every card read appears on the card picture and is
// registered at once, with a success or failure sound. The lower half shows the counts.
// Registrations and counts run on the screen's TCollectWorker: while the database is slow or
// locked the screen says "正在保存...", shows the next card and answers messages; each
// result line comes when its save is done, in the order the cards came. While the central
// database is away a card is kept in the outbox and the screen says "已暂存,待写入中心库".
//
// Messages (WndProc): the reading thread's CardRead … ReadingCard, and from the main window
// StartReading (6141), RefreshListStatus (6144), RefreshHighRiskCount (6145) and
// RefreshNotUploaded (6135). close() stops reading and frees the screen.
class TFrm_PersonCollect : public QWidget, public TMessageTarget
{
    Q_OBJECT

public:
    // FormCreate.
    explicit TFrm_PersonCollect(QWidget* parent = nullptr);
    // FormDestroy.
    ~TFrm_PersonCollect() override;

    void WndProc(TMessage& message) override;

    // Starts the reading thread unless one is running (Btn_Rdz and message 6141); while one is
    // still stopping, the start follows as soon as it has ended.
    void StartReading();
    // Control-list update times and sizes (message 6144).
    void ShowListStatus();
    // The day's high-risk persons (message 6145); the line shows only when S0044 is set.
    void ShowHighRiskCount();
    // Day and total counts, then the not-uploaded count (Timer_Stat every 5 seconds); read on
    // the worker, shown when read.
    void StatPersonInfo();
    void StatNotUploadPerson();
    // Registrations queued or being saved.
    int PendingSaves() const { return m_worker->Pending(); }
    // The status line's text when a remote key-person check did not complete (message 6150).
    static QString RemoteCheckIncompleteText(qint64 waiting);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void FormShow();
    void FormClose();
    void Btn_RdzClick();
    void Timer_StatTimer();
    bool Ed_LIDCardKeyDown(int key);
    bool SetKeyDown(QWidget* field, int key);
    void EditContorlEnter(QWidget* field);
    void EditContorlExit(QWidget* field);
    void Ed_RegionExit();

    void ReaderStopped(bool readerFailed);
    void TakePhoto(const QByteArray& jpeg);
    void OnCardRead();
    bool GetCardInfo();
    // A card whose number fails the national check is registered as read; the operator is
    // warned (Lb_CardCheck) and the log says what failed.
    void CheckCardNumber(const TCardInfo& card);
    // The registration of the card on the screen, as the logged-in operator.
    bool LocalInfo(TLPersonInfo& info) const;
    void SaveLocalInfo(const TLPersonInfo& info);
    // Btn_ReSave: the registrations that failed, again (the operator is the one logged in now).
    void ReSave();
    void Saved(const TLPersonInfo& info, bool ok, SqlCall::Failure failure, const QString& column);
    // The central database is away: the registration waits in the outbox.
    void Stored(const TLPersonInfo& info);
    void ShowFigures(const TCollectWorker::Figures& figures);
    void ShowListStatus(const TCollectStatOper::ListStatus& status);
    void ClearFields();
    void ShowReaderError(const QString& text, bool failureSound);
    void ShowReaderInfo(const QString& text);
    void SetSexChecked(bool male);
    QList<QWidget*> dataFields() const;

    // The card record the reading thread fills; shared so that a read in progress never
    // writes into freed memory when the screen closes.
    std::shared_ptr<TCardInfo> m_card;
    // The card photo's own JPEG bytes, stored as they came from the reader.
    QByteArray m_photoJpeg;
    // A start asked for while the previous thread was still stopping.
    bool m_restartPending = false;
    // The running thread reported that the reader's port failed.
    bool m_portFailed = false;
    // The registrations whose save failed, until saved again (Btn_ReSave), and why the last did.
    QList<TLPersonInfo> m_failed;
    QString m_failureText;
    std::unique_ptr<TCollectWorker> m_worker;

    QLabel* Lb_Title = nullptr;
    QComboBox* Cb_LCardType = nullptr;
    QLineEdit* Ed_LIDCard = nullptr;
    QLineEdit* Ed_Name = nullptr;
    QRadioButton* Rbt_LNan = nullptr;
    QRadioButton* Rbt_LNv = nullptr;
    QButtonGroup* m_sexGroup = nullptr;
    QLineEdit* MEd_LBirthDay = nullptr;
    QLineEdit* Ed_Nation = nullptr;
    QLineEdit* Ed_Region = nullptr;
    QPlainTextEdit* ME_Address = nullptr;
    QLabel* Lb_LSaveTip = nullptr;

    QLabel* Img_Back = nullptr;
    QLabel* Lb_Name = nullptr;
    QLabel* Lb_Sex = nullptr;
    QLabel* Lb_Nation = nullptr;
    QLabel* Lb_Year = nullptr;
    QLabel* Lb_Month = nullptr;
    QLabel* Lb_Day = nullptr;
    QLabel* Lb_Address = nullptr;
    QLabel* Lb_IDCard = nullptr;
    QLabel* Img_LPhoto = nullptr;
    QLabel* Lb_ErrorTip = nullptr;
    QLabel* Lb_CardCheck = nullptr;
    // The remote key-person check's note (message 6150), apart from the save and reader lines.
    QLabel* Lb_RemoteCheck = nullptr;
    QLabel* Lb_Info = nullptr;
    QPushButton* Btn_Rdz = nullptr;
    // "重新保存": saves the card on the screen again after a failed save, without a new read.
    QPushButton* Btn_ReSave = nullptr;

    QLabel* Lb_ServerTel = nullptr;
    QLabel* Lb_CountPerson = nullptr;
    QLabel* Lb_DayCountPerson = nullptr;
    QLabel* Lb_NotUploadPerson = nullptr;
    QLabel* Lb_WZXH = nullptr;
    QLabel* Lb_WZQ = nullptr;
    QLabel* Lb_WZNUM = nullptr;
    QLabel* Lb_WZH = nullptr;

    QLabel* LB_TFRQ = nullptr;
    QLabel* Lb_QBTFRQ = nullptr;
    QLabel* Lb_TFNUM = nullptr;
    QLabel* Lb_BKRQ = nullptr;
    QLabel* Lb_BKNum = nullptr;
    QLabel* Lb_SKNUM = nullptr;
    QLabel* LB_SDNUM = nullptr;
    QLabel* Lb_BKRYNUM = nullptr;
    QLabel* LB_SFNUM = nullptr;
    QLabel* Lb_JSBNUM = nullptr;
    QLabel* Lb_SWNUM = nullptr;
    QLabel* LB_SQNUM = nullptr;
    QLabel* Lb_SBNUM = nullptr;

    QPlainTextEdit* Me_Tip = nullptr;
    QTimer* Timer_Stat = nullptr;
};
