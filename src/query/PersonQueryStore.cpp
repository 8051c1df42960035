#include "PersonQueryStore.h"

#include "DateOper.h"
#include "DbSession.h"
#include "FileOper.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {
// The columns read, by position; the last two are the order key.
const QString DomesticColumns = QStringLiteral(
    "F_Name, F_Sex, F_BirthDay, F_CardType, F_CardNum, F_IsUpload, F_UploadTime, F_PersonId, F_RegTime, F_Nation");
const QString ForeignColumns = QStringLiteral(
    "F_SurName, F_EngName, F_CardType, F_CardNum, F_Nationality, F_IsUpload, F_UploadTime, F_PersonId, F_RegTime, ''");

QString viewOf(PersonKind kind)
{
    return kind == PersonKind::Domestic ? QStringLiteral("V_LPerson") : QStringLiteral("V_FPerson");
}

QStringList tablesOf(PersonKind kind)
{
    return kind == PersonKind::Domestic ? QStringList{QStringLiteral("T_LPerson"), QStringLiteral("T_Old_LPerson")}
                                        : QStringList{QStringLiteral("T_FPerson"), QStringLiteral("T_Old_FPerson")};
}

// Most values have no blanks at either end: those are kept as they are, without a copy.
inline QString trimmedText(QString&& text)
{
    const QStringView view(text);
    if (view.isEmpty() || (!view.front().isSpace() && !view.back().isSpace()))
        return std::move(text);
    return text.trimmed();
}

// Digits shown as a date, from a view of them (DateText, UploadTimeText).
template <typename View> QString dateText(View digits, bool withTime)
{
    const View trimmed = digits.trimmed();
    return trimmed.isEmpty() ? QString() : TDateOper::NumStrToDate(trimmed, withTime);
}

template <typename View> QString uploadTimeText(bool uploaded, View time)
{
    if (!uploaded)
        return QStringLiteral("        --");
    const View digits = time.trimmed();
    if (digits.size() != 12 && digits.size() != 14)
        return {};
    return TDateOper::NumStrToDate(digits, true);
}

// The column's bytes when they are plain ASCII, as stored digits are: then they are the
// characters of its text, and no text needs building to regroup them.
std::optional<QLatin1StringView> asciiOf(const SqlCall& call, int column)
{
    const QByteArrayView bytes = call.utf8(column);
    if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; }))
        return std::nullopt;
    return QLatin1StringView(bytes.data(), bytes.size());
}

// The column's digits shown by shown(view): over its bytes where they are plain ASCII (no text
// built), else over its text.
template <typename Shown> QString digitsText(const SqlCall& call, int column, Shown shown)
{
    if (const auto ascii = asciiOf(call, column))
        return shown(*ascii);
    const QString text = call.text(column);
    return shown(QStringView(text));
}

// The name of the column's code in a code list. A code of plain ASCII (as codes are) is looked
// up through a text over a copy of it on the stack: nothing is built for the look-up.
QString codeName(const QHash<QString, QString>& names, const SqlCall& call, int column)
{
    const auto code = asciiOf(call, column);
    std::array<QChar, 32> buffer;
    if (!code || code->size() > qsizetype(buffer.size()))
        return names.value(trimmedText(call.text(column)));
    const QLatin1StringView trimmed = code->trimmed();
    std::copy(trimmed.begin(), trimmed.end(), buffer.begin());
    return names.value(QString::fromRawData(buffer.data(), trimmed.size()));
}

QString failureText(PersonKind kind)
{
    return kind == PersonKind::Domestic
               ? QStringLiteral("查询国内人员列表失败,TFrm_PersonQuery->LGuestInfo中错误:")
               : QStringLiteral("查询国外人员信息列表失败,TFrm_PersonQuery->FPersonInfo中错误:");
}
} // namespace

QString PersonTexts::SexText(const QString& sex)
{
    const QStringView s = QStringView(sex).trimmed();
    if (s == u"1")
        return QStringLiteral("男");
    if (s == u"2")
        return QStringLiteral("女");
    return QStringLiteral("未说明");
}

bool PersonTexts::IsUploaded(const QString& isUpload)
{
    return QStringView(isUpload).trimmed() == u"1";
}

QString PersonTexts::UploadText(const QString& isUpload)
{
    return IsUploaded(isUpload) ? QStringLiteral("已上传") : QStringLiteral("未上传");
}

QString PersonTexts::UploadTimeText(const QString& isUpload, const QString& uploadTime)
{
    return uploadTimeText(IsUploaded(isUpload), QStringView(uploadTime));
}

QString PersonTexts::DateText(const QString& digits, bool withTime)
{
    return dateText(QStringView(digits), withTime);
}

