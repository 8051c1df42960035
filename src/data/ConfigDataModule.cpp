/*
 * Holds the workstation's settings read from the T_SysConfig table and answers code and region
 * lookups against T_CODE and T_REGION. Item values are stored encoded: base64 for the items in
 * Base64Items and hex-encrypted for all others, and reads and writes go through DecodeItemValue or
 * EncodeItemValue. Func_GetLocalConfigInfo loads the settings into member fields through
 * loadItems, while CheckItemValue and IsKnownItem judge a value against an item catalogue. The
 * constructor reads the reader port and baud rate from the ini file and registers the instance in
 * the global DM_Config.
 */
#include "ConfigDataModule.h"

#include "Clock.h"
#include "DbSession.h"
#include "DesCipher.h"
#include "FileOper.h"
#include "Gbk.h"
#include "MainDataModule.h"
#include "StrOper.h"
#include "SysOper.h"
#include "TrainPublic.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

// Set by each constructor and cleared by the destructor only while it still points at that
// instance, so an older instance going away does not unregister a newer one.
TDM_Config* DM_Config = nullptr;

namespace {
const QStringList Base64Items = {QStringLiteral("C0001"), QStringLiteral("C0002"), QStringLiteral("C0003"),
                                 QStringLiteral("C0006"), QStringLiteral("C0007"), QStringLiteral("C0008"),
                                 QStringLiteral("C0009"), QStringLiteral("C0013")};

bool isBlank(QChar c)
{
    // Characters 1 to 32 count as blank; NUL does not, so it stays inside an unquoted part.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

QString notInteger(const QString& what, const QString& value)
{
    return what + QStringLiteral("的值'") + value + QStringLiteral("'不是有效的整数");
}

bool readIniInteger(const QString& key, int& field, QString& error)
{
    // The ini value is trimmed first; on a non-number the field keeps its previous value, and the
    // error names the section and key.
    const QString value = TDM_Main::ReadConfigIni(QStringLiteral("IDCard"), key).trimmed();
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok) {
        error = notInteger(QStringLiteral("IDCard/") + key, value);
        return false;
    }
    field = number;
    return true;
}
} // namespace

TDM_Config::TDM_Config(QObject* parent) : QObject(parent)
{
    QString error;
    // The || stops at the first failure, so a bad port leaves the baud rate unread; either way the
    // instance is still registered.
    if (!readIniInteger(QStringLiteral("portnum"), ReaderPort, error) ||
        !readIniInteger(QStringLiteral("combaud"), ReaderBaud, error))
        TFileOper::WriteLog(QStringLiteral("读取配置文件信息失败,TDM_Config->DataModuleCreate中错误:") + error);
    DM_Config = this;
}

TDM_Config::~TDM_Config()
{
    if (DM_Config == this)
        DM_Config = nullptr;
}

bool TDM_Config::IsBase64Item(const QString& itemId)
{
    // The id is trimmed, so an id with surrounding spaces picks the same encoding.
    return Base64Items.contains(itemId.trimmed());
}

QString TDM_Config::EncodeItemValue(const QString& itemId, const QString& value)
{
    // The cipher functions report failure by throwing DesError, which the callers catch; the
    // result is trimmed in either encoding.
    return (IsBase64Item(itemId) ? TStrOper::Base64Encode(value) : ZorvdesLib::EncryptTextHex(value)).trimmed();
}

QString TDM_Config::DecodeItemValue(const QString& itemId, const QString& stored)
{
    const QString value = stored.trimmed();
    return IsBase64Item(itemId) ? TStrOper::Base64Decode(value) : ZorvdesLib::DecryptTextHex(value);
}

