/*
 * Tests message passing in three layers: in-process SendMessage to a TMessageTarget, the socket
 * protocol of TMessageChannel and TMessageServer, and the single-instance lock of TInstanceGuard.
 * Socket sends are blocking, while the server answers on the test thread, so sendFromWorker runs
 * Send on a pool thread and keeps this thread's event loop turning until it ends. Tests about
 * other users fork a child that becomes nobody, speaks raw frames, and reports its outcome as an
 * exit code that exitCodeOf collects while events keep flowing. Each socket test builds a TestHome
 * before asking ServerName for its name.
 */
#include "InstanceGuard.h"
#include "MessageChannel.h"
#include "TestHome.h"
#include "TestLog.h"
#include "WindowMessage.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <cstring>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Records what reaches it and answers with WParam + LParam.
class Receiver : public QObject, public TMessageTarget
{
public:
    // The thread is recorded so tests can tell whether a cross-thread send was delivered on the
    // receiver's own thread.
    void WndProc(TMessage& message) override
    {
        // Only Msg, WParam and LParam are kept; the stored Result stays 0, because the answer goes
        // back through message.Result.
        received.append({message.Msg, message.WParam, message.LParam, 0});
        threads.append(QThread::currentThread());
        message.Result = message.WParam + message.LParam;
    }
    QList<TMessage> received;
    QList<QThread*> threads;
};

// Carries Send's success flag, answer and error text out of the worker thread as one value.
struct SendResult
{
    bool ok = false;
    qint64 result = 0;
    QString error;
};

// Send blocks, and the server answers on this thread's event loop: send from another thread.
SendResult sendFromWorker(const QString& server, WindowMessage message, qint64 wParam, qint64 lParam)
{
    QFuture<SendResult> future = QtConcurrent::run([=] {
        SendResult r;
        r.ok = TMessageChannel::Send(server, message, wParam, lParam, &r.result, &r.error);
        return r;
    });
    // Polling with qWait keeps this thread's event loop running; blocking in future.result() would
    // leave the server unable to answer while Send waits.
    while (!future.isFinished())
        QTest::qWait(5);
    return future.result();
}
// In a forked child: becomes nobody (group nogroup) and connects to the socket file. The
// descriptor, or -1 when the user could not be changed, -2 when the connection failed.
int connectAsNobody(const QByteArray& path)
{
    // setgroups and setgid come before setuid, because once the process is no longer root it may
    // not change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        return -1;
    // If socket fails it returns -1, which connect rejects, so that case also ends as -2.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the field leaves its zeroed last byte as the terminator, so a
    // long path is cut instead of overrunning.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? fd : -2;
}

// The exit code of a forked child, -1 when it did not end normally within ten seconds. Reaped
// once only: the server answers (or not) on this thread's event loop meanwhile.
int exitCodeOf(pid_t child)
{
    // A failed fork gives -1; waitpid with 0 or -1 would wait on any child, so such values are
    // answered with -1 at once.
    if (child <= 0)
        return -1;
    int status = 0;
    // 1000 polls of 10 ms make the ten-second limit; WNOHANG keeps waitpid from blocking, so qWait
    // can deliver events between polls.
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QTest::qWait(10);
    }
    return -1;
}
} // namespace

// QTest runs each private slot as one test case; frameRoundTrip takes its rows from
// frameRoundTrip_data.
class MessageChannelTest : public QObject
{
    Q_OBJECT

private slots:
    void sendOnSameThreadCallsDirectly();
    void sendFromWorkerRunsOnReceiverThread();
    void sendToNothingGivesZero();
    void frameRoundTrip_data();
    void frameRoundTrip();
    void serverNameDependsOnProgramAndCanonicalHome();
    void acceptedMessageIsHandled();
    void otherMessageIsRefused();
    void nobodyListening();
    void idleConnectionIsClosed();
    void peerOfSocketPairIsSameUser();
    void otherUserIsCutOff();
    void memberOfTheSignalGroupSendsOnlyItsMessages();
    void secondInstanceIsRefusedTheLock();
    void lockOfDeadProcessIsTakenOver();
};

// On its own thread SendMessage reaches WndProc at once and returns its Result, 2 + 3 = 5.
void MessageChannelTest::sendOnSameThreadCallsDirectly()
{
    Receiver receiver;
    QCOMPARE(SendMessage(&receiver, WindowMessage::StartReading, 2, 3), qint64(5));
    QCOMPARE(receiver.received.size(), 1);
    QCOMPARE(receiver.received.first().Msg, WindowMessage::StartReading);
    QCOMPARE(receiver.threads.first(), QThread::currentThread());
}