TPersonQueryStore::TPersonQueryStore(PersonKind kind, TCodeNameCache& names, int pageSize,
                                     const QString& connectionName, qint64 countLimit)
    : m_kind(kind), m_names(names), m_pageSize(std::max(1, pageSize)), m_connection(connectionName),
      m_countLimit(std::max<qint64>(1, countLimit))
{
}

QStringList TPersonQueryStore::Headers(PersonKind kind)
{
    if (kind == PersonKind::Domestic)
        return {QStringLiteral("人员姓名"), QStringLiteral("性别"),     QStringLiteral("出生日期"),
                QStringLiteral("证件类型"), QStringLiteral("证件号码"), QStringLiteral("是否上传"),
                QStringLiteral("上传时间"), QStringLiteral("人员编号")};
    return {QStringLiteral("英 文 姓"), QStringLiteral("英 文 名"), QStringLiteral("证件类型"),
            QStringLiteral("证件号码"), QStringLiteral("国    籍"), QStringLiteral("是否上传"),
            QStringLiteral("上传时间"), QStringLiteral("人员编号")};
}

QStringList TPersonQueryStore::ExportHeaders(PersonKind kind)
{
    if (kind == PersonKind::Domestic)
        return {QStringLiteral("人员姓名"), QStringLiteral("性别"),     QStringLiteral("出生日期"),
                QStringLiteral("民族"),     QStringLiteral("证件类型"), QStringLiteral("证件号码"),
                QStringLiteral("是否上传"), QStringLiteral("上传时间")};
    return {QStringLiteral("英文姓"),   QStringLiteral("英文名"), QStringLiteral("证件类型"),
            QStringLiteral("证件号码"), QStringLiteral("国籍"),   QStringLiteral("是否上传"),
            QStringLiteral("上传时间")};
}

TPersonRow TPersonQueryStore::makeRow(const SqlCall& call, const QHash<QString, QString>& cardTypes,
                                      const QHash<QString, QString>& others, bool exported) const
{
    auto text = [&](int i) { return trimmedText(call.text(i)); };
    TPersonRow row;
    row.PersonId = text(7);
    row.RegTime = text(8);
    const QString isUpload = text(5);
    row.Cells.resize(8);
    QString* cell = row.Cells.data();
    if (m_kind == PersonKind::Domestic) {
        cell[0] = text(0);
        cell[1] = PersonTexts::SexText(text(1));
        cell[2] = digitsText(call, 2, [](auto digits) { return dateText(digits, false); });
        cell[3] = codeName(cardTypes, call, 3);
        cell[4] = text(4);
    } else {
        cell[0] = text(0);
        cell[1] = text(1);
        cell[2] = codeName(cardTypes, call, 2);
        cell[3] = text(3);
        cell[4] = codeName(others, call, 4);
    }
    cell[5] = PersonTexts::UploadText(isUpload);
    // A time not uploaded is not read.
    cell[6] = PersonTexts::IsUploaded(isUpload)
                  ? digitsText(call, 6, [](auto digits) { return uploadTimeText(true, digits); })
                  : uploadTimeText(false, QStringView());
    cell[7] = row.PersonId;
    if (exported)
        row.ExportCells = m_kind == PersonKind::Domestic
                              ? row.Cells.mid(0, 3) + QStringList{codeName(others, call, 9)} + row.Cells.mid(3, 4)
                              : row.Cells.mid(0, 7);
    return row;
}

QString TPersonQueryStore::PageSql(PersonKind kind, const TSqlConditions& where, Direction direction, bool afterKey,
                                   int limit)
{
    const bool down = direction == Direction::Down;
    const QString order = down ? QStringLiteral(" ORDER BY F_RegTime DESC, F_PersonId DESC")
                               : QStringLiteral(" ORDER BY F_RegTime, F_PersonId");
    const QString limitText = QStringLiteral(" LIMIT ") + QString::number(limit);
    auto select = [&](const QString& from, const QString& conditions) {
        QString sql = QStringLiteral("SELECT ") + (kind == PersonKind::Domestic ? DomesticColumns : ForeignColumns) +
                      QStringLiteral(" FROM ") + from + QStringLiteral(" WHERE 1=1") + conditions;
        if (afterKey)
            sql += down ? QStringLiteral(" AND (F_RegTime, F_PersonId) < (?, ?)")
                        : QStringLiteral(" AND (F_RegTime, F_PersonId) > (?, ?)");
        return sql + order + limitText;
    };
    if (!where.PerTable)
        return select(viewOf(kind), where.Text);
    // Each table's page on its own conditions, then the page of the two.
    QStringList arms;
    for (const QString& table : tablesOf(kind))
        arms << QStringLiteral("SELECT * FROM (") + select(table, where.textFor(table)) + u')';
    return arms.join(QStringLiteral(" UNION ALL ")) + order + limitText;
}