// Splits comma-separated text whose parts may be double-quoted, skipping blanks around the parts.
// For example, ' a, "b""c" ,' gives a, b"c and a final empty part for the trailing comma; a,,b
// gives a, an empty part and b; and empty or all-blank text gives no parts.
QStringList TDM_Config::SplitDelimitedText(const QString& text)
{
    QStringList parts;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isBlank(text[i]))
        ++i;
    while (i < n) {
        QString part;
        if (text[i] == QLatin1Char('"')) {
            // A quoted part runs to the lone closing quote; a doubled quote stands for one.
            for (++i; i < n; ++i) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        part += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += text[i];
            }
        } else {
            const qsizetype start = i;
            // An unquoted part ends at a blank or a comma, so inner spaces split it: a b gives two
            // parts, with the blank gap skipped and no empty part added.
            while (i < n && !isBlank(text[i]) && text[i] != QLatin1Char(','))
                ++i;
            part = text.mid(start, i - start);
        }
        parts << part;
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == QLatin1Char(',')) {
            // Only a comma that ends the text adds the empty last part; a comma followed only by
            // blanks, as in 'a, ', adds none.
            if (i + 1 == n)
                parts << QString();
            do
                ++i;
            while (i < n && isBlank(text[i]));
        }
    }
    return parts;
}

bool TDM_Config::ExistsConfigInfo(const QString& itemId)
{
    SqlCall call;
    // Returns false both when the query fails, which is logged, and when the item is absent.
    if (!call.exec(QStringLiteral("SELECT F_ID FROM T_SysConfig WHERE F_ItemId = ?"), {itemId.trimmed()})) {
        call.logFailure(QStringLiteral("判断编号为:") + itemId +
                        QStringLiteral("的配置项是否存在时失败,TConfigInfo->ExistsConfigInfo中错误:"));
        return false;
    }
    return call.next();
}

bool TDM_Config::ReadConfigItem(const QString& itemId, QString& value, bool& found, QString& error)
{
    // The outputs are reset first, so after a failure or a missing row the value is empty; a
    // missing row counts as success with found false.
    value.clear();
    found = false;
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT F_ItemValue,F_ItemType FROM T_SysConfig WHERE F_ItemId = ?"),
                   {itemId.trimmed()})) {
        error = call.errorText();
        return false;
    }
    if (!call.next())
        return true;
    try {
        value = DecodeItemValue(itemId, call.text(0));
    } catch (const DesError& e) {
        error = itemId.trimmed() + QLatin1Char(' ') + e.text();
        return false;
    }
    found = true;
    return true;
}

namespace {
const QString KeyCheckText = QStringLiteral("Kestrel配置密钥校验");
} // namespace

// Has four outcomes: Failed when the query fails, Missing when there is no check row, Matches only
// when the row decrypts to KeyCheckText, and Differs for any other text or a decryption error.
TDM_Config::KeyCheck TDM_Config::CheckConfigKey(QString& error)
{
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT F_ItemValue FROM T_SysConfig WHERE F_ItemId = ?"), {KeyCheckItem})) {
        error = call.errorText();
        return KeyCheck::Failed;
    }
    if (!call.next())
        return KeyCheck::Missing;
    try {
        if (ZorvdesLib::DecryptTextHex(call.text(0).trimmed()) == KeyCheckText)
            return KeyCheck::Matches;
    } catch (const DesError&) {
        // Garbage under the wrong key may not even be text: the same verdict.
    }
    error = QStringLiteral("Config/Install.ini 中的 ConfigKey 与数据库的配置密钥不一致");
    return KeyCheck::Differs;
}

bool TDM_Config::AddConfigKeyCheck(QString& error)
{
    return InsertConfigItem(KeyCheckItem, KeyCheckText, QStringLiteral("配置密钥校验值"), QStringLiteral("0"), error);
}

