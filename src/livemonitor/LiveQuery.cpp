/*
 * Polls the database for the live monitor and packs each result into a TLiveSnapshot. Tick first
 * reads the light change check, which gives today's count and a marker. It re-sums earlier days
 * only when the day key changes or after an outage, and rereads the row list only when the choice,
 * the marker or its validity changed. Photos and the nation name are fetched only when the first
 * row's person differs. reportDown logs once per outage and invalidates the cached total and
 * marker, so the next successful tick rebuilds everything; TLiveQueryWorker runs Tick from a
 * single-shot timer restarted after each tick, so ticks never overlap.
 */
#include "LiveQuery.h"

#include "Clock.h"
#include "DateOper.h"
#include "DbSession.h"
#include "FileOper.h"

#include <QTimer>

namespace {
const QString QueryFailed = QStringLiteral("实进查询进站人员信息失败,QueryPersonInfo错误原因:");
} // namespace

// Maps the stored codes "1" and "2" to labels; any other value, empty included, gives the unknown
// label.
QString TLiveRow::TempSex() const
{
    if (Sex == QLatin1String("1"))
        return QStringLiteral("男");
    if (Sex == QLatin1String("2"))
        return QStringLiteral("女");
    return QStringLiteral("未知");
}

QString TLiveRow::TempCollectType() const
{
    if (CollectType == QLatin1String("0"))
        return QStringLiteral("读卡器采集");
    if (CollectType == QLatin1String("1"))
        return QStringLiteral("手动采集");
    // Code "2" names the client: ClientId "7" gives "7" followed by the terminal suffix.
    if (CollectType == QLatin1String("2"))
        return ClientId + QStringLiteral("号终端采集");
    return QStringLiteral("未知");
}

QString TLiveRow::TempRegTime() const
{
    // left(14) on a shorter OrderId passes the whole id, so the conversion can receive fewer than
    // 14 characters.
    return TDateOper::NumStrToDate(OrderId.left(14), true);
}

// An empty name resolves to the session's current connection at construction; m_change is built
// from the resolved m_connection, which works because the header declares m_connection before
// m_change.
TLiveQuery::TLiveQuery(const QString& connectionName)
    : m_connection(connectionName.isEmpty() ? DbSession::currentName() : connectionName), m_change(m_connection)
{
}

void TLiveQuery::SetChoice(const TLiveChoice& choice)
{
    // An equal choice leaves m_choiceChanged untouched, so repeating the same choice causes no
    // reread of the rows.
    if (choice == m_choice)
        return;
    m_choice = choice;
    m_choiceChanged = true;
}

