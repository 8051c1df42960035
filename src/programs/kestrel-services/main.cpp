/*
 * Entry point of kestrel-services. It first takes --home and --port, with their values, out of the
 * arguments wherever they appear. "mode" then writes a fault mode into the home folder and exits.
 * Otherwise, after an optional "serve", it listens with TServiceStandIn and logs each request to
 * standard output until SIGTERM or SIGINT. Exit code 2 means bad usage, 1 means a failed write or
 * listen, and 0 means the mode was written or the loop ended.
 */
#include "ServiceStandIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const char* const Usage =
    "usage: kestrel-services [serve] [--home DIR] [--port N]\n"
    "       kestrel-services mode normal|silent|\"slow N\"|http500|code-1|empty|null|string-result [--home DIR]\n"
    "HOME defaults to $KESTREL_HOME, else the current folder; the port to 18650.\n";

// The two ends of a socket pair: the signal handler writes to [1], and the event loop watches [0].
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // write is safe to call inside a signal handler; its result is ignored because the handler has
    // no way to report a failure.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the stand-in closes its port cleanly.
void quitOnSignals(QCoreApplication& app)
{
    // If the pair cannot be made, no handlers are installed and the signals keep their default
    // behaviour, ending the process without leaving the loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    // Any byte on the read end makes the notifier fire, and that ends the event loop from normal
    // code instead of from the handler.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    QString home = qEnvironmentVariable("KESTREL_HOME", QDir::currentPath());
    quint16 port = TServiceStandIn::DefaultPort;
    const qsizetype homeAt = args.indexOf(QStringLiteral("--home"));
    if (homeAt >= 0) {
        // A --home given last, with no folder after it, is a usage error.
        if (homeAt + 1 >= args.size()) {
            err << Usage;
            return 2;
        }
        home = args[homeAt + 1];
        // Removing the flag together with its value leaves only the command words, which the
        // checks below then test.
        args.remove(homeAt, 2);
    }
    const qsizetype portAt = args.indexOf(QStringLiteral("--port"));
    if (portAt >= 0) {
        bool ok = false;
        // value() returns an empty string when --port is last, and toUInt then fails. For example,
        // "--port 70000" and "--port 0" both exit with code 2.
        const uint value = args.value(portAt + 1).toUInt(&ok);
        if (!ok || value == 0 || value > 65535) {
            err << Usage;
            return 2;
        }
        port = static_cast<quint16>(value);
        args.remove(portAt, 2);
    }
    if (!args.isEmpty() && args.first() == QLatin1String("mode")) {
        // The words after "mode" are joined with spaces, so «mode slow 5» and «mode "slow 5"»
        // parse the same. A bare "mode" fails the size check.
        const std::optional<ServiceFaultMode> mode = ServiceFaultMode::parse(args.mid(1).join(QLatin1Char(' ')));
        if (args.size() < 2 || !mode) {
            err << Usage;
            return 2;
        }
        QString error;
        if (!TServiceStandIn::WriteMode(home, *mode, &error)) {
            err << "kestrel-services: " << error << "\n";
            return 1;
        }
        out << "mode: " << mode->toString() << "\n";
        return 0;
    }
    // "serve" is optional; any other word left over is a usage error.
    if (!args.isEmpty() && args.first() == QLatin1String("serve"))
        args.removeFirst();
    if (!args.isEmpty()) {
        err << Usage;
        return 2;
    }
    TServiceStandIn standIn(home);
    QString error;
    if (!standIn.listen(port, &error)) {
        err << "kestrel-services: 127.0.0.1:" << port << ": " << error << "\n";
        return 1;
    }
    // The signal handlers are installed only after the port is open.
    quitOnSignals(app);
    out << "kestrel-services: " << standIn.url(QString()) << " home " << QDir(home).absolutePath() << "\n"
        << "  key persons " << standIn.url(TServiceStandIn::KeyPersonPath) << ", population "
        << standIn.url(TServiceStandIn::PopulationPath) << ", SOAP " << standIn.url(TServiceStandIn::SoapPath) << "\n";
    out.flush();
    // The lambda holds out by reference, which is valid because out outlives exec() in main. Each
    // request prints one line with the time, the service and what it was answered with.
    QObject::connect(&standIn, &TServiceStandIn::requestReceived, &app, [&out](const ServiceRequest& request) {
        out << request.time.toString(QStringLiteral("HH:mm:ss")) << " " << request.service << " "
            << request.answeredWith << "\n";
        out.flush();
    });
    return QCoreApplication::exec();
}