bool TDM_Config::UpdateConfigItem(const QString& itemId, const QString& value, QString& error)
{
    QString stored;
    try {
        // Encoding before the UPDATE means that a cipher error leaves the stored value untouched.
        stored = EncodeItemValue(itemId, value);
    } catch (const DesError& e) {
        error = e.text();
        return false;
    }
    SqlCall call;
    if (!call.exec(QStringLiteral("UPDATE T_SysConfig SET F_ItemValue = ? WHERE F_ItemId = ?"),
                   {stored, itemId.trimmed()})) {
        error = call.errorText();
        return false;
    }
    // An item that is not in the table stores nothing; saying so keeps a save from lying.
    if (call.numRowsAffected() < 1) {
        error = QStringLiteral("配置项") + itemId.trimmed() + QStringLiteral("不存在,未保存任何内容");
        return false;
    }
    return true;
}

bool TDM_Config::InsertConfigItem(const QString& itemId, const QString& value, const QString& memo,
                                  const QString& itemType, QString& error)
{
    QString storedValue;
    QString storedMemo;
    try {
        // In the item's own stored form, so that GetLocalConfig reads back what was added.
        storedValue = EncodeItemValue(itemId, value);
        // The memo is always hex-encrypted, whatever encoding the item's value uses.
        storedMemo = ZorvdesLib::EncryptTextHex(memo).trimmed();
    } catch (const DesError& e) {
        error = e.text();
        return false;
    }
    SqlCall call;
    // F_OperTime is the current clock to the minute, as twelve digits.
    if (!call.exec(
            QStringLiteral("INSERT INTO T_SysConfig(F_ItemId,F_ItemValue,F_ItemMemo,F_ItemType,F_OperTime) "
                           "VALUES(:F_ItemId,:F_ItemValue,:F_ItemMemo,:F_ItemType,:F_OperTime)"),
            QVariantMap{{QStringLiteral("F_ItemId"), itemId.trimmed()},
                        {QStringLiteral("F_ItemValue"), storedValue},
                        {QStringLiteral("F_ItemMemo"), storedMemo},
                        {QStringLiteral("F_ItemType"), itemType},
                        {QStringLiteral("F_OperTime"), Clock::now().toString(QStringLiteral("yyyyMMddHHmm"))}})) {
        error = call.errorText();
        return false;
    }
    return true;
}

QString TDM_Config::GetLocalConfig(const QString& itemId, bool* ok)
{
    QString value;
    QString error;
    bool found = false;
    // A missing item reads as an empty value with ok true, so callers cannot tell it from an item
    // stored empty; ok is false only when the query or the decoding fails, and that failure is
    // also logged.
    const bool read = ReadConfigItem(itemId, value, found, error);
    if (!read)
        TFileOper::WriteLog(QStringLiteral("获了本地配置信息失败,TDM_Config->GetLocalConfig错误:") + error);
    if (ok)
        *ok = read;
    return value;
}

bool TDM_Config::SetLocalConfig(const QString& itemId, const QString& value)
{
    QString error;
    if (UpdateConfigItem(itemId, value, error))
        return true;
    TFileOper::WriteLog(QStringLiteral("更新本地配置文件失败,TDM_Config->SetLocalConfig错误:") + error);
    return false;
}

bool TDM_Config::AddLocalConfig(const QString& itemId, const QString& value, const QString& memo,
                                const QString& itemType)
{
    QString error;
    if (InsertConfigItem(itemId, value, memo, itemType, error))
        return true;
    TFileOper::WriteLog(QStringLiteral("添加本地系统配置项时失败,TDM_Config->AddLocalConfig中错误:") + error);
    return false;
}

bool TDM_Config::readText(const QString& itemId, QString& field, QString& error)
{
    bool ok = false;
    const QString value = GetLocalConfig(itemId, &ok);
    // On failure the field is left untouched; the error names only the item, since the cause has
    // already gone to the log in GetLocalConfig.
    if (!ok) {
        error = QStringLiteral("读取配置项") + itemId + QStringLiteral("失败");
        return false;
    }
    field = value;
    return true;
}