TLiveSnapshot TLiveQuery::Tick(const QDate& today)
{
    TLiveSnapshot snapshot;
    // The yyyyMMdd key serves both today's count and, in readPastTotal, the exclusion of today
    // from the earlier-days sum.
    const QString day = today.toString(QStringLiteral("yyyyMMdd"));
    QString dayCount;
    QString marker;
    QString error;
    // Short-circuit order: readPastTotal runs only after readChange succeeded, and only when the
    // day key moved on or reportDown cleared m_pastValid.
    if (!readChange(day, dayCount, marker, error) ||
        ((day != m_pastDay || !m_pastValid) && !readPastTotal(day, error))) {
        reportDown(error);
        snapshot.Status = TLiveSnapshot::State::DbDown;
        snapshot.ErrorText = error;
        // The previous rows go back so the window keeps its last content; the counts stay at their
        // defaults, which ShowSnapshot does not use for DbDown.
        snapshot.Rows = m_rows;
        return snapshot;
    }
    // Pairs with reportDown's single failure line: one log line when the outage ends.
    if (m_down) {
        m_down = false;
        TFileOper::WriteLog(QStringLiteral("数据库连接已恢复,继续实时查询"));
    }
    snapshot.DayCount = dayCount.isEmpty() ? QStringLiteral("0") : dayCount;
    // Example: earlier days sum to 1200 and dayCount is "35", giving "1235"; an empty dayCount
    // converts to 0.
    snapshot.TotalCount = QString::number(m_pastTotal + dayCount.toLongLong());

    // Clearing the cache and m_markerValid forces a full reread once terminals are chosen again;
    // m_emptyLogged keeps the log to one line per empty spell.
    if (m_choice.IsEmpty()) {
        if (!m_emptyLogged)
            TFileOper::WriteLog(QStringLiteral("获取实时进站人员查询语句为空,不能查询信息"));
        m_emptyLogged = true;
        m_rows.clear();
        m_newestId.clear();
        m_markerValid = false;
        snapshot.Status = TLiveSnapshot::State::EmptyChoice;
        return snapshot;
    }
    m_emptyLogged = false;

    // A fresh choice, an invalidated marker or a marker that moved are the only cases that reread
    // rows; otherwise the cached result is repeated.
    if (m_choiceChanged || !m_markerValid || marker != m_marker) {
        QList<TLiveRow> rows;
        // On failure nothing cached is touched and m_choiceChanged stays set, so the next
        // successful tick retries the read.
        if (!readRows(rows, error)) {
            reportDown(error);
            snapshot.Status = TLiveSnapshot::State::DbDown;
            snapshot.ErrorText = error;
            snapshot.Rows = m_rows;
            return snapshot;
        }
        m_rows = rows;
        m_marker = marker;
        m_markerValid = true;
        m_choiceChanged = false;
        // The first row counts as the newest, so the order BuildQuery gives decides which person
        // is shown on the card.
        const QString newest = rows.isEmpty() ? QString() : rows.first().PersonId;
        if (!rows.isEmpty() && newest != m_newestId) {
            QByteArray card;
            QByteArray scene;
            // A failed photo read is only logged: both photos become empty, and the id is still
            // recorded below, so the photos are not asked for again until another person becomes
            // newest.
            if (!readPhotos(newest, card, scene, error))
                TFileOper::WriteLog(QStringLiteral("获取编号为:") + newest +
                                    QStringLiteral(" 的人员照片时失败,TDM->Func_GetPersonPhoto中错误:") + error);
            m_cardPhoto = card;
            m_scenePhoto = scene;
            m_nationName = rows.first().Nation.isEmpty() ? QString() : nationName(rows.first().Nation);
            snapshot.NewestChanged = true;
        }
        // An empty list stores an empty id, so the first row that appears later counts as new.
        m_newestId = newest;
    }
    // When nothing changed, the cached rows and photos are sent again with NewestChanged false.
    snapshot.Rows = m_rows;
    snapshot.NationName = m_nationName;
    snapshot.CardPhoto = m_cardPhoto;
    snapshot.ScenePhoto = m_scenePhoto;
    return snapshot;
}

bool TLiveQuery::readChange(const QString& day, QString& dayCount, QString& marker, QString& error)
{
    return m_change.Read(day, dayCount, marker, error);
}

bool TLiveQuery::readPastTotal(const QString& day, QString& error)
{
    // The days before today change no more: summed once a day, then today's count is added.
    SqlCall call(m_connection);
    // Today's rows are left out because today's count comes from the change check on every tick;
    // with no result row the sum is taken as 0.
    if (!call.exec(QStringLiteral("SELECT SUM(F_CollectNum) FROM T_PersonStat WHERE F_CollectDate<>?"), {day})) {
        error = QStringLiteral("统计人员信息时失败,StatPersonInfo中错误:") + call.errorText();
        return false;
    }
    m_pastTotal = call.next() ? call.text(0).toLongLong() : 0;
    m_pastDay = day;
    m_pastValid = true;
    return true;
}

bool TLiveQuery::readRows(QList<TLiveRow>& rows, QString& error)
{
    const TLiveStatement statement = TLiveChoiceOper::BuildQuery(m_choice);
    SqlCall call(m_connection);
    if (!call.exec(statement.Sql, statement.Values)) {
        error = call.errorText();
        return false;
    }
    // Column positions 0 to 10 must match the select list that BuildQuery produces.
    while (call.next()) {
        TLiveRow row;
        row.PersonId = call.text(0);
        row.Name = call.text(1);
        row.Sex = call.text(2);
        row.BirthDay = call.text(3);
        row.Nation = call.text(4);
        row.CardNum = call.text(5);
        row.Address = call.text(6);
        row.RegTime = call.text(7);
        row.CollectType = call.text(8);
        row.ClientId = call.text(9);
        row.OrderId = call.text(10);
        rows.append(row);
    }
    return true;
}

