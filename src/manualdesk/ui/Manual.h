#pragma once

#include "FPersonInfo.h"
#include "LPersonInfo.h"
#include "WindowMessage.h"

#include <QFutureWatcher>
#include <QPointer>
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
class TManualPicker;
class TMessageServer;

// What a save on the worker thread reports back.
struct TManualSaveOutcome
{
    bool Saved = false;
    bool Counted = false;
    int DayCount = 0;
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
    void FillFromHistory(const QString& cardType, const QString& number);
    void FillForeignFromHistory();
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

    TManualPicker* m_picker;
    TMessageServer* m_server = nullptr;
    QByteArray m_cardPhoto; // the population service's JPEG, registered as the card photo
    QFutureWatcher<TManualSaveOutcome> m_save;
    QString m_saveTip;
    bool m_saving = false;
    bool m_saveDomestic = true;
    QTimer m_positionTimer;
    bool m_shown = false;
};
