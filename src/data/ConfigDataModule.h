#pragma once

#include "UserInfo.h"

#include <QObject>
#include <QString>
#include <QStringList>

// GateStation's configuration: the items of T_SysConfig loaded once into typed fields
// (named after their keys), the reader settings of Config.ini, the logged-in user, and the
// code and region look-ups. One instance, reached as DM_Config; runs on the calling thread's
// connection like TDM_Main.
class TDM_Config : public QObject
{
    Q_OBJECT

public:
    // DataModuleCreate: reads ReaderPort and ReaderBaud. Sets DM_Config.
    explicit TDM_Config(QObject* parent = nullptr);
    ~TDM_Config() override;

    // Stored form of an item: base64 for C0001, C0002, C0003, C0006, C0007, C0008, C0009 and
    // ManualDesk's C0013, DES hex (the installation's ConfigKey) for every other. Both trim.
    static bool IsBase64Item(const QString& itemId);
    // Throw DesError for a value the cipher cannot take.
    static QString EncodeItemValue(const QString& itemId, const QString& value);
    static QString DecodeItemValue(const QString& itemId, const QString& stored);
    // The delimited-text rule: split at commas and at blanks outside double quotes.
    static QStringList SplitDelimitedText(const QString& text);

    // The item operations without the log line, for callers that report errors themselves
    // (kestrel-admin, installation). False with error set on failure.
    static bool ReadConfigItem(const QString& itemId, QString& value, bool& found, QString& error);
    static bool UpdateConfigItem(const QString& itemId, const QString& value, QString& error);
    static bool InsertConfigItem(const QString& itemId, const QString& value, const QString& memo,
                                 const QString& itemType, QString& error);

    // Every workstation on one database shares its configuration items, so all must use the
    // same ConfigKey. Installation stores a known text enciphered with the key as item
    // KeyCheckItem; a key that does not give the text back is the wrong one.
    static inline const QString KeyCheckItem = QStringLiteral("C9998");
    enum class KeyCheck
    {
        Matches,
        Differs,
        Missing, // a database installed before the check value existed
        Failed   // the item could not be read (error)
    };
    static KeyCheck CheckConfigKey(QString& error);
    // Adds the check value for the current key (installation).
    static bool AddConfigKeyCheck(QString& error);

    // Runs on the calling thread's connection; the configuration fetch uses it too.
    static bool ExistsConfigInfo(const QString& itemId);
    // Whether itemId is an item of the catalogue (GateStation's, ManualDesk's, "00000", "C9999").
    static bool IsKnownItem(const QString& itemId);
    // Why value cannot be stored under itemId, by the item's kind (integer, switch string of
    // Y/N of its length, date, list of parts); empty when it can. Every value is one line of
    // text that GB18030 can hold.
    static QString CheckItemValue(const QString& itemId, const QString& value);
    // The decoded value; empty when the item is missing. ok (optional) is false on failure.
    QString GetLocalConfig(const QString& itemId, bool* ok = nullptr);
    // False (logged) when the statement failed or the item is not stored: nothing was saved.
    bool SetLocalConfig(const QString& itemId, const QString& value);
    // Value in the item's stored form, memo enciphered, F_OperTime now.
    bool AddLocalConfig(const QString& itemId, const QString& value, const QString& memo, const QString& itemType);
    // Loads the catalogue into the fields below; false (logged) when an item cannot be read,
    // an integer item is not a number or S0050 has too few parts.
    bool Func_GetLocalConfigInfo();
    // Why the last Func_GetLocalConfigInfo failed, naming the item and its value as the log does.
    QString LoadErrorText() const { return m_loadError; }
    bool Func_GetSysConfigLastTime();
    // Names of a code list in display order, for the screen to put into its combo box.
    QStringList Func_BindCodeToComBoBox(const QString& codeType);
    QString Func_GetCodeByName(const QString& codeType, const QString& name);
    QString Func_GetNameByCode(const QString& codeType, const QString& code);
    QString Func_GetRegionIdByName(const QString& name);
    // failed (when given) tells a database failure apart from a code that is not there.
    QString Func_GetRegionNameById(const QString& code, bool* failed = nullptr);
    // Falls back to the prefecture ("xxxx00") and the province ("xx0000").
    QString GetRegionNameEx(const QString& code, bool* failed = nullptr);

    TUserInfo CurrentUser;
    int ReaderPort = 0;
    int ReaderBaud = 0;
    QString LastConfigTime;

    int S0016 = 0;
    QString S0017;
    int S0018 = 0;
    int S0019 = 0;
    int S0020 = 0;
    int S0023 = 0;
    int S0030 = 0;
    int S0036 = 0;
    int S0024 = 0;
    QString S0002;
    QString S0003;
    int S0001 = 0;
    QString S0004;
    QString S0005;
    QString S0021;
    QString S0022;
    QString S0011;
    QString S0012;
    QString S0026;
    QString S0027;
    QString S0028;
    QString S0029;
    QString S0039;
    QString S0037;
    QString S0038;
    QString S0040;
    QString S0041;
    QString S0043;
    QString S0044;
    QString S0042;
    QString C0008;
    QString S0045;
    QString S0006;
    QString S0008;
    QString S0007;
    QString S0009;
    QString S0010;
    QString S0013;
    QString S0015;
    QString S0014;
    QString S0025;
    QString C0004;
    QString C0005;
    QString S0049;
    QString S0051;
    QString S0050;
    // The five parts of S0050: the remote person query service's credentials.
    QString QueryUserId;
    QString QueryPassword;
    QString RequestUserCardId;
    QString RequestUserName;
    QString RequestUserDept;

private:
    bool loadItems(QString& error);
    bool readText(const QString& itemId, QString& field, QString& error);
    bool readInteger(const QString& itemId, int& field, QString& error, const QString& emptyValue = QString());
    QString lookUp(const QString& sql, const QVariantList& values, const QString& failure, bool* failed = nullptr);

    QString m_loadError;
};

extern TDM_Config* DM_Config;