bool TDM_Config::readInteger(const QString& itemId, int& field, QString& error, const QString& emptyValue)
{
    QString value;
    if (!readText(itemId, value, error))
        return false;
    // Only an exactly empty value takes emptyValue. Without one (loadItems' nullptr becomes an
    // empty string), an empty item is not an integer and fails. A value of spaces is not empty
    // here but trims to empty, so it fails too.
    if (value.isEmpty())
        value = emptyValue;
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (!ok) {
        error = notInteger(QStringLiteral("配置项") + itemId, value);
        return false;
    }
    field = number;
    return true;
}

bool TDM_Config::loadItems(QString& error)
{
    // Every reader shares error, and the || chains below stop at the first failing item, so the
    // fields read before it keep their new values and the rest stay unchanged.
    auto integer = [&](const char* id, int& field, const char* emptyValue = nullptr) {
        return readInteger(QString::fromLatin1(id), field, error, QString::fromLatin1(emptyValue));
    };
    // A value shorter than minLength (empty for 1) becomes the fallback.
    auto text = [&](const char* id, QString& field, const char* fallback = nullptr, int minLength = 1) {
        if (!readText(QString::fromLatin1(id), field, error))
            return false;
        // The length is checked untrimmed: S0027 read as YYN has 3 of its 5 characters and becomes
        // YYNNN, while a wrong letter at the right length is kept.
        if (fallback && field.size() < minLength)
            field = QString::fromLatin1(fallback);
        return true;
    };

    if (!integer("S0016", S0016) || !text("S0017", S0017) || !integer("S0018", S0018) || !integer("S0019", S0019) ||
        !integer("S0020", S0020) || !integer("S0023", S0023))
        return false;
    if (!integer("S0030", S0030, "500"))
        return false;
    // S0030 is 500 when empty and is raised to at least 200, so 150 becomes 200.
    if (S0030 <= 200)
        S0030 = 200;
    if (!integer("S0036", S0036, "2"))
        return false;
    // S0036 is 2 when it is empty, zero or negative.
    if (S0036 <= 0)
        S0036 = 2;
    if (!integer("S0024", S0024))
        return false;
    // S0024 outside 100 to 5000 is replaced by 200, not clamped, so 50 and 6000 both become 200.
    if (S0024 < 100 || S0024 > 5000)
        S0024 = 200;
    if (!text("S0002", S0002) || !text("S0003", S0003) || !integer("S0001", S0001) || !text("S0004", S0004) ||
        !text("S0005", S0005) || !text("S0021", S0021) || !text("S0022", S0022) || !text("S0011", S0011) ||
        !text("S0012", S0012) || !text("S0026", S0026, "200") || !text("S0027", S0027, "YYNNN", 5) ||
        !text("S0028", S0028, "NN", 2) || !text("S0029", S0029, "N") || !text("S0039", S0039, "N") ||
        !text("S0037", S0037, "N") || !text("S0038", S0038, "Y") || !text("S0040", S0040, "NN") ||
        !text("S0041", S0041, "YYY") || !text("S0043", S0043) || !text("S0044", S0044) || !text("S0042", S0042, "0") ||
        !text("C0008", C0008, "N") || !text("S0045", S0045) || !text("S0006", S0006) || !text("S0008", S0008) ||
        !text("S0007", S0007) || !text("S0009", S0009) || !text("S0010", S0010) || !text("S0013", S0013) ||
        !text("S0015", S0015) || !text("S0014", S0014) || !text("S0025", S0025) || !text("C0004", C0004) ||
        !text("C0005", C0005) || !text("S0049", S0049, "0") || !text("S0051", S0051) || !text("S0050", S0050))
        return false;

    // An empty S0050 clears the credentials, so a reload never keeps stale ones.
    QStringList parts = SplitDelimitedText(S0050);
    if (parts.isEmpty())
        parts = QStringList(5, QString());
    // More than five parts pass, with the extras ignored; fewer parts fail the load after every
    // other field has been read.
    if (parts.size() < 5) {
        error = QStringLiteral("配置项S0050应有5部分,实有") + QString::number(parts.size()) + QStringLiteral("部分");
        return false;
    }
    // Each credential is trimmed, including parts that were quoted.
    QueryUserId = parts[0].trimmed();
    QueryPassword = parts[1].trimmed();
    RequestUserCardId = parts[2].trimmed();
    RequestUserName = parts[3].trimmed();
    RequestUserDept = parts[4].trimmed();
    return true;
}

