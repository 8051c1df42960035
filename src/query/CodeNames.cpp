/*
 * Turns codes into names with per-type caches, and loads the rows that pickers offer. Each code
 * type's list is queried on its first look-up and then served from m_codes. A failed query caches
 * nothing, so the next look-up tries again. Regions are loaded once into their own table. Codes,
 * names and types are trimmed on both the stored and the looked-up side.
 */
#include "CodeNames.h"

#include "DbSession.h"

namespace {
// Clears rows first, so a failed query hands back an empty list. It uses SqlCall's default
// connection, not a cache's connection name.
bool loadRows(const QString& sql, const QVariantList& values, const QString& failure, QList<TCodeRow>& rows)
{
    rows.clear();
    SqlCall call;
    if (!call.exec(sql, values)) {
        call.logFailure(failure);
        return false;
    }
    while (call.next())
        rows.append({call.text(0).trimmed(), call.text(1).trimmed(), call.text(2).trimmed()});
    return true;
}
} // namespace

TCodeNameCache::TCodeNameCache(const QString& connectionName) : m_connection(connectionName) {}

const QHash<QString, QString>* TCodeNameCache::list(const QString& codeType)
{
    auto found = m_codes.constFind(codeType);
    if (found != m_codes.constEnd())
        return &found.value();
    SqlCall call(m_connection);
    if (!call.exec(QStringLiteral("SELECT F_CODE, F_NAME FROM T_CODE WHERE F_CODETYPE = ?"), {codeType})) {
        call.logFailure(QStringLiteral("根据代码转名称失败,TCodeNameCache->Name错误:"));
        // Returning before the insert keeps the type uncached, so the next call queries it again.
        return nullptr;
    }
    QHash<QString, QString> names;
    while (call.next())
        names.insert(call.text(0).trimmed(), call.text(1).trimmed());
    // An empty result is cached as well, so a type with no rows is not queried again.
    return &m_codes.insert(codeType, names).value();
}

QString TCodeNameCache::Name(const QString& codeType, const QString& code)
{
    const auto* names = list(codeType.trimmed());
    return names ? names->value(code.trimmed()) : QString();
}

QHash<QString, QString> TCodeNameCache::Names(const QString& codeType)
{
    const auto* names = list(codeType.trimmed());
    return names ? *names : QHash<QString, QString>();
}

QString TCodeNameCache::RegionName(const QString& code)
{
    // The flag, not an empty m_regions, marks the load, so an empty T_REGION is read only once.
    if (!m_regionsLoaded) {
        SqlCall call(m_connection);
        if (!call.exec(QStringLiteral("SELECT F_CODE, F_NAME FROM T_REGION"), QVariantList{})) {
            call.logFailure(QStringLiteral("根据地区代码获取地区名称,TCodeNameCache->RegionName错误:"));
            // The flag stays false, so the next call reads the table again.
            return {};
        }
        while (call.next())
            m_regions.insert(call.text(0).trimmed(), call.text(1).trimmed());
        m_regionsLoaded = true;
    }
    return m_regions.value(code.trimmed());
}

void TCodeNameCache::Clear()
{
    m_codes.clear();
    m_regions.clear();
    m_regionsLoaded = false;
}

bool TCodeRow::Matches(const QString& text) const
{
    // Plain substring tests: an empty text matches every row, since QString::contains of an empty
    // string is true.
    return Code.contains(text) || Name.contains(text) || NamePY.contains(text);
}

bool CodeRows::LoadCodes(const QString& codeType, QList<TCodeRow>& rows)
{
    return loadRows(QStringLiteral("SELECT F_CODE, F_NAME, F_NAME_PY FROM T_CODE WHERE F_CODETYPE = ? "
                                   "ORDER BY F_ORDERID DESC, F_CODE"),
                    {codeType.trimmed()},
                    QStringLiteral("根据类型查询代码信息时出错,TFrm_CodeFilter->QueryCodeInfo中错误:"), rows);
}

bool CodeRows::LoadRegions(QList<TCodeRow>& rows)
{
    return loadRows(QStringLiteral("SELECT F_CODE, F_NAME, F_NAME_PY FROM T_REGION ORDER BY F_CODE"), {},
                    QStringLiteral("查询地区代码信息时出错,TFrm_RegionFilter->QueryCodeInfo中错误:"), rows);
}
