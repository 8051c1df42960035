#pragma once

#include "FPersonInfo.h"
#include "LPersonInfo.h"
#include "WindowMessage.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class TCodePicker;
class TFrm_CodeFilter;
class TFrm_RegionFilter;
class TManualCodes;
class TMessageServer;

// What a save on the worker thread reports back.
struct TManualSaveOutcome
{
    bool Saved = false;
    bool Counted = false;
    int DayCount = 0;
};

// An earlier registration of a typed number, read on a worker.
struct TManualHistory
{
    bool Foreign = false;
    QString Number;
    bool Found = false;
    TLPersonInfo Domestic;
    TFPersonInfo Visitor;
};

// ManualDesk's only window, "Kestrel-手工采集终端": a small always-on-top form where the
// operator types a domestic document (completed from the identity number, earlier
// registrations and the population service) or a foreign one, and registers the person.
// Domestic registrations are compared with the control lists by the person store.
class TFrm_Manual : public QWidget, public TMessageTarget
{
    Q_OBJECT

public:
    static inline const QString ProgramName = QStringLiteral("ManualDesk");
    static inline const QString Caption = QStringLiteral("Kestrel-手工采集终端");
    static inline const QString MainProgramTitle = QStringLiteral("Kestrel-安检验证终端");

    explicit TFrm_Manual(QWidget* parent = nullptr);
    ~TFrm_Manual() override;

    // Reads the command line, opens the database and loads the configuration; a failure has
    // been shown and logged, and the program ends. arguments: without the program itself.
    bool FormCreate(const QStringList& arguments);
    // Listens for 7026 and 10025 on ManualDesk's local server (while holding the instance lock).
    bool StartMessageServer(QString* error = nullptr);

    void WndProc(TMessage& message) override;

    // True while a save runs on its worker.
    bool Saving() const { return m_saving; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    QWidget* buildDomesticPage();
    QWidget* buildForeignPage();
    void connectFields();

    void FormShow();
    void Page_PersonChange();
    void Btn_LSaveClick();
    void Btn_FSaveClick();
    void Sbt_ValidateClick();
    void Chb_TopShowClick();
    void Ed_LIDCardChange();
    void Ed_LIDCardEnter();
    void Ed_FCardNumEnter();
    void Ed_RegionExit();
    void Dtp_BirthDayChange(QDateEdit* picker, QLineEdit* field);

    void BindCardTypes();
    void SetupPages();
    void ClearPage();
    void ClearDomestic();
    void ClearForeign();
    void StatPersonInfo();
    bool IsIdentityType();
    QString LCardTypeCode();
    bool CheckLocalInfo();
    bool CheckForeignInfo();
    bool CheckBirthDay(QLineEdit* field, const QString& invalid, const QString& future);
    bool AnalyIDCard();
    // Reads the earlier registration of the number on the read worker; HistoryFinished fills.
    void FillFromHistory(bool foreign, const QString& cardType, const QString& number);
    void HistoryFinished();
    // Waits for a history read still on its way and fills the page from it.
    void SettleHistory();
    // After the number: the name when nothing filled it, otherwise the save button.
    void FocusAfterNumber();
    void FillFromIDNumber();
    bool QueryCKPersonInfo();
    void SaveLocalInfo();
    void SaveForeignInfo();
    void startSave(const QString& kind, const QString& failed, std::function<bool()> store);
    void SaveFinished();
    void setSex(QButtonGroup* group, const QString& code);
    QString sexCode(QButtonGroup* group) const;
    void setPhoto(const QByteArray& jpeg);
    bool warn(QWidget* field, const QString& text);
    void openPicker(QLineEdit* field);
    void savePosition();
    // The code lists, read on the worker that FormCreate started; empty until they arrived.
    const TManualCodes& codes();
    // Whether they arrived; if not, then runs when they do (the last one asked for), so what
    // the operator asked for waits without holding up the window.
    bool codesLoaded(std::function<void()> then = {});
    void CodesFinished();
    // A coded field shows the name; the code travels with it (names need not be unique).
    void setCoded(QLineEdit* field, const QString& code, const QString& name);
    // The code of a coded field: the one that came with its name, else looked up by name
    // (codeType "1": the regions).
    QString codeOf(QLineEdit* field, const QString& codeType);
    std::function<QString(const QString&)> regionLookup();

    QStatusBar* Stb_Info;
    QLabel* Lb_StatusUser;
    QLabel* Lb_StatusTel;
    QLabel* Lb_DayCountPerson;
    QCheckBox* Chb_TopShow;
    QTabWidget* Page_Person;
    QWidget* Tab_LPerson;
    QWidget* TabSheet2;

    QComboBox* Cb_LCardType;
    QLineEdit* Ed_LIDCard;
    QPushButton* Sbt_Validate;
    QLineEdit* Ed_Name;
    QRadioButton* Rbt_LNan;
    QRadioButton* Rbt_LNv;
    QButtonGroup* m_lSex;
    QLineEdit* MEd_LBirthDay;
    QDateEdit* Dtp_LBirthDay;
    QLineEdit* Ed_Nation;
    QLineEdit* Ed_Region;
    QLineEdit* ME_Address;
    QLabel* Img_Card;
    QPushButton* Btn_LSave;
    QPushButton* Btn_LClear;
    QLabel* Lb_LSaveTip;

    QComboBox* Cb_FCardType;
    QLineEdit* Ed_FCardNum;
    QLineEdit* Ed_SurName;
    QLineEdit* Ed_EngName;
    QLineEdit* Ed_Nationality;
    QRadioButton* Rbt_FNan;
    QRadioButton* Rbt_FNv;
    QButtonGroup* m_fSex;
    QLineEdit* MEd_FBirthDay;
    QDateEdit* DTP_FBirthDay;
    QPushButton* Btn_FSave;
    QPushButton* Btn_FClear;
    QLabel* Lb_FSaveTip;

    TFrm_CodeFilter* m_codePicker;
    TFrm_RegionFilter* m_regionPicker;
    // Database reads of the window, one at a time on a connection of their own.
    QThreadPool m_reads;
    QFutureWatcher<std::shared_ptr<const TManualCodes>> m_codesLoad;
    std::shared_ptr<const TManualCodes> m_codes;
    bool m_codesTaken = false;
    std::function<void()> m_afterCodes;
    QFutureWatcher<TManualHistory> m_history;
    bool m_historyPending = false;
    QFutureWatcher<int> m_dayCount;
    TMessageServer* m_server = nullptr;
    QByteArray m_cardPhoto; // the population service's JPEG, registered as the card photo
    QFutureWatcher<TManualSaveOutcome> m_save;
    QString m_saveTip;
    bool m_saving = false;
    bool m_saveDomestic = true;
    QTimer m_positionTimer;
    bool m_shown = false;
};