void MessageChannelTest::sendFromWorkerRunsOnReceiverThread()
{
    Receiver receiver;
    // The send comes from a pool thread; QTRY_VERIFY keeps the event loop turning so the call can
    // be delivered on the test thread, and the answer is 40 + 2 = 42.
    QFuture<qint64> future =
        QtConcurrent::run([&receiver] { return SendMessage(&receiver, WindowMessage::CardRead, 40, 2); });
    QTRY_VERIFY(future.isFinished());
    QCOMPARE(future.result(), qint64(42));
    QCOMPARE(receiver.threads, QList<QThread*>({QThread::currentThread()}));
}

void MessageChannelTest::sendToNothingGivesZero()
{
    QObject plain;
    // Neither a null target nor a QObject that is not a TMessageTarget is called; both give 0.
    QCOMPARE(SendMessage(nullptr, WindowMessage::StartReading, 1, 1), qint64(0));
    QCOMPARE(SendMessage(&plain, WindowMessage::StartReading, 1, 1), qint64(0));
}

void MessageChannelTest::frameRoundTrip_data()
{
    QTest::addColumn<qint64>("message");
    QTest::addColumn<qint64>("wParam");
    QTest::addColumn<qint64>("lParam");
    // Rows cover a plain value, a negative lParam and one above 32 bits, so each field must carry
    // a full signed 64-bit value.
    QTest::newRow("signal") << qint64(4024) << qint64(4026) << qint64(123456);
    QTest::newRow("negative value") << qint64(4024) << qint64(4026) << qint64(-7);
    QTest::newRow("64-bit value") << qint64(7024) << qint64(7025) << qint64(0x123456789ALL);
}

void MessageChannelTest::frameRoundTrip()
{
    QFETCH(qint64, message);
    QFETCH(qint64, wParam);
    QFETCH(qint64, lParam);
    const QByteArray frame = TMessageChannel::EncodeFrame(message, wParam, lParam);
    // The frame has the same fixed size whatever the values.
    QCOMPARE(frame.size(), TMessageChannel::FrameSize);
    qint64 m = 0, w = 0, l = 0;
    TMessageChannel::DecodeFrame(frame, m, w, l);
    QCOMPARE(m, message);
    QCOMPARE(w, wParam);
    QCOMPARE(l, lParam);
}

void MessageChannelTest::serverNameDependsOnProgramAndCanonicalHome()
{
    TestHome home;
    QDir().mkpath(home.path() + QStringLiteral("real"));
    // A symlink to the same directory must give the same name as the real path or a trailing
    // slash, which shows the home is canonicalised first.
    QVERIFY(QFile::link(home.path() + QStringLiteral("real"), home.path() + QStringLiteral("link")));
    const QString real =
        TMessageChannel::ServerName(QStringLiteral("GateStation"), home.path() + QStringLiteral("real"));
    QCOMPARE(TMessageChannel::ServerName(QStringLiteral("GateStation"), home.path() + QStringLiteral("real/")), real);
    QCOMPARE(TMessageChannel::ServerName(QStringLiteral("GateStation"), home.path() + QStringLiteral("link")), real);
    QVERIFY(real.startsWith(QStringLiteral("kestrel-GateStation-")));
    QVERIFY(TMessageChannel::ServerName(QStringLiteral("ManualDesk"), home.path() + QStringLiteral("real")) != real);
    QVERIFY(TMessageChannel::ServerName(QStringLiteral("GateStation"), home.path()) != real);
}

void MessageChannelTest::acceptedMessageIsHandled()
{
    TestHome home;
    Receiver receiver;
    // Only OutsideSignal is accepted from this server's clients.
    TMessageServer server(&receiver, {WindowMessage::OutsideSignal});
    const QString name = TMessageChannel::ServerName(QStringLiteral("Test"));
    QString error;
    QVERIFY2(server.Listen(name, &error), qPrintable(error));
    const SendResult r = sendFromWorker(name, WindowMessage::OutsideSignal, OutsideSignalKey, 77);
    QVERIFY2(r.ok, qPrintable(r.error));
    // OutsideSignalKey + 77 coming back shows the receiver's sum crossed the socket as the answer.
    QCOMPARE(r.result, qint64(OutsideSignalKey + 77));
    QCOMPARE(receiver.received.size(), 1);
    QCOMPARE(receiver.received.first().LParam, qint64(77));
    QCOMPARE(receiver.threads.first(), QThread::currentThread());
}