namespace {
enum class ItemKind
{
    Text,
    Integer,
    Switch, // Y/N flags read by position
    Date,   // digits in the given format
    List    // delimited parts, at least size of them (or empty)
};

struct ItemRule
{
    const char* id;
    ItemKind kind = ItemKind::Text;
    int size = 0;            // switch: its length; list: fewest parts
    bool emptyOk = true;     // empty takes the item's default
    const char* format = ""; // date
};

// The catalogue's items with what their readers accept; the others are free text.
const ItemRule ItemRules[] = {
    {"S0001", ItemKind::Integer, 0, false},
    {"S0016", ItemKind::Integer, 0, false},
    {"S0018", ItemKind::Integer, 0, false},
    {"S0019", ItemKind::Integer, 0, false},
    {"S0020", ItemKind::Integer, 0, false},
    {"S0023", ItemKind::Integer, 0, false},
    {"S0024", ItemKind::Integer, 0, false},
    {"S0030", ItemKind::Integer},
    {"S0036", ItemKind::Integer},
    {"C9999", ItemKind::Integer, 0, false},
    {"S0027", ItemKind::Switch, 5},
    {"S0028", ItemKind::Switch, 2},
    {"S0040", ItemKind::Switch, 2},
    {"S0041", ItemKind::Switch, 3},
    {"S0029", ItemKind::Switch, 1},
    {"S0037", ItemKind::Switch, 1},
    {"S0038", ItemKind::Switch, 1},
    {"S0039", ItemKind::Switch, 1},
    {"C0008", ItemKind::Switch, 1},
    {"C0001", ItemKind::Date, 0, true, "yyyyMMddHHmm"},
    {"C0009", ItemKind::Date, 0, true, "yyyyMMddHHmm"},
    {"C0003", ItemKind::Date, 0, true, "yyyyMMdd"},
    {"S0050", ItemKind::List, 5},
};

// Items accepted as free text with no rule; IsKnownItem checks this list together with ItemRules.
const char* const TextItems[] = {"00000", "S0002", "S0003", "S0004", "S0005", "S0006", "S0007", "S0008", "S0009",
                                 "S0010", "S0011", "S0012", "S0013", "S0014", "S0015", "S0017", "S0021", "S0022",
                                 "S0025", "S0026", "S0034", "S0042", "S0043", "S0044", "S0045", "S0046", "S0047",
                                 "S0048", "S0049", "S0051", "C0002", "C0004", "C0005", "C0006", "C0007", "C0013"};

const ItemRule* ruleOf(const QString& itemId)
{
    // An exact, case-sensitive match on the untrimmed id, unlike the trimming done by the readers.
    for (const ItemRule& rule : ItemRules) {
        if (itemId == QLatin1String(rule.id))
            return &rule;
    }
    return nullptr;
}
} // namespace

bool TDM_Config::IsKnownItem(const QString& itemId)
{
    return ruleOf(itemId) || std::any_of(std::begin(TextItems), std::end(TextItems),
                                         [&itemId](const char* id) { return itemId == QLatin1String(id); });
}

