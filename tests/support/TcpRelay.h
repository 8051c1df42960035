#pragma once

#include <QString>
#include <QThread>

class TcpRelayCore;

// A TCP relay on 127.0.0.1 in front of a server (the shared PostgreSQL test server), on a
// thread of its own, that a test can cut (new connections refused, open ones dropped) or
// silence (connections accepted, never answered, open ones dropped) or stall (as silence, but
// open ones are kept and the kernel drops every packet that reaches them, unanswered, as from
// a server whose host vanished): the server "stops" for the programs behind the relay only.
class TcpRelay
{
public:
    enum class Mode
    {
        Open,
        Cut,
        Silent,
        Stalled
    };

    TcpRelay(const QString& targetHost, quint16 targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // 0 when it could not listen.
    quint16 port() const { return m_port; }
    // Takes effect before it returns.
    void setMode(Mode mode);
    // Connections relayed since the start (accepted while open).
    int relayed() const;

private:
    QThread m_thread;
    TcpRelayCore* m_core = nullptr;
    quint16 m_port = 0;
};
