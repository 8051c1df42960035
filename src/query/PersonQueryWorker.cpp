/*
 * Runs person-list requests on a database worker thread and reports only the newest answer of each
 * kind. Request runs on the caller's thread. It numbers each request, records the newest serial
 * and the newest Open serial per kind, and counts the requests still waiting. On the worker
 * thread, the job skips any request older than the kind's newest Open and otherwise lets
 * Stores::run drive the kind's store. The reply handler then emits only the kind's newest answer.
 */
#include "PersonQueryWorker.h"

#include "DbWorker.h"

struct TPersonQueryWorker::Stores
{
    explicit Stores(int pageSize)
        : domestic(PersonKind::Domestic, names, pageSize), foreign(PersonKind::Foreign, names, pageSize)
    {
    }
    // Empty connection names: the worker thread's own connection when they run.
    TCodeNameCache names;
    // Declared after names, so names is built first: both stores keep a reference to it.
    TPersonQueryStore domestic;
    TPersonQueryStore foreign;

    TPersonPage run(PersonKind kind, Move move, const TPersonFilter& filter)
    {
        TPersonQueryStore& store = kind == PersonKind::Domestic ? domestic : foreign;
        TPersonPage page;
        page.Kind = kind;
        page.Opened = move == Move::Open;
        switch (move) {
        case Move::Open:
            page.Ok = store.Open(filter);
            break;
        case Move::First:
            page.Moved = store.First();
            break;
        case Move::Previous:
            page.Moved = store.Previous();
            break;
        case Move::Next:
            page.Moved = store.Next();
            break;
        case Move::Last:
            page.Moved = store.Last();
            break;
        }
        // A move that changed nothing, for example First on page 1, still counts as Ok unless the
        // store holds an error text.
        if (!page.Opened && !page.Moved)
            page.Ok = store.ErrorText().isEmpty();
        page.ErrorText = store.ErrorText();
        page.Rows = store.Rows();
        page.Count = store.RecordCount();
        page.CountBounded = store.CountBounded();
        page.Pages = store.PageCount();
        page.Page = store.CurrentPage();
        page.FromEnd = store.PagedFromEnd();
        return page;
    }
};

TPersonQueryWorker::TPersonQueryWorker(int pageSize, QObject* parent)
    : QObject(parent), m_stores(std::make_shared<Stores>(pageSize)), m_worker(new TDbWorker(Connection, this)),
      m_newestOpen(std::make_shared<std::array<std::atomic<quint64>, 2>>())
{
}

TPersonQueryWorker::~TPersonQueryWorker()
{
    // The worker ends before the stores it uses.
    delete m_worker;
}

quint64 TPersonQueryWorker::Request(PersonKind kind, Move move, const TPersonFilter& filter)
{
    const quint64 serial = ++m_serial;
    const int at = index(kind);
    m_newest[at] = serial;
    if (move == Move::Open)
        (*m_newestOpen)[at] = serial;
    ++m_waiting[at];
    const auto stores = m_stores;
    const auto newestOpen = m_newestOpen;
    m_worker->Run<TPersonPage>(
        [=] {
            // A newer Open of the kind is waiting: this request's answer would be thrown away.
            TPersonPage page;
            // Example: Open 5, Next 6, Open 7 queued. When 5 and 6 run the newest Open is already
            // 7, so both are skipped and return an empty default page.
            if (serial >= (*newestOpen)[at].load())
                page = stores->run(kind, move, filter);
            page.Kind = kind;
            page.Serial = serial;
            return page;
        },
        [this, at](const TPersonPage& page) {
            --m_waiting[at];
            // Skipped or outdated answers still lower the waiting count, so Busy() clears.
            if (page.Serial == m_newest[at])
                emit pageReady(page);
            emit waitingChanged();
        });
    return serial;
}