void MessageChannelTest::otherMessageIsRefused()
{
    TestHome home;
    Receiver receiver;
    TMessageServer server(&receiver, {WindowMessage::OutsideSignal});
    const QString name = TMessageChannel::ServerName(QStringLiteral("Test"));
    QVERIFY(server.Listen(name));
    const SendResult r = sendFromWorker(name, WindowMessage::ControlListAlarm, 1, 0);
    QVERIFY(!r.ok);
    // The refusal's error text must contain 4025.
    QVERIFY2(r.error.contains(QStringLiteral("4025")), qPrintable(r.error));
    QVERIFY(receiver.received.isEmpty());
}

// A peer that connects and sends half a frame must not hold its connection for ever.
void MessageChannelTest::idleConnectionIsClosed()
{
    TestHome home;
    Receiver receiver;
    TMessageServer server(&receiver, {WindowMessage::OutsideSignal});
    // 200 ms keeps the test short; the 5 s wait below leaves ample margin.
    server.SetIdleTimeout(200);
    const QString name = TMessageChannel::ServerName(QStringLiteral("Test"));
    QVERIFY(server.Listen(name));
    QLocalSocket idle;
    idle.connectToServer(name);
    QVERIFY(idle.waitForConnected(2000));
    idle.write("abc");
    // The bytes must leave the client buffer before the wait, or the server would see nothing
    // rather than a partial frame.
    QVERIFY(idle.waitForBytesWritten(2000));
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QLocalSocket::UnconnectedState, 5000);
    QVERIFY(receiver.received.isEmpty());
    // The log entry shows that the server itself ended the connection.
    QVERIFY2(todaysLog().contains(QStringLiteral("消息连接长时间无数据,已断开")), qPrintable(todaysLog()));
    // The server still answers others.
    const SendResult r = sendFromWorker(name, WindowMessage::OutsideSignal, OutsideSignalKey, 5);
    QVERIFY2(r.ok, qPrintable(r.error));
}

void MessageChannelTest::nobodyListening()
{
    TestHome home;
    const SendResult r =
        sendFromWorker(TMessageChannel::ServerName(QStringLiteral("Nobody")), WindowMessage::OutsideSignal, 1, 1);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
}

void MessageChannelTest::peerOfSocketPairIsSameUser()
{
    int fds[2];
    // Both ends of a socketpair belong to this process, so the peer is certainly the same user; a
    // descriptor of -1 must fail with a message.
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    QString error;
    QVERIFY2(TMessageChannel::PeerIsSameUser(fds[0], &error), qPrintable(error));
    close(fds[0]);
    close(fds[1]);
    QVERIFY(!TMessageChannel::PeerIsSameUser(-1, &error));
    QVERIFY(!error.isEmpty());
}

// A process of another user that reaches the socket gets no answer and delivers nothing.
void MessageChannelTest::otherUserIsCutOff()
{
    if (geteuid() != 0)
        QSKIP("needs root to run a client as another user");
    TestHome home;
    Receiver receiver;
    TMessageServer server(&receiver, {WindowMessage::OutsideSignal});
    const QString name = TMessageChannel::ServerName(QStringLiteral("Test"));
    QVERIFY(server.Listen(name));
    // Open the socket file to everybody, so that only the peer check stands in the way.
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    // 0x7777 sets every read, write and execute bit that Qt's permission flags define, for owner,
    // user, group and others.
    QVERIFY(QFile::setPermissions(QString::fromLocal8Bit(path), QFileDevice::Permissions(0x7777)));
    const QByteArray frame = TMessageChannel::EncodeFrame(4024, OutsideSignalKey, 5);

    // The child uses only system calls and _exit, leaving Qt state and the test objects alone; its
    // exit code is its report.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = connectAsNobody(path);
        if (fd < 0)
            _exit(9 - fd);
        if (write(fd, frame.constData(), size_t(frame.size())) != frame.size())
            _exit(12);
        char answer[16];
        // The server hangs up: end of file (or a reset), never an answer.
        _exit(read(fd, answer, sizeof answer) > 0 ? 13 : 0);
    }
    // exitCodeOf keeps the event loop running, so the server can see and refuse the connection
    // while the child waits.
    QCOMPARE(exitCodeOf(child), 0);
    // A short wait lets any late delivery arrive before the receiver is checked.
    QTest::qWait(20);
    QVERIFY(receiver.received.isEmpty());
    QVERIFY2(todaysLog().contains(QStringLiteral("拒绝其他用户发来的消息")), qPrintable(todaysLog()));
}

