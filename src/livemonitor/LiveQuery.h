#pragma once

#include "LiveChangeCheck.h"
#include "LiveChoice.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;
class DbThreadConnection;

// One registration of the list, as V_LPERSON gives it.
struct TLiveRow
{
    QString PersonId;
    QString Name;
    QString Sex;
    QString BirthDay;
    QString Nation;
    QString CardNum;
    QString Address;
    QString RegTime;
    QString CollectType;
    QString ClientId;
    QString OrderId;

    bool operator==(const TLiveRow&) const = default;

    // The list's calculated columns.
    QString TempSex() const;         // "男", "女", "未知"
    QString TempCollectType() const; // "读卡器采集", "手动采集", client + "号终端采集", "未知"
    QString TempRegTime() const;     // first 14 digits of F_ORDERID as "yyyy-MM-dd hh:mm:ss"
};

// What one tick found.
struct TLiveSnapshot
{
    enum class State
    {
        Ok,
        EmptyChoice, // nothing ticked: the list is empty
        DbDown,      // the database cannot be reached; the last content stays
    };
    State Status = State::Ok;
    QString DayCount = QStringLiteral("0");
    QString TotalCount = QStringLiteral("0");
    QList<TLiveRow> Rows;
    // The newest row differs from the previous tick's; its photos and nation name are fresh.
    bool NewestChanged = false;
    QString NationName;
    QByteArray CardPhoto;  // flag "0"
    QByteArray ScenePhoto; // flag "1"
    QString ErrorText;
};
Q_DECLARE_METATYPE(TLiveSnapshot)
Q_DECLARE_METATYPE(TLiveChoice)

// The one-second refresh of LiveMonitor on one connection. A tick first asks one small
// indexed statement whether anything changed (today's count and the newest order number of
// both registration tables); only then does it read the ten rows, and the photos only when
// the newest row changed. A database that fails is reported once and tried again next tick.
class TLiveQuery
{
public:
    // Empty name: the calling thread's current connection.
    explicit TLiveQuery(const QString& connectionName = QString());

    void SetChoice(const TLiveChoice& choice);
    TLiveChoice Choice() const { return m_choice; }
    TLiveSnapshot Tick(const QDate& today);

private:
    bool readChange(const QString& day, QString& dayCount, QString& marker, QString& error);
    bool readPastTotal(const QString& day, QString& error);
    bool readRows(QList<TLiveRow>& rows, QString& error);
    bool readPhotos(const QString& personId, QByteArray& card, QByteArray& scene, QString& error);
    QString nationName(const QString& code);
    void reportDown(const QString& error);

    QString m_connection;
    TLiveChangeCheck m_change;
    TLiveChoice m_choice;
    bool m_choiceChanged = true;
    QString m_marker;
    bool m_markerValid = false;
    QString m_pastDay;
    qint64 m_pastTotal = 0;
    bool m_pastValid = false;
    QList<TLiveRow> m_rows;
    QString m_newestId;
    QByteArray m_cardPhoto;
    QByteArray m_scenePhoto;
    QString m_nationName;
    QHash<QString, QString> m_nations;
    bool m_down = false;
    bool m_emptyLogged = false;
};

// Runs TLiveQuery every second on a thread of its own with its own connection ("live"), so
// the window never waits for the database. Each tick ends before the next is planned.
class TLiveQueryWorker : public QObject
{
    Q_OBJECT

public:
    static inline const QString ConnectionName = QStringLiteral("live");
    explicit TLiveQueryWorker(int intervalMs = 1000);
    ~TLiveQueryWorker() override;

    // Call through the worker's thread (queued).
    void Start();
    void Stop();
    void SetChoice(const TLiveChoice& choice);

signals:
    void Connected(bool ok, const QString& error);
    void Ticked(const TLiveSnapshot& snapshot);

private:
    void tick();

    int m_interval;
    std::unique_ptr<DbThreadConnection> m_connection;
    std::unique_ptr<TLiveQuery> m_query;
    QTimer* m_timer = nullptr;
    TLiveChoice m_pendingChoice;
};