QString TDM_Config::CheckItemValue(const QString& itemId, const QString& value)
{
    // The checks run in order: control characters, then characters that cannot be encoded in GBK,
    // then the item's rule. The first failure returns its message, and an empty string means the
    // value is accepted.
    const QString named = QStringLiteral("配置项") + itemId + QStringLiteral("的值'") + value + QStringLiteral("'");
    if (TStrOper::HasControlChar(value))
        return QStringLiteral("配置项") + itemId + QStringLiteral("的值含有换行符等控制字符: ") +
               TStrOper::ShowControlChars(value);
    if (!Gbk::canEncode(value))
        return named + QStringLiteral("含有无法编码的字符");
    const ItemRule* rule = ruleOf(itemId);
    const QString text = value.trimmed();
    // Unknown ids, and blank values of items whose rule allows empty, pass here; an integer item
    // with emptyOk false and a blank value goes on to toInt and fails.
    if (!rule || (text.isEmpty() && rule->emptyOk))
        return {};
    switch (rule->kind) {
    case ItemKind::Integer: {
        bool ok = false;
        text.toInt(&ok);
        return ok ? QString() : notInteger(QStringLiteral("配置项") + itemId, value);
    }
    case ItemKind::Switch: {
        // Needs exact length and only upper-case Y or N: for S0028, NY passes while Y, yn or NYN
        // fail.
        const bool flags = text.size() == rule->size &&
                           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == 'Y' || c == 'N'; });
        return flags ? QString() : named + QStringLiteral("应为%1个Y或N组成的开关串").arg(rule->size);
    }
    case ItemKind::Date: {
        const QString format = QString::fromLatin1(rule->format);
        // The value must be all digits and exactly as long as the format before it is parsed, so
        // 12 digits for yyyyMMddHHmm; the parse then rejects impossible parts such as a month of
        // 13.
        const bool valid = text.size() == format.size() &&
                           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= '0' && c <= '9'; }) &&
                           QDateTime::fromString(text, format).isValid();
        return valid ? QString() : named + QStringLiteral("不是有效的时间(") + format + QStringLiteral(")");
    }
    case ItemKind::List: {
        // Parts are counted after trimming, with the same splitter loadItems uses, so S0050 needs
        // at least 5; an empty value never gets here, because List rules allow empty.
        const qsizetype parts = SplitDelimitedText(text).size();
        return parts >= rule->size ? QString()
                                   : named + QStringLiteral("应有%1部分,实有%2部分").arg(rule->size).arg(parts);
    }
    case ItemKind::Text:
        break;
    }
    return {};
}

bool TDM_Config::Func_GetLocalConfigInfo()
{
    QString error;
    // Cleared first so that a successful reload leaves no stale error.
    m_loadError.clear();
    if (!loadItems(error)) {
        m_loadError = error;
        TFileOper::WriteLog(QStringLiteral("获取本地配置信息失败,TDM_Config->Func_GetLocalConfigInfo中错误:") + error);
        return false;
    }
    const QString soundDir = TSysOper::GetAppPath() + QStringLiteral("AlarmSound/");
    // A missing sound file only triggers a warning; the load still succeeds.
    if (!QFileInfo(soundDir + C0004).isFile() || !QFileInfo(soundDir + C0005).isFile())
        TTrainPublic::ShowBox(PromptSink::Kind::Error, QStringLiteral("提示"),
                              QStringLiteral("请注意，未找到报警声音文件,报警时无法播放声音!"));
    return true;
}

bool TDM_Config::Func_GetSysConfigLastTime()
{
    const QString failed =
        QStringLiteral("获取系统配置项最后更新时间失败,TDM_Config->Func_GetSysConfigLastTime中错误:");
    // Item 00000 is always read with the hex cipher. On a missing row or any failure,
    // LastConfigTime keeps its previous value, and a missing row is not logged.
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT F_ItemValue FROM T_SysConfig WHERE F_ItemId = ?"),
                   {QStringLiteral("00000")})) {
        call.logFailure(failed);
        return false;
    }
    if (!call.next())
        return false;
    try {
        LastConfigTime = ZorvdesLib::DecryptTextHex(call.text(0).trimmed());
    } catch (const DesError& e) {
        TFileOper::WriteLog(failed + e.text());
        return false;
    }
    return true;
}

