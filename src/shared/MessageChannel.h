#pragma once

#include "WindowMessage.h"

#include <QObject>
#include <QSet>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Messages between the programs of one home: each program listens on a local socket named
// from the program and its home, and a message travels as one frame of three 64-bit
// integers {message, wparam, lparam}; the answer is {status, result}. Both ends check that
// the other end runs as the same user of the machine.
class TMessageChannel
{
public:
    TMessageChannel() = delete;

    // Answer status of a frame.
    enum Status : qint64
    {
        Handled = 0,
        Refused = 1, // the program does not take that message from other programs
    };

    static constexpr int FrameSize = 3 * 8;
    static constexpr int AnswerSize = 2 * 8;

    // "kestrel-" + program + "-" + the first 16 hex digits of the SHA-256 of the home's
    // canonical path; the home defaults to AppDir.
    static QString ServerName(const QString& program, const QString& home = QString());

    // Sends one message and waits for the answer (at most timeoutMs for each step). False
    // with error set when nobody listens, the listener runs as another user than serverUid
    // (-1: this process's user), the message is refused or no answer comes.
    static bool Send(const QString& serverName, WindowMessage message, qint64 wParam, qint64 lParam,
                     qint64* result = nullptr, QString* error = nullptr, int timeoutMs = 5000, qint64 serverUid = -1);

    // Whether the peer of a connected local socket runs as this process's user.
    static bool PeerIsSameUser(qintptr socketDescriptor, QString* error = nullptr);
    // Whether the peer runs as the user uid (-1: this process's user).
    static bool PeerIsUser(qintptr socketDescriptor, qint64 uid, QString* error = nullptr);
    // Whether the peer process belongs to the group gid (its own group or a supplementary one).
    static bool PeerIsInGroup(qintptr socketDescriptor, qint64 gid);
    // The id of a group name; -1 when there is no such group.
    static qint64 GroupId(const QString& name);

    static QByteArray EncodeFrame(qint64 message, qint64 wParam, qint64 lParam);
    static void DecodeFrame(const QByteArray& frame, qint64& message, qint64& wParam, qint64& lParam);
};

// A program's listening end. Frames from programs of the same user whose message is in the
// accepted set are handed to the receiver as SendMessage does; so are frames from members of
// an allowed group whose message is in that group's set. Other users are cut off at once,
// other messages are answered Refused. Lives on the receiver's thread.
class TMessageServer : public QObject
{
    Q_OBJECT

public:
    TMessageServer(QObject* receiver, const QSet<WindowMessage>& accepted, QObject* parent = nullptr);
    ~TMessageServer() override;

    // Also takes the messages from programs of other users that belong to the group (call
    // before Listen): the socket is opened to the group. False with error when the group is
    // unknown.
    bool AllowGroup(const QString& group, const QSet<WindowMessage>& messages, QString* error = nullptr);
    // Call only while holding the program's instance lock: a socket left behind by an earlier
    // run of the same program is removed first. False with error set when listening fails.
    bool Listen(const QString& serverName, QString* error = nullptr);
    QString serverName() const;
    // A connection that sends nothing for this long is closed, so that an idle or stuck peer
    // cannot hold connections open for ever (default 10 s).
    void SetIdleTimeout(int ms) { m_idleMs = ms; }

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket, bool groupPeer);

    QObject* m_receiver;
    QSet<WindowMessage> m_accepted;
    qint64 m_groupId = -1;
    QSet<WindowMessage> m_groupAccepted;
    QLocalServer* m_server;
    int m_idleMs = 10000;
};
