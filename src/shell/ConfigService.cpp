/*
 * Sends the configuration service's three operations through one TSoapClient and turns each answer
 * into typed records. Each operation sends a single text parameter. ReadConfigResult or
 * ReadCodeResult then reads the answer element: F_OPERRESULT first, then the list. readList builds
 * each entry field by field from a static table of element names and member pointers, through
 * readRecord and readText. A missing required element, a nested element where text belongs, or a
 * foreign entry in a list stops the read, puts the reason into error, and leaves the result filled
 * only up to that point.
 */
#include "ConfigService.h"

#include <span>

namespace {
// One element of a record: the element's name, the QString member it fills, and whether its
// absence fails the whole read.
template <typename T> struct Field
{
    const char* name;
    QString T::*member;
    bool required;
};

// Read in this order, which is the struct's order. Only F_ITEMID and F_ITEMVALUE are required, so
// one item lacking either fails the whole answer.
const Field<SysConfigInfo> ConfigFields[] = {
    {"F_ID", &SysConfigInfo::F_ID, false},
    {"F_ITEMID", &SysConfigInfo::F_ITEMID, true},
    {"F_ITEMVALUE", &SysConfigInfo::F_ITEMVALUE, true},
    {"F_ITEMMEMO", &SysConfigInfo::F_ITEMMEMO, false},
    {"F_ITEMTYPE", &SysConfigInfo::F_ITEMTYPE, false},
    {"F_OPERTIME", &SysConfigInfo::F_OPERTIME, false},
    {"F_ADDTIME", &SysConfigInfo::F_ADDTIME, false},
    {"F_FILTER", &SysConfigInfo::F_FILTER, false},
};

// Only F_CODETYPE and F_CODE are required; the other fields of a code entry may be absent or nil.
const Field<TCodeInfo> CodeFields[] = {
    {"F_ID", &TCodeInfo::F_ID, false},
    {"F_CODETYPE", &TCodeInfo::F_CODETYPE, true},
    {"F_CODE", &TCodeInfo::F_CODE, true},
    {"F_NAME", &TCodeInfo::F_NAME, false},
    {"F_NAME_PY", &TCodeInfo::F_NAME_PY, false},
    {"F_ORDERID", &TCodeInfo::F_ORDERID, false},
    {"F_NOTE", &TCodeInfo::F_NOTE, false},
    {"F_OPERTIME", &TCodeInfo::F_OPERTIME, false},
    {"F_MODIFY_STAMP", &TCodeInfo::F_MODIFY_STAMP, false},
    {"F_ISVALID", &TCodeInfo::F_ISVALID, false},
};

// Text of a string element; absent or nil is empty unless the element is required.
bool readText(const TSoapElement& parent, const QString& name, bool required, QString& value, QString& error)
{
    // Cleared first so that an absent optional element leaves an empty string rather than a value
    // from an earlier record.
    value.clear();
    const TSoapElement* element = parent.child(name);
    if (!element || element->nil) {
        if (!required)
            return true;
        error = QStringLiteral("应答中缺少元素") + parent.name + QLatin1Char('/') + name;
        return false;
    }
    // An element with child elements holds a structure, not a string, even if it also has text.
    if (!element->children.isEmpty()) {
        error = QStringLiteral("应答中元素") + parent.name + QLatin1Char('/') + name + QStringLiteral("不是字符串");
        return false;
    }
    value = element->text;
    return true;
}

// Stops at the first field that fails; the fields read before it stay written into record.
template <typename T>
bool readRecord(const TSoapElement& element, std::span<const Field<T>> fields, T& record, QString& error)
{
    for (const Field<T>& field : fields)
        if (!readText(element, QString::fromLatin1(field.name), field.required, record.*field.member, error))
            return false;
    return true;
}

// An absent or nil list is an empty one; every entry must be an element of the item type.
template <typename T>
bool readList(const TSoapElement& parent, const QString& listName, const QString& itemName,
              std::span<const Field<T>> fields, QList<T>& list, QString& error)
{
    // Cleared so that nothing from an earlier answer survives; on a failure the list keeps the
    // entries appended before the bad one.
    list.clear();
    const TSoapElement* element = parent.child(listName);
    if (!element || element->nil)
        return true;
    // Non-blank text beside the entries means the element was sent as a string, not as a list.
    if (!element->text.trimmed().isEmpty()) {
        error = QStringLiteral("应答中元素") + listName + QStringLiteral("不是") + itemName + QStringLiteral("的列表");
        return false;
    }
    for (const TSoapElement& entry : element->children) {
        // For example, a nil SysConfigInfo entry inside F_CONFIGLIST fails the whole answer, and
        // the message names the entry.
        if (entry.name != itemName || entry.nil) {
            error = QStringLiteral("应答中元素") + listName + QStringLiteral("含有非") + itemName +
                    QStringLiteral("的内容:") + entry.name;
            return false;
        }
        T record;
        if (!readRecord(entry, fields, record, error))
            return false;
        list.append(record);
    }
    return true;
}
} // namespace

