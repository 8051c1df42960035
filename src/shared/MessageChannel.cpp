/*
 * Messages between programs over local sockets. ServerName derives a name per program and home.
 * Send connects, checks the listener's user through SO_PEERCRED, writes a 24-byte little-endian
 * frame and waits for the 16-byte answer. TMessageServer listens and admits each peer as the same
 * user or as a member of the allowed group. For each complete frame whose message is in that
 * peer's set, it calls SendMessage on the receiver and answers {status, result}. An idle timer per
 * connection closes silent ones.
 */
#include "MessageChannel.h"

#include "FileOper.h"
#include "SysOper.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Reads the index-th 8-byte little-endian field; bytes must hold at least (index + 1) * 8 bytes,
// so a frame needs 24 and an answer 16.
qint64 readInt(const QByteArray& bytes, int index)
{
    return qFromLittleEndian<qint64>(bytes.constData() + index * 8);
}

void appendInt(QByteArray& bytes, qint64 value)
{
    char buffer[8];
    qToLittleEndian<qint64>(value, buffer);
    bytes.append(buffer, 8);
}
} // namespace

QString TMessageChannel::ServerName(const QString& program, const QString& home)
{
    const QString dir = home.isEmpty() ? TSysOper::GetAppPath() : home;
    // Resolving links lets two spellings of one home give one name; canonicalFilePath is empty for
    // a path that does not exist, hence the absolute fallback.
    QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QFileInfo(dir).absoluteFilePath();
    // Only 16 hex digits (64 bits of the hash) go into the name.
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kestrel-") + program + QLatin1Char('-') + QString::fromLatin1(digest.left(16));
}

namespace {
bool peerCredentials(qintptr socketDescriptor, ucred& credentials, QString* error)
{
    socklen_t size = sizeof credentials;
    // SO_PEERCRED gives the pid, uid and gid of the process at the other end of a connected Unix
    // socket.
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        return true;
    setError(error, QStringLiteral("无法取得对方进程的用户:") + QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}
} // namespace

bool TMessageChannel::PeerIsSameUser(qintptr socketDescriptor, QString* error)
{
    return PeerIsUser(socketDescriptor, -1, error);
}

bool TMessageChannel::PeerIsInGroup(qintptr socketDescriptor, qint64 gid)
{
    ucred credentials{};
    // A negative gid, the server's value while no group is allowed, rejects every peer.
    if (gid < 0 || !peerCredentials(socketDescriptor, credentials, nullptr))
        return false;
    if (qint64(credentials.gid) == gid)
        return true;
    // Supplementary groups of the peer process as the kernel holds them.
    QFile status(QStringLiteral("/proc/") + QString::number(credentials.pid) + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // The Groups line lists the supplementary ids separated by whitespace; comparing whole tokens
    // keeps gid 10 from matching 100.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Groups:"))
            return line.mid(7).simplified().split(' ').contains(QByteArray::number(gid));
    }
    return false;
}

qint64 TMessageChannel::GroupId(const QString& name)
{
    const group* entry = getgrnam(QFile::encodeName(name).constData());
    return entry ? qint64(entry->gr_gid) : -1;
}

bool TMessageChannel::PeerIsUser(qintptr socketDescriptor, qint64 uid, QString* error)
{
    ucred credentials{};
    if (!peerCredentials(socketDescriptor, credentials, error))
        return false;
    // A negative uid compares with this process's effective user.
    if (qint64(credentials.uid) != (uid < 0 ? qint64(geteuid()) : uid)) {
        setError(error,
                 QStringLiteral("对方进程属于其他用户(uid ") + QString::number(credentials.uid) + QStringLiteral(")"));
        return false;
    }
    return true;
}

// Layout: message, wParam, lParam, each 8 bytes little-endian, 24 bytes in all.
QByteArray TMessageChannel::EncodeFrame(qint64 message, qint64 wParam, qint64 lParam)
{
    QByteArray frame;
    frame.reserve(FrameSize);
    appendInt(frame, message);
    appendInt(frame, wParam);
    appendInt(frame, lParam);
    return frame;
}

void TMessageChannel::DecodeFrame(const QByteArray& frame, qint64& message, qint64& wParam, qint64& lParam)
{
    message = readInt(frame, 0);
    wParam = readInt(frame, 1);
    lParam = readInt(frame, 2);
}

// Each wait (connect, write, every read) has its own timeoutMs, so the whole call can take longer
// than timeoutMs.
bool TMessageChannel::Send(const QString& serverName, WindowMessage message, qint64 wParam, qint64 lParam,
                           qint64* result, QString* error, int timeoutMs, qint64 serverUid)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        setError(error, QStringLiteral("无法连接") + serverName + QStringLiteral(":") + socket.errorString());
        return false;
    }
    QString peerError;
    // The listener is checked before anything is written, so a socket under that name held by
    // another user gets no message.
    if (!PeerIsUser(socket.socketDescriptor(), serverUid, &peerError)) {
        setError(error, serverName + QStringLiteral(":") + peerError);
        return false;
    }
    socket.write(EncodeFrame(qint64(message), wParam, lParam));
    if (!socket.waitForBytesWritten(timeoutMs)) {
        setError(error, QStringLiteral("发送消息失败:") + socket.errorString());
        return false;
    }
    // The answer may arrive in pieces; the loop waits until all 16 bytes are buffered.
    while (socket.bytesAvailable() < AnswerSize) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            setError(error, QStringLiteral("没有收到应答:") + socket.errorString());
            return false;
        }
    }
    const QByteArray answer = socket.read(AnswerSize);
    socket.disconnectFromServer();
    if (readInt(answer, 0) != Handled) {
        setError(error, QStringLiteral("对方不接受消息") + QString::number(int(message)));
        return false;
    }
    if (result)
        *result = readInt(answer, 1);
    return true;
}