QVariantList TPersonQueryStore::PageValues(const TSqlConditions& where, const QVariantList& key)
{
    const QVariantList arm = where.Values + key;
    return where.PerTable ? arm + arm : arm;
}

QString TPersonQueryStore::CountSql(PersonKind kind, const TSqlConditions& where, qint64 limit)
{
    const QStringList tables = tablesOf(kind);
    if (where.Text.isEmpty())
        return QStringLiteral("SELECT COALESCE(SUM(F_Count), 0) FROM T_PersonCount WHERE F_TableName IN ('") +
               tables.join(QStringLiteral("', '")) + QStringLiteral("')");
    // Per table rather than through the view: each arm then runs on the table's own indexes,
    // and the scan stops at the first row past the limit. Where the full-text match alone finds
    // the rows, its table's rowids are counted: no registration row is read (a common text's
    // rows lie all over the table).
    QStringList arms;
    for (const QString& table : tables) {
        if (where.CountTable.isEmpty()) {
            arms << QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE 1=1") + where.textFor(table);
            continue;
        }
        const QString fts = PersonFilterSql::ForTable(where.CountTable, table);
        arms << QStringLiteral("SELECT 1 FROM ") + fts + QStringLiteral(" WHERE ") + fts + QStringLiteral(" MATCH ?");
    }
    return QStringLiteral("SELECT COUNT(*) FROM (") + arms.join(QStringLiteral(" UNION ALL ")) +
           QStringLiteral(" LIMIT ") + QString::number(limit + 1) + QStringLiteral(") matching");
}

QVariantList TPersonQueryStore::CountValues(const TSqlConditions& where)
{
    if (!where.CountTable.isEmpty())
        return {where.CountMatch, where.CountMatch};
    return where.Values + where.Values;
}

bool TPersonQueryStore::query(const QString& sql, const QVariantList& values, bool planEachRun, int columns,
                              QList<QStringList>& rows)
{
    rows.clear();
    // The session keeps the statement prepared per connection and reopens a lost connection.
    SqlCall call(m_connection);
    call.setPlanEachRun(planEachRun);
    if (!call.exec(sql, values))
        return fail(call.errorText());
    while (call.next()) {
        QStringList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << trimmedText(call.text(i));
        rows << std::move(row);
    }
    return true;
}

bool TPersonQueryStore::fetch(Direction direction, const Key* key, int limit, QList<TPersonRow>& rows, bool exported)
{
    rows.clear();
    const QString sql = PageSql(m_kind, m_pageWhere, direction, key != nullptr, limit);
    const QVariantList values =
        PageValues(m_pageWhere, key ? QVariantList{key->RegTime, key->PersonId} : QVariantList{});
    // The code lists first: none is read while the page's result is open.
    const bool domestic = m_kind == PersonKind::Domestic;
    const QHash<QString, QString> cardTypes = m_names.Names(domestic ? QStringLiteral("004") : QStringLiteral("005"));
    const QHash<QString, QString> others = !domestic  ? m_names.Names(QStringLiteral("003"))
                                           : exported ? m_names.Names(QStringLiteral("002"))
                                                      : QHash<QString, QString>();
    SqlCall call(m_connection);
    call.setPlanEachRun(m_pageWhere.PlanPerValue);
    if (!call.exec(sql, values))
        return fail(call.errorText());
    rows.reserve(limit);
    while (call.next())
        rows.append(makeRow(call, cardTypes, others, exported));
    if (direction == Direction::Up)
        std::reverse(rows.begin(), rows.end());
    return true;
}

bool TPersonQueryStore::fail(const QString& error)
{
    m_error = error;
    m_rows.clear();
    TFileOper::WriteLog(failureText(m_kind) + error);
    return false;
}

bool TPersonQueryStore::showPage(Direction direction, const Key* key, int limit, qint64 page, bool fromEnd)
{
    // Read into the list of the page shown before this one: its memory serves again.
    if (!fetch(direction, key, limit, m_spare))
        return false;
    // Nothing beyond the edge row (rows removed meanwhile, or a list whose count was bounded
    // ends here): the page shown stays.
    if (key && m_spare.isEmpty())
        return false;
    m_rows.swap(m_spare);
    m_spare.clear();
    m_page = page;
    m_fromEnd = fromEnd;
    m_error.clear();
    return true;
}

void TPersonQueryStore::SetFilter(const TPersonFilter& filter)
{
    m_filter = filter;
    m_where = PersonFilterSql::Build(m_kind, filter, PersonFilterSql::SessionIndex());
    m_pageWhere = m_where;
}

