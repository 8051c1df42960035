/*
 * Loads the code tables and the region rows into hashes and answers lookups both ways, code to
 * name and name to code. Load must succeed before any lookup finds anything. Each lookup trims its
 * key and returns an empty string when nothing matches.
 */
#include "ManualCodes.h"

#include "CodeNames.h"

bool TManualCodes::Load()
{
    for (const QString& type : CodeTypes) {
        QList<TCodeRow> rows;
        // A failure returns at once, leaving the types already loaded in place.
        if (!CodeRows::LoadCodes(type, rows))
            return false;
        // operator[] creates the per-type hashes even when a type has no rows.
        QHash<QString, QString>& names = m_names[type];
        QHash<QString, QString>& codes = m_codes[type];
        for (const TCodeRow& row : std::as_const(rows)) {
            names.insert(row.Code.trimmed(), row.Name.trimmed());
            // For duplicate names the first code is kept; for a duplicate code insert overwrites,
            // so the last name wins.
            if (!codes.contains(row.Name.trimmed()))
                codes.insert(row.Name.trimmed(), row.Code.trimmed());
        }
    }
    QList<TCodeRow> regions;
    if (!CodeRows::LoadRegions(regions))
        return false;
    for (const TCodeRow& row : std::as_const(regions)) {
        m_regionNames.insert(row.Code.trimmed(), row.Name.trimmed());
        if (!m_regionCodes.contains(row.Name.trimmed()))
            m_regionCodes.insert(row.Name.trimmed(), row.Code.trimmed());
    }
    return true;
}

QString TManualCodes::Name(const QString& codeType, const QString& code) const
{
    return m_names.value(codeType).value(code.trimmed());
}

QString TManualCodes::Code(const QString& codeType, const QString& name) const
{
    return m_codes.value(codeType).value(name.trimmed());
}

QString TManualCodes::RegionName(const QString& code) const
{
    return m_regionNames.value(code.trimmed());
}

QString TManualCodes::RegionCodeEx(const QString& code) const
{
    const QString c = code.trimmed();
    // Falls back through coarser levels: "123456" is tried, then "123400", then "120000"; the
    // first level that has a name is returned.
    for (const QString& level : {c, c.left(4) + QStringLiteral("00"), c.left(2) + QStringLiteral("0000")}) {
        if (!RegionName(level).isEmpty())
            return level;
    }
    return {};
}

QString TManualCodes::RegionNameEx(const QString& code) const
{
    return RegionName(RegionCodeEx(code));
}

QString TManualCodes::RegionCode(const QString& name) const
{
    return m_regionCodes.value(name.trimmed());
}
