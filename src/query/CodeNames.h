#pragma once

#include <QHash>
#include <QList>
#include <QString>

// Names of codes (T_CODE) and regions (T_REGION) read once per code list and kept, so that a
// page of rows costs no look-up per row. Runs on the calling thread's connection.
class TCodeNameCache
{
public:
    explicit TCodeNameCache(const QString& connectionName = QString());

    // Empty for an unknown code; a list that cannot be read is logged and retried next time.
    QString Name(const QString& codeType, const QString& code);
    // One code list by trimmed code, read first if need be (empty when it cannot be read): for
    // naming a page of rows with one look-up of the list, not one per row.
    QHash<QString, QString> Names(const QString& codeType);
    QString RegionName(const QString& code);
    // Forgets every list, so the next look-up reads it again.
    void Clear();

private:
    const QHash<QString, QString>* list(const QString& codeType);

    QString m_connection;
    QHash<QString, QHash<QString, QString>> m_codes;
    QHash<QString, QString> m_regions;
    bool m_regionsLoaded = false;
};

// One row a picker offers: the code travels with its name, because names need not be unique.
struct TCodeRow
{
    QString Code;
    QString Name;
    QString NamePY;

    // The narrowing rule: the text (upper-cased by the picker) is part of the code, the name
    // or the pinyin initials.
    bool Matches(const QString& text) const;
};

namespace CodeRows {
// Rows of one code list, higher F_OrderId first, then by code. False (logged) on failure.
bool LoadCodes(const QString& codeType, QList<TCodeRow>& rows);
// Every region by code.
bool LoadRegions(QList<TCodeRow>& rows);
} // namespace CodeRows