bool TPersonQueryStore::Open(const TPersonFilter& filter)
{
    SetFilter(filter);
    m_open = false;
    m_rows.clear();
    m_count = 0;
    m_bounded = false;
    m_pages = 0;
    m_page = 1;
    m_fromEnd = false;
    QList<QStringList> counted;
    if (!query(CountSql(m_kind, m_where, m_countLimit), CountValues(m_where), m_where.PlanPerValue, 1, counted))
        return false;
    if (counted.isEmpty())
        return fail(QStringLiteral("计数无结果"));
    m_count = counted.first().first().toLongLong();
    m_bounded = !m_where.Text.isEmpty() && m_count > m_countLimit;
    if (m_bounded)
        m_count = m_countLimit;
    // A text that many of the rows on file hold: walking them in time order meets a page of it
    // within pageSize × onFile / count rows, where the trigram list would be read whole and its
    // rows sorted for every page. A row walked costs about a fourteenth of one the list brings
    // (10 000 000 rows, 9 738 matching: 22 against 137 ms), so the walk wins from count² ≈ 2 × onFile.
    if (m_where.PerTable) {
        QList<QStringList> onFile;
        if (!query(CountSql(m_kind, {}, m_countLimit), {}, false, 1, onFile)) {
            m_count = 0;
            m_bounded = false;
            return false;
        }
        if (m_bounded || m_count * m_count > 2 * onFile.value(0).value(0).toLongLong())
            m_pageWhere = PersonFilterSql::Build(m_kind, m_filter, PersonFilterSql::ContainsIndex::None);
    }
    m_pages = (m_count + m_pageSize - 1) / m_pageSize;
    if (!showPage(Direction::Down, nullptr, m_pageSize, 1, false)) {
        m_count = 0;
        m_bounded = false;
        m_pages = 0;
        return false;
    }
    m_open = true;
    return true;
}

bool TPersonQueryStore::First()
{
    if (!m_open || (m_page == 1 && !m_fromEnd))
        return false;
    return showPage(Direction::Down, nullptr, m_pageSize, 1, false);
}

bool TPersonQueryStore::Previous()
{
    if (!m_open || m_rows.isEmpty() || (m_page <= 1 && !m_fromEnd))
        return false;
    const Key key{m_rows.first().RegTime, m_rows.first().PersonId};
    if (!m_fromEnd)
        return showPage(Direction::Up, &key, m_pageSize, m_page - 1, false);
    // Numbered from the end: one row more tells whether a page remains above; where none
    // does, the list starts again at page 1, a full page from the top.
    QList<TPersonRow> rows;
    if (!fetch(Direction::Up, &key, m_pageSize + 1, rows))
        return false;
    if (rows.size() <= m_pageSize)
        return showPage(Direction::Down, nullptr, m_pageSize, 1, false);
    rows.removeFirst();
    m_rows = rows;
    ++m_page;
    m_error.clear();
    return true;
}

bool TPersonQueryStore::Next()
{
    if (!m_open || m_rows.isEmpty())
        return false;
    if (m_fromEnd ? m_page <= 1 : m_bounded ? m_rows.size() < m_pageSize : m_page >= m_pages)
        return false;
    const Key key{m_rows.last().RegTime, m_rows.last().PersonId};
    return showPage(Direction::Down, &key, m_pageSize, m_fromEnd ? m_page - 1 : m_page + 1, m_fromEnd);
}

bool TPersonQueryStore::Last()
{
    if (!m_open || m_pages == 0)
        return false;
    if (m_bounded) {
        // The end of a list not counted to its end: a full page, numbered from there.
        if (m_fromEnd && m_page == 1)
            return false;
        return showPage(Direction::Up, nullptr, m_pageSize, 1, true);
    }
    if (m_page == m_pages)
        return false;
    // The last page holds what is left after the full pages above it.
    const int rows = int(m_count - (m_pages - 1) * m_pageSize);
    return showPage(Direction::Up, nullptr, rows, m_pages, false);
}

bool TPersonQueryStore::ForEachChunk(int chunkRows, const std::function<bool(const QList<TPersonRow>&)>& visit)
{
    QList<TPersonRow> rows;
    if (!fetch(Direction::Down, nullptr, chunkRows, rows, true))
        return false;
    while (!rows.isEmpty()) {
        if (!visit(rows))
            return true;
        if (rows.size() < chunkRows)
            return true;
        const Key key{rows.last().RegTime, rows.last().PersonId};
        if (!fetch(Direction::Down, &key, chunkRows, rows, true))
            return false;
    }
    return true;
}

QString TPersonQueryStore::Title(PersonKind kind)
{
    return kind == PersonKind::Domestic ? QStringLiteral("国内人员信息") : QStringLiteral("国外人员信息");
}
