/*
 * Runs a TCP relay from a local port to a target server on a worker thread that a test can switch
 * between passing traffic, refusing, accepting silently and stalling. TcpRelay owns the QThread
 * and reaches TcpRelayCore only through blocking queued calls. Each change has therefore taken
 * effect on the worker before the call returns. The core is deleted on the worker when the thread
 * finishes. Each client accepted while open is paired with a new socket to the target, and bytes
 * are copied both ways on readyRead.
 */
#include "TcpRelay.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>

#include <linux/filter.h>
#include <sys/socket.h>

namespace {
// A socket filter that keeps no packet: the kernel discards what arrives for the socket before
// TCP sees it, so nothing is acknowledged (not even keepalive probes).
void dropEverything(QTcpSocket* socket)
{
    static sock_filter dropAll[] = {{BPF_RET | BPF_K, 0, 0, 0}};
    const sock_fprog program{1, dropAll};
    // If attaching fails, only a warning is printed and the socket stays unfiltered.
    if (setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        qWarning("relay cannot stall a connection");
}
} // namespace

class TcpRelayCore : public QObject
{
public:
    TcpRelayCore(const QString& host, quint16 port) : m_host(host), m_targetPort(port) {}

    quint16 listen()
    {
        // Created once and parented to the core, so it lives on the worker thread and goes with
        // the core.
        if (!m_server) {
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, &TcpRelayCore::accept);
        }
        // The first call passes port 0 and takes what the system picks. After a Cut, listening
        // again asks for that same port, so programs keep the address they were given.
        // serverPort() is 0 when listening failed.
        if (!m_server->isListening() && !m_server->listen(QHostAddress::LocalHost, m_port))
            qWarning("relay cannot listen: %s", qPrintable(m_server->errorString()));
        m_port = m_server->serverPort();
        return m_port;
    }

    void setMode(TcpRelay::Mode mode)
    {
        m_mode = mode;
        // Stalled keeps open connections; every other mode first aborts them all. Cut then closes
        // the listener so new connections are refused. Open and Silent listen again, Silent
        // accepting without answering.
        if (mode == TcpRelay::Mode::Stalled) {
            stallAll();
            return;
        }
        dropAll();
        if (mode == TcpRelay::Mode::Cut)
            m_server->close();
        else
            listen();
    }

    void dropAll()
    {
        m_clients.clear();
        // m_sockets is emptied before any abort, and m_clients (raw pointers) is cleared with it,
        // so neither list refers to sockets about to be deleted.
        const QList<QPointer<QTcpSocket>> sockets = std::exchange(m_sockets, {});
        for (const QPointer<QTcpSocket>& socket : sockets) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
    }

    // Open connections stay, silent: nothing more is passed on either way.
    void stallAll()
    {
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
            if (!socket)
                continue;
            // Removing the pipe connections stops any forwarding. Client ends get the drop-all
            // filter and stay open without acknowledgements; the relay's sockets to the target are
            // aborted.
            socket->disconnect();
            if (m_clients.contains(socket))
                dropEverything(socket);
            else
                socket->abort();
        }
    }

    std::atomic<int> relayed{0};

private:
    void accept()
    {
        while (QTcpSocket* client = m_server->nextPendingConnection()) {
            m_sockets << client;
            m_clients << client;
            // In Silent and Stalled the client is kept in both lists so a later dropAll or
            // stallAll reaches it, but no target connection is made.
            if (m_mode == TcpRelay::Mode::Stalled)
                dropEverything(client);
            if (m_mode != TcpRelay::Mode::Open)
                continue; // accepted, never answered
            // Atomic because the test thread reads it through relayed() while the worker
            // increments it.
            ++relayed;
            auto* server = new QTcpSocket(this);
            m_sockets << server;
            const auto pipe = [](QTcpSocket* from, QTcpSocket* to) {
                connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
                connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
            };
            pipe(client, server);
            pipe(server, client);
            // Whatever is still unread on the client when the target connection opens is sent
            // then.
            connect(server, &QTcpSocket::connected, client, [client, server] { server->write(client->readAll()); });
            // A failed target connection aborts the program's end, so the program sees an error
            // instead of waiting.
            connect(server, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
            server->connectToHost(m_host, m_targetPort);
        }
    }

    QString m_host;
    quint16 m_targetPort;
    quint16 m_port = 0;
    QTcpServer* m_server = nullptr;
    TcpRelay::Mode m_mode = TcpRelay::Mode::Open;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<QTcpSocket*> m_clients; // the relay's ends of the programs' connections
};

TcpRelay::TcpRelay(const QString& targetHost, quint16 targetPort)
{
    m_core = new TcpRelayCore(targetHost, targetPort);
    m_core->moveToThread(&m_thread);
    // finished is emitted on the worker itself, so with m_core as context this runs there:
    // connections are aborted, then the core and its server are deleted.
    QObject::connect(&m_thread, &QThread::finished, m_core, [core = m_core] {
        core->dropAll();
        delete core;
    });
    m_thread.start();
    // Blocks until listen() has run, so port() is final once the constructor returns.
    QMetaObject::invokeMethod(
        m_core, [this] { m_port = m_core->listen(); }, Qt::BlockingQueuedConnection);
}

TcpRelay::~TcpRelay()
{
    // wait() returns after the finished handler has deleted the core.
    m_thread.quit();
    m_thread.wait();
}

void TcpRelay::setMode(Mode mode)
{
    QMetaObject::invokeMethod(
        m_core, [this, mode] { m_core->setMode(mode); }, Qt::BlockingQueuedConnection);
}

int TcpRelay::relayed() const
{
    // Read straight from the atomic, without a call to the worker thread.
    return m_core->relayed.load();
}
