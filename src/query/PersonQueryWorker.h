#pragma once

#include "PersonQueryStore.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <memory>

class TDbWorker;

// What one request of the person query found: the page shown and where it stands.
struct TPersonPage
{
    PersonKind Kind = PersonKind::Domestic;
    quint64 Serial = 0;
    bool Ok = true;
    bool Opened = false; // the answer to an Open (not a page move)
    bool Moved = false;  // a page move changed the page
    QString ErrorText;
    QList<TPersonRow> Rows;
    qint64 Count = 0;
    bool CountBounded = false; // more than Count rows match
    qint64 Pages = 0;
    qint64 Page = 1;
    bool FromEnd = false; // Page counts from the last page
};

// The person query's counts and pages off the user-interface thread: a TDbWorker (connection
// "personquery") runs the two stores (domestic, foreign) one request at a time. A newer Open
// of a kind supersedes the requests of that kind still waiting (they are skipped) and only
// the newest request's answer is reported, so a slow count never shows after a newer one.
// Page moves run in the order asked.
class TPersonQueryWorker : public QObject
{
    Q_OBJECT

public:
    static inline const QString Connection = QStringLiteral("personquery");

    enum class Move
    {
        Open,
        First,
        Previous,
        Next,
        Last
    };

    explicit TPersonQueryWorker(int pageSize, QObject* parent = nullptr);
    ~TPersonQueryWorker() override;

    // Asks for a page; the answer comes with pageReady (on this object's thread). The filter
    // is read for Open only. Returns the request's serial.
    quint64 Request(PersonKind kind, Move move, const TPersonFilter& filter = {});
    // Requests asked and not answered yet (of either kind, or of one).
    bool Busy() const { return m_waiting[0] + m_waiting[1] > 0; }
    bool Busy(PersonKind kind) const { return m_waiting[index(kind)] > 0; }

signals:
    // The answer to the newest request of its kind; superseded answers are dropped.
    void pageReady(const TPersonPage& page);
    // A request was answered (also a superseded one): Busy() may have changed.
    void waitingChanged();

private:
    struct Stores;
    static int index(PersonKind kind) { return kind == PersonKind::Domestic ? 0 : 1; }

    std::shared_ptr<Stores> m_stores; // used on the worker's thread only
    TDbWorker* m_worker;
    std::array<int, 2> m_waiting{0, 0};
    quint64 m_serial = 0;
    std::array<quint64, 2> m_newest{0, 0};
    // The serial of the newest Open per kind, read on the worker's thread to skip older requests.
    std::shared_ptr<std::array<std::atomic<quint64>, 2>> m_newestOpen;
};
