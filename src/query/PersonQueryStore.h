#pragma once

#include "CodeNames.h"
#include "PersonFilter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class SqlCall;

// The texts shown for a registration, the same in the list and in the detail window.
namespace PersonTexts {
QString SexText(const QString& sex); // "男", "女", "未说明"
// "已上传" only for flag "1"; every other flag (also empty) is "未上传".
QString UploadText(const QString& isUpload);
bool IsUploaded(const QString& isUpload);
// Uploaded: the time as "yyyy-MM-dd hh:mm[:ss]"; not uploaded: eight blanks and "--".
QString UploadTimeText(const QString& isUpload, const QString& uploadTime);
// Digits as a date ("yyyy-MM-dd") or date and time; empty for empty digits.
QString DateText(const QString& digits, bool withTime);
} // namespace PersonTexts

// One listed registration: the grid's eight cells (the last one the hidden identifier) and
// its place in the order (registration time, identifier).
struct TPersonRow
{
    QString PersonId;
    QString RegTime;
    QStringList Cells;
    // The fields an export of every record writes, in order (ExportHeaders); filled for the
    // rows of ForEachChunk only.
    QStringList ExportCells;
};

// A person list read one page at a time: newest registration first, ordered by
// (F_RegTime, F_PersonId) so that every page is one indexed range after or before the
// neighbouring page's edge row (keyset), never an offset; the last page is the reversed
// query. Only the count and the rows of one page cross to the client.
//
// The count never grows with the registrations on file: without a filter it is the kept
// table sizes (T_PersonCount); with one, matching rows are counted up to the count limit and
// beyond it the list says "more than" the limit (CountBounded()). Such a list still pages
// forward from page 1 until a page comes short, and "最后页" is the reversed query: its pages
// are then numbered from the end (PagedFromEnd()).
class TPersonQueryStore
{
public:
    static constexpr int DefaultPageSize = 25;
    static constexpr qint64 DefaultCountLimit = 10000;

    TPersonQueryStore(PersonKind kind, TCodeNameCache& names, int pageSize = DefaultPageSize,
                      const QString& connectionName = QString(), qint64 countLimit = DefaultCountLimit);

    // Takes the filter's conditions without reading anything (for ForEachChunk).
    void SetFilter(const TPersonFilter& filter);
    // Counts and shows page 1. False: no rows, no pages, ErrorText() says why (logged).
    bool Open(const TPersonFilter& filter);
    bool First();
    bool Previous();
    bool Next();
    bool Last();

    PersonKind Kind() const { return m_kind; }
    int PageSize() const { return m_pageSize; }
    const QList<TPersonRow>& Rows() const { return m_rows; }
    // The rows matching; with CountBounded() the count limit, and more match.
    qint64 RecordCount() const { return m_count; }
    bool CountBounded() const { return m_bounded; }
    // The pages of RecordCount() rows (with CountBounded() at least as many).
    qint64 PageCount() const { return m_pages; }
    // Counted from page 1, or with PagedFromEnd() from the last page (1) up.
    qint64 CurrentPage() const { return m_page; }
    bool PagedFromEnd() const { return m_fromEnd; }
    qint64 CountLimit() const { return m_countLimit; }
    QString ErrorText() const { return m_error; }
    // The conditions the pages are read with: the filter's, or on SQLite for a text that many of
    // the rows on file hold those that walk the rows in time order instead of narrowing through
    // the trigram tables.
    const TSqlConditions& PageConditions() const { return m_pageWhere; }

    // Every row of the current filter from the top, chunk by chunk, while visit returns true.
    // False when a read failed (ErrorText()).
    bool ForEachChunk(int chunkRows, const std::function<bool(const QList<TPersonRow>&)>& visit);

    // The grid headers; the headers of an export of every record.
    static QStringList Headers(PersonKind kind);
    static QStringList ExportHeaders(PersonKind kind);
    // The title of an export: "国内人员信息" or "国外人员信息".
    static QString Title(PersonKind kind);

    enum class Direction
    {
        Down, // older rows after the key
        Up    // newer rows before the key
    };
    // The statements behind the pages, with "?" for the conditions' values and then, after a
    // key, its registration time and identifier.
    // Conditions written per table (TSqlConditions::PerTable) page each table and then the two.
    static QString PageSql(PersonKind kind, const TSqlConditions& where, Direction direction, bool afterKey, int limit);
    // The values of PageSql: the conditions' and the key's (registration time, identifier).
    static QVariantList PageValues(const TSqlConditions& where, const QVariantList& key);
    // Without conditions: the kept sizes of the kind's two tables. With conditions: the rows
    // matching in both tables, counted up to limit + 1 (with TSqlConditions::CountTable the
    // full-text tables' rows matching).
    static QString CountSql(PersonKind kind, const TSqlConditions& where, qint64 limit);
    static QVariantList CountValues(const TSqlConditions& where);

private:
    struct Key
    {
        QString RegTime;
        QString PersonId;
    };

    // Rows of a statement as trimmed texts; false (logged, rows cleared) on failure.
    bool query(const QString& sql, const QVariantList& values, bool planEachRun, int columns, QList<QStringList>& rows);
    bool fetch(Direction direction, const Key* key, int limit, QList<TPersonRow>& rows, bool exported = false);
    // Shows the rows read unless there are none (and the list has some): false then.
    bool showPage(Direction direction, const Key* key, int limit, qint64 page, bool fromEnd);
    bool fail(const QString& error);
    // The row of the call's current values; codes named from the kind's card types and its
    // nationalities (foreign) or, for an export, nations (domestic).
    TPersonRow makeRow(const SqlCall& call, const QHash<QString, QString>& cardTypes,
                       const QHash<QString, QString>& others, bool exported) const;

    PersonKind m_kind;
    TCodeNameCache& m_names;
    int m_pageSize;
    QString m_connection;
    qint64 m_countLimit;
    TPersonFilter m_filter;
    TSqlConditions m_where;
    TSqlConditions m_pageWhere;
    bool m_open = false;
    QList<TPersonRow> m_rows;
    // Empty between pages; keeps its capacity for the next page read.
    QList<TPersonRow> m_spare;
    qint64 m_count = 0;
    bool m_bounded = false;
    qint64 m_pages = 0;
    qint64 m_page = 1;
    bool m_fromEnd = false;
    QString m_error;
};