TMessageServer::TMessageServer(QObject* receiver, const QSet<WindowMessage>& accepted, QObject* parent)
    : QObject(parent), m_receiver(receiver), m_accepted(accepted), m_server(new QLocalServer(this))
{
    // The socket file itself is open to this user only; the peer check below is the rule.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TMessageServer::onNewConnection);
}

TMessageServer::~TMessageServer() = default;

bool TMessageServer::AllowGroup(const QString& group, const QSet<WindowMessage>& messages, QString* error)
{
    // A group id of zero or more enables both the group path in onNewConnection and the chown in
    // Listen.
    m_groupId = TMessageChannel::GroupId(group);
    if (m_groupId < 0) {
        setError(error, QStringLiteral("没有用户组") + group);
        return false;
    }
    m_groupAccepted = messages;
    // Socket options apply when listening starts, hence the rule to call this before Listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption | QLocalServer::GroupAccessOption);
    return true;
}

bool TMessageServer::Listen(const QString& serverName, QString* error)
{
    // A socket file left behind would make listen fail; removing it is only right while no other
    // copy of the program can be listening on the name.
    QLocalServer::removeServer(serverName);
    if (!m_server->listen(serverName)) {
        setError(error, serverName + QStringLiteral(":") + m_server->errorString());
        return false;
    }
    // The group may reach the socket only when the socket file belongs to it.
    if (m_groupId >= 0 &&
        chown(QFile::encodeName(m_server->fullServerName()).constData(), uid_t(-1), gid_t(m_groupId)) != 0) {
        setError(error, m_server->fullServerName() + QStringLiteral(":无法交给用户组:") +
                            QString::fromLocal8Bit(std::strerror(errno)));
        m_server->close();
        return false;
    }
    return true;
}

QString TMessageServer::serverName() const
{
    return m_server->serverName();
}

void TMessageServer::onNewConnection()
{
    // Every pending connection is taken, since one signal may stand for several.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // An abort, from the idle timer or a refusal, emits disconnected, so the socket is freed
        // on every path.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QString error;
        bool groupPeer = false;
        // The same user is tried first; the group is only a fallback, and groupPeer then selects
        // the group's smaller set of messages.
        if (!TMessageChannel::PeerIsSameUser(socket->socketDescriptor(), &error)) {
            groupPeer = TMessageChannel::PeerIsInGroup(socket->socketDescriptor(), m_groupId);
            if (!groupPeer) {
                TFileOper::WriteLog(QStringLiteral("拒绝其他用户发来的消息,") + error);
                socket->abort();
                socket->deleteLater();
                continue;
            }
        }
        // The timer is a child of the socket and dies with it; being restarted on each readyRead,
        // it counts m_idleMs from the last data.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] {
            TFileOper::WriteLog(QStringLiteral("消息连接长时间无数据,已断开"));
            socket->abort();
        });
        idle->start(m_idleMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, groupPeer, idle] {
            idle->start(m_idleMs);
            onReadyRead(socket, groupPeer);
        });
        // Data that came before the readyRead connection existed would not raise a new signal, so
        // it is handled now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket, groupPeer);
    }
}

void TMessageServer::onReadyRead(QLocalSocket* socket, bool groupPeer)
{
    const QSet<WindowMessage>& accepted = groupPeer ? m_groupAccepted : m_accepted;
    // A handler may run a nested event loop; the socket can go away meanwhile.
    QPointer<QLocalSocket> guard(socket);
    // Every complete frame in the buffer is answered in order; a partial frame waits for more
    // data.
    while (guard && guard->bytesAvailable() >= TMessageChannel::FrameSize) {
        qint64 message = 0;
        qint64 wParam = 0;
        qint64 lParam = 0;
        TMessageChannel::DecodeFrame(guard->read(TMessageChannel::FrameSize), message, wParam, lParam);
        const auto msg = WindowMessage(int(message));
        QByteArray answer;
        // Values outside 0 to 0xFFFF are refused whatever the set holds; a refusal still answers
        // 16 bytes, with result 0.
        if (message < 0 || message > 0xFFFF || !accepted.contains(msg)) {
            appendInt(answer, TMessageChannel::Refused);
            appendInt(answer, 0);
        } else {
            const qint64 result = SendMessage(m_receiver, msg, wParam, lParam);
            appendInt(answer, TMessageChannel::Handled);
            appendInt(answer, result);
        }
        // If the socket went away during the handler the answer is dropped, and the loop condition
        // ends the loop.
        if (guard) {
            guard->write(answer);
            guard->flush();
        }
    }
}
