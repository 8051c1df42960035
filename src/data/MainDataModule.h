#pragma once

#include "DbSession.h"
#include "FeedbackSounds.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>

// The values that identify this installation, from Config/Install.ini, section [Install].
// Secrets that the old system had built in are keys here whose default is the old value.
struct TInstallInfo
{
    QString CompanyType;
    QString CompanyId;
    QString CompanyNum;
    QString CompanyName;
    QString UnitName;
    QString InstallId;
    QString ConfigServiceHost;
    QString ConfigServicePort;
    QString ConfigServicePath;
    QString ReaderModel;
    QString AdminName;
    QString AdminPasswordHash; // Argon2id (libsodium crypto_pwhash_str)
    QString DbPassword;
    QString ConfigKey;
    QString ReaderDataDir;
    QString ZipPassword;
    QString PopulationServicePassword;
    // A group whose members may send the outside signals (4024, 4027) although they run as
    // other users, e.g. a list feed's account; empty: only this user.
    QString SignalGroup;
    // Milliseconds a statement of the programs waits for a lock held by another session, and
    // may run at all (DbLockTimeout, DbStatementTimeout; 0: no limit). Past them the operator
    // is told that the database is busy and can try again, instead of a frozen window.
    int DbLockTimeoutMs = DefaultDbLockTimeoutMs;
    int DbStatementTimeoutMs = DefaultDbStatementTimeoutMs;
    // Milliseconds a PostgreSQL server may stay silent on an open connection before it counts
    // as lost (DbSilentTimeout; 0: the kernel's own, minutes): a statement then fails as
    // unreachable instead of hanging.
    int DbSilentTimeoutMs = DefaultDbSilentTimeoutMs;
    // Milliseconds after which a save or an alarm-watcher cycle marks the central database as
    // slow on the status line (DbSlowLimit).
    int DbSlowLimitMs = DefaultDbSlowLimitMs;
    // Days after which the fugitive or surveillance list counts as stale on the main window's
    // status line (ListMaxAgeDays).
    int ListMaxAgeDays = DefaultListMaxAgeDays;

    // CompanyType followed by CompanyId, 13 characters: the workstation in every row it writes.
    QString TerminalNum() const { return CompanyType + CompanyId; }

    static inline const QString DefaultZipPassword = QStringLiteral("wplk3857");
    static inline const QString DefaultPopulationServicePassword = QStringLiteral("qmrx##K(T%E&L");
    static constexpr int DefaultDbLockTimeoutMs = 5000;
    static constexpr int DefaultDbStatementTimeoutMs = 30000;
    static constexpr int DefaultDbSilentTimeoutMs = 10000;
    static constexpr int DefaultDbSlowLimitMs = 2000;
    static constexpr int DefaultListMaxAgeDays = 7;
};

// GateStation's main data module: the database session set up from the INI file, the shared
// statements, the installation values, the feedback sounds and the flags through which
// windows and threads coordinate. One instance, reached as DM_Main.
//
// Every statement runs on the calling thread's connection (DbSession::currentName()): "main"
// on the user-interface thread, a worker's own after it opened one. The "SQL text" forms are
// for statements without values; values always go in through the bound forms.
class TDM_Main : public QObject
{
    Q_OBJECT

public:
    // DataModuleCreate: flags, pop-up position, AppDir, Version, feedback sounds. Sets DM_Main.
    explicit TDM_Main(QObject* parent = nullptr);
    ~TDM_Main() override;

    static QString ConfigIniPath(); // AppDir + "Config/Config.ini"
    // Config.ini of all three programs (GBK): SysInfo/DBConn, SysInfo/CompanyTel, SysInfo/FormLeft,
    // SysInfo/FormTop, SysInfo/QueryFormLeft, SysInfo/QueryFormTop, IDCard/portnum,
    // IDCard/combaud, QueryList/ZJList, QueryList/Rdz, QueryList/Manual. Missing reads empty.
    static QString ReadConfigIni(const QString& section, const QString& key);
    static bool WriteConfigIni(const QString& section, const QString& key, const QString& value);
    static QString InstallIniPath();  // AppDir + "Config/Install.ini"
    static QString ZdryTypeIniPath(); // AppDir + "Config/ZdryType.ini"
    // Writes one installation value; the file stays readable by its owner only.
    static bool WriteInstallValue(const QString& key, const QString& value);
    // Config/Install.ini or the SQLite file when another user may read it (they hold the
    // password hashes and every registration); empty when both are private.
    static QString FileReadableByOthers();