QStringList TDM_Config::Func_BindCodeToComBoBox(const QString& codeType)
{
    QStringList names;
    // Only rows marked F_ISSHOW = 'Y' are listed, by F_ORDERID descending and then F_CODE; a
    // failed query gives the same empty list as no rows, but is logged.
    SqlCall call;
    // NULLS FIRST: where the order has none, rows sort as on the server the lists came from.
    if (!call.exec(QStringLiteral("SELECT F_NAME FROM T_CODE WHERE F_CODETYPE = ? AND F_ISSHOW = 'Y' "
                                  "ORDER BY F_ORDERID DESC NULLS FIRST, F_CODE ASC"),
                   {codeType})) {
        call.logFailure(QStringLiteral("绑定代码文件失败,TDM_Config->Func_BindCodeToComBoBox错误:"));
        return {};
    }
    while (call.next())
        names << call.text(0).trimmed();
    return names;
}

QString TDM_Config::lookUp(const QString& sql, const QVariantList& values, const QString& failure, bool* failed)
{
    SqlCall call;
    if (!call.exec(sql, values)) {
        call.logFailure(failure);
        // *failed is only ever set to true here and never reset, so callers must start it at
        // false.
        if (failed)
            *failed = true;
        return {};
    }
    // Only the first row is used, trimmed; no row gives an empty string without setting failed.
    return call.next() ? call.text(0).trimmed() : QString();
}

QString TDM_Config::Func_GetCodeByName(const QString& codeType, const QString& name)
{
    return lookUp(QStringLiteral("SELECT F_CODE FROM T_CODE WHERE F_CODETYPE = ? AND F_NAME = ?"),
                  {codeType.trimmed(), name.trimmed()},
                  QStringLiteral("根据名称查找代码失败,TDM_Config->Func_GetCodeByName错误:"));
}

QString TDM_Config::Func_GetNameByCode(const QString& codeType, const QString& code)
{
    return lookUp(QStringLiteral("SELECT F_NAME FROM T_CODE WHERE F_CODETYPE = ? AND F_CODE = ?"),
                  {codeType.trimmed(), code.trimmed()},
                  QStringLiteral("根据代码转名称失败,TDM_Config->Func_GetNameByCode错误:"));
}

QString TDM_Config::Func_GetRegionIdByName(const QString& name)
{
    return lookUp(QStringLiteral("SELECT F_CODE FROM T_REGION WHERE F_NAME = ?"), {name.trimmed()},
                  QStringLiteral("根据地区名称获取地区代码失败,TDM_Config->Func_GetRegionIdByName错误:"));
}

QString TDM_Config::Func_GetRegionNameById(const QString& code, bool* failed)
{
    return lookUp(QStringLiteral("SELECT F_NAME FROM T_REGION WHERE F_CODE = ?"), {code.trimmed()},
                  QStringLiteral("根据地区代码获取地区名称,TDM_Config->Func_GetRegionNameById错误:"), failed);
}

QString TDM_Config::GetRegionNameEx(const QString& code, bool* failed)
{
    bool lookupFailed = false;
    // Tries the code itself, then its first four characters followed by 00, then its first two
    // followed by 0000: for 123456 that is 123456, 123400 and 120000. A failed query stops the
    // chain and is reported through failed.
    QString name = Func_GetRegionNameById(code, &lookupFailed);
    if (!lookupFailed && name.trimmed().isEmpty())
        name = Func_GetRegionNameById(code.left(4) + QStringLiteral("00"), &lookupFailed);
    if (!lookupFailed && name.trimmed().isEmpty())
        name = Func_GetRegionNameById(code.left(2) + QStringLiteral("0000"), &lookupFailed);
    if (failed)
        *failed = lookupFailed;
    return name;
}