ZORV_ConfigServiceSoap::ZORV_ConfigServiceSoap(const QUrl& url) : m_client(Namespace)
{
    // The client keeps the address for every later call.
    m_client.setUrl(url);
}

void ZORV_ConfigServiceSoap::setHeader(const ConfigServiceHeader& header)
{
    // The header's children go in the struct's order: customer, company, dog id, then company
    // type.
    m_client.setHeader({
        TSoapElement::Text(QStringLiteral("F_CUSTOMERID"), header.F_CUSTOMERID),
        TSoapElement::Text(QStringLiteral("F_COMPANYID"), header.F_COMPANYID),
        TSoapElement::Text(QStringLiteral("F_SOFTDOGID"), header.F_SOFTDOGID),
        TSoapElement::Text(QStringLiteral("F_COMPANYTYPE"), header.F_COMPANYTYPE),
    });
}

bool ZORV_ConfigServiceSoap::ReadConfigResult(const TSoapElement& element, ConfigResultInfo& result, QString& error)
{
    // Reset first so that a failed read never hands back an older list.
    result = ConfigResultInfo();
    if (element.nil) {
        error = QStringLiteral("应答中的结果为空");
        return false;
    }
    // The && short-circuits: the list is read only after F_OPERRESULT is present, and error holds
    // the reason from whichever read failed.
    return readText(element, QStringLiteral("F_OPERRESULT"), true, result.F_OPERRESULT, error) &&
           readList(element, QStringLiteral("F_CONFIGLIST"), QStringLiteral("SysConfigInfo"),
                    std::span<const Field<SysConfigInfo>>(ConfigFields), result.F_CONFIGLIST, error);
}

bool ZORV_ConfigServiceSoap::ReadCodeResult(const TSoapElement& element, CodeResultInfo& result, QString& error)
{
    result = CodeResultInfo();
    if (element.nil) {
        error = QStringLiteral("应答中的结果为空");
        return false;
    }
    // F_LASTTIME is optional; an answer without it reads as an empty string.
    return readText(element, QStringLiteral("F_OPERRESULT"), true, result.F_OPERRESULT, error) &&
           readText(element, QStringLiteral("F_LASTTIME"), false, result.F_LASTTIME, error) &&
           readList(element, QStringLiteral("F_CODELIST"), QStringLiteral("TCodeInfo"),
                    std::span<const Field<TCodeInfo>>(CodeFields), result.F_CODELIST, error);
}

bool ZORV_ConfigServiceSoap::Func_GetSysConfigInfo(const QString& aLastTime, ConfigResultInfo& result,
                                                   QString& error) const
{
    TSoapElement answer;
    // The answer is read only when the call itself succeeded; otherwise error holds the call's
    // reason.
    return m_client.call(QStringLiteral("Func_GetSysConfigInfo"),
                         {TSoapElement::Text(QStringLiteral("aLastTime"), aLastTime)}, answer, error) &&
           ReadConfigResult(answer, result, error);
}

// Shared by the code and region operations, which differ only in the operation's name.
bool ZORV_ConfigServiceSoap::callCodes(const QString& operation, const QString& aModifyStamp, CodeResultInfo& result,
                                       QString& error) const
{
    TSoapElement answer;
    return m_client.call(operation, {TSoapElement::Text(QStringLiteral("aModifyStamp"), aModifyStamp)}, answer,
                         error) &&
           ReadCodeResult(answer, result, error);
}

bool ZORV_ConfigServiceSoap::Func_GetUpdateCodeInfo(const QString& aModifyStamp, CodeResultInfo& result,
                                                    QString& error) const
{
    return callCodes(QStringLiteral("Func_GetUpdateCodeInfo"), aModifyStamp, result, error);
}

bool ZORV_ConfigServiceSoap::Func_GetUpdateRegionInfo(const QString& aModifyStamp, CodeResultInfo& result,
                                                      QString& error) const
{
    return callCodes(QStringLiteral("Func_GetUpdateRegionInfo"), aModifyStamp, result, error);
}