bool TLiveQuery::readPhotos(const QString& personId, QByteArray& card, QByteArray& scene, QString& error)
{
    SqlCall call(m_connection);
    if (!call.exec(QStringLiteral("SELECT F_FLAG,F_Photo FROM T_PersonPhoto WHERE F_PersonId=? AND F_PersonType='L' "
                                  "AND F_FLAG IN ('0','1')"),
                   {personId})) {
        error = call.errorText();
        return false;
    }
    while (call.next())
        (call.text(0) == QLatin1String("0") ? card : scene) = call.value(1).toByteArray();
    return true;
}

QString TLiveQuery::nationName(const QString& code)
{
    // Names are cached even when empty, so an unknown code costs only one query; a failed query is
    // not cached and is retried on the next call.
    const auto found = m_nations.constFind(code);
    if (found != m_nations.constEnd())
        return *found;
    SqlCall call(m_connection);
    if (!call.exec(QStringLiteral("SELECT F_NAME FROM T_CODE WHERE F_CODETYPE=? AND F_CODE=?"),
                   {QStringLiteral("002"), code})) {
        call.logFailure(QStringLiteral("根据代码转名称失败,TDM_Main->Func_GetNameByCode错误:"));
        return {};
    }
    const QString name = call.next() ? call.text(0) : QString();
    m_nations.insert(code, name);
    return name;
}

void TLiveQuery::reportDown(const QString& error)
{
    // Once per outage, not every second.
    if (!m_down)
        TFileOper::WriteLog(QueryFailed + error);
    m_down = true;
    // Both flags are cleared so that the first tick after recovery re-sums earlier days and
    // rereads the rows.
    m_pastValid = false;
    m_markerValid = false;
}

TLiveQueryWorker::TLiveQueryWorker(int intervalMs) : m_interval(intervalMs)
{
    // Registration lets snapshots and choices travel through queued signals and invokeMethod
    // between threads.
    qRegisterMetaType<TLiveSnapshot>();
    qRegisterMetaType<TLiveChoice>();
}

TLiveQueryWorker::~TLiveQueryWorker() = default;

void TLiveQueryWorker::Start()
{
    // The connection is made inside Start, so it is created on the worker's thread, where every
    // query runs.
    m_connection = std::make_unique<DbThreadConnection>(ConnectionName);
    if (!m_connection->isOpen()) {
        TFileOper::WriteLog(QStringLiteral("数据库连接失败,DM->GetConnectionDB中错误:") + m_connection->errorText());
        emit Connected(false, m_connection->errorText());
        return;
    }
    m_query = std::make_unique<TLiveQuery>(ConnectionName);
    // Applies a choice handed over before Start, when no query existed yet.
    m_query->SetChoice(m_pendingChoice);
    m_timer = new QTimer(this);
    // Single-shot and restarted at the end of tick: the interval runs from the end of one tick to
    // the start of the next.
    m_timer->setSingleShot(true);
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, &TLiveQueryWorker::tick);
    emit Connected(true, QString());
    tick();
}

void TLiveQueryWorker::Stop()
{
    if (m_timer)
        m_timer->stop();
    // The query is destroyed before the connection it uses by name.
    m_query.reset();
    m_connection.reset();
}

void TLiveQueryWorker::SetChoice(const TLiveChoice& choice)
{
    m_pendingChoice = choice;
    if (!m_query)
        return;
    m_query->SetChoice(choice);
    // A new choice shows at once rather than at the next second.
    if (m_timer && m_timer->isActive()) {
        m_timer->stop();
        tick();
    }
}

void TLiveQueryWorker::tick()
{
    if (!m_query)
        return;
    emit Ticked(m_query->Tick(Clock::now().date()));
    // Restarted only after the snapshot is emitted, which keeps the one-tick-at-a-time rhythm.
    m_timer->start();
}