    // Fills InstallInfo from Install.ini and hands ConfigKey to the configuration cipher.
    bool ReadInstallInfo();
    // Reads SysInfo/DBConn, puts DbPassword into its placeholder, configures the session and
    // opens the named connection in the calling thread (which may be the initialisation thread:
    // once it has ended, the user-interface thread takes the connection over). An empty DBConn
    // gives false silently.
    bool GetConnectionDB(const QString& connectionName = DbSession::Main);
    // Whether the last GetConnectionDB failed because the server refused the password, which
    // lives in Config/Install.ini (DbPassword), not in DBConn.
    bool DbPasswordRefused = false;

    bool ExecuteInfo(const QString& sql);
    bool ExecuteInfo(const QString& sql, const QVariantList& values);
    bool ExecuteInfo(const QString& sql, const QVariantMap& values);
    // Rows of the query, counted by the database.
    int GetRecordCount(const QString& sql);
    int GetRecordCount(const QString& sql, const QVariantList& values);
    int GetRecordCount(const QString& sql, const QVariantMap& values);
    // First column of the first row as text; empty without a row (and without a log line).
    QString GetScalarValue(const QString& sql);
    QString GetScalarValue(const QString& sql, const QVariantList& values);
    QString GetScalarValue(const QString& sql, const QVariantMap& values);

    // Counts one registration of today on the call's connection: kind "L" domestic, else
    // foreign; collection type "0" card reader, else manual. One atomic upsert, so concurrent
    // workstations lose no count; the person store runs it inside the registration's
    // transaction, so a row is never left uncounted. day ("yyyyMMdd"): the day counted, empty:
    // today. False (the call holds the error) on failure.
    static bool UpdatePersonStat(SqlCall& call, const QString& terminalNum, const QString& kind,
                                 const QString& collectType, const QString& day = {});
    // Adds counts of registrations on a day ("yyyyMMdd") to the terminal's row of that
    // collection type, the same atomic upsert; for loads of many registrations at once.
    static bool AddPersonStat(SqlCall& call, const QString& terminalNum, const QString& collectType, const QString& day,
                              qint64 domestic, qint64 foreign);
    // Writes the photo to AppDir + "Temp/ShowImage.jpg" and returns that path; empty when none.
    QString GetPersonPhoto(const QString& personId, const QString& personType, const QString& flag);
    // Loads an alarm photo of T_AlarmPhoto into image; false when none or not decodable.
    bool Func_GetPersonPhoto(const QString& alarmId, QImage& image, const QString& flag);
    // Organiser and case text of an alarm of type "01", "02" or "03"; empty otherwise.
    QString GetAlarmCaseInfo(const QString& alarmId, const QString& alarmType);
    QString GetAlarmZdryType(const QString& alarmId);
    // Name of the organisation; the identifier itself when it has none or the read fails.
    QString GetOrgName(const QString& orgId);
    // Category code of a key-person type from Config/ZdryType.ini; "01" when not listed.
    QString ConvertZdryType(const QString& code);

    TInstallInfo InstallInfo;
    QString Version;
    QString AppDir;
    // Receivers of the workers' synchronous calls (set by the main window and collection screen).
    QPointer<QObject> MainWindowHandle;
    QPointer<QObject> CollectWindowHandle;
    // ManualDesk's local server name, from its 7024 registration.
    QString ManualWindowHandle;
    int LastSignalValue = 0;
    QDateTime LastSignalTime;
    std::atomic<bool> ReadingEnabled{false};
    std::atomic<bool> ReaderThreadAlive{false};
    std::atomic<bool> ReaderReady{false};
    std::atomic<bool> StopFlag{false};
    QString LastLPersonId;
    int OpenAlarmPopups = 0;
    int PopupStackCount = 0;
    TFeedbackSounds FeedbackSounds;
};

extern TDM_Main* DM_Main;