// Install.ini SignalGroup: a list feed running as another account, in that group.
void MessageChannelTest::memberOfTheSignalGroupSendsOnlyItsMessages()
{
    if (geteuid() != 0)
        QSKIP("needs root to run a client as another user");
    TestHome home;
    Receiver receiver;
    TMessageServer server(&receiver, {WindowMessage::OutsideSignal, WindowMessage::BringToFront});
    // An unknown group is rejected; nogroup, the group connectAsNobody takes, may send only
    // OutsideSignal, though the server accepts BringToFront from its own user.
    QVERIFY(!server.AllowGroup(QStringLiteral("no-such-group-kestrel"), {WindowMessage::OutsideSignal}));
    QVERIFY(server.AllowGroup(QStringLiteral("nogroup"), {WindowMessage::OutsideSignal}));
    const QString name = TMessageChannel::ServerName(QStringLiteral("Test"));
    QVERIFY(server.Listen(name));
    // No permissions opened by hand: the group reaches the socket through its own rights.
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    const QByteArray signal = TMessageChannel::EncodeFrame(4024, OutsideSignalKey, 5);
    const QByteArray bringToFront = TMessageChannel::EncodeFrame(int(WindowMessage::BringToFront), 0, 0);

    const pid_t child = fork();
    if (child == 0) {
        const int fd = connectAsNobody(path);
        if (fd < 0)
            _exit(9 - fd);
        // Status of each answer: the signal handled (0), bringing to front refused (1).
        int code = 0;
        for (const QByteArray* frame : {&signal, &bringToFront}) {
            char answer[16];
            // Each answer must arrive in full, 16 bytes, before the next frame is written.
            if (write(fd, frame->constData(), size_t(frame->size())) != frame->size() ||
                read(fd, answer, sizeof answer) != sizeof answer)
                _exit(12);
            // The first byte of each answer is its status: handled signal 0 then refused
            // BringToFront 1 gives 0 * 2 + 1 = 1.
            code = code * 2 + answer[0];
        }
        // Any other pattern exits 20 + code, for example 20 when both were handled.
        _exit(code == 1 ? 0 : 20 + code);
    }
    QCOMPARE(exitCodeOf(child), 0);
    // Only the signal reached the receiver; the refused message did not.
    QCOMPARE(receiver.received.size(), 1);
    QCOMPARE(receiver.received.first().Msg, WindowMessage::OutsideSignal);
}

void MessageChannelTest::secondInstanceIsRefusedTheLock()
{
    TestHome home;
    // Held by unique_ptr so that reset can release the lock midway and let second take it.
    auto first = std::make_unique<TInstanceGuard>(QStringLiteral("GateStation"));
    QString error;
    QVERIFY(first->TryLock(&error));
    TInstanceGuard second(QStringLiteral("GateStation"));
    QVERIFY(!second.TryLock(&error));
    // Being refused by a live holder is not an error: error stays empty.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    TInstanceGuard other(QStringLiteral("ManualDesk"));
    // A different program name uses a different lock.
    QVERIFY(other.TryLock());
    first.reset();
    QVERIFY(second.TryLock());
}

void MessageChannelTest::lockOfDeadProcessIsTakenOver()
{
    TestHome home;
    TInstanceGuard guard(QStringLiteral("GateStation"));
    const QString path = guard.lockFilePath();
    const pid_t child = fork();
    if (child == 0) {
        QLockFile lock(path);
        // Ends without unlocking, as a crashed program would.
        _exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    // A blocking wait is enough here: no server needs the event loop.
    QCOMPARE(waitpid(child, &status, 0), child);
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(QFile::exists(path));
    QVERIFY(guard.TryLock());
}

// QTEST_GUILESS_MAIN provides a QCoreApplication, which is enough for the event loops, sockets and
// timers used here.
QTEST_GUILESS_MAIN(MessageChannelTest)
#include "test_messagechannel.moc"
