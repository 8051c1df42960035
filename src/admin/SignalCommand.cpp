/*
 * Implements the "signal" admin command, which sends one numbered message with two integer
 * parameters to a running station program and prints the program's reply. runSignal first strips
 * the --home and --program options with takeOption. It then requires exactly three integers within
 * their ranges. It builds the program's server name from the program name and the application
 * path, and hands the message to TMessageChannel::Send together with the owner id of the
 * application path. The command registers itself through a static AdminCommandRegistration, so the
 * tool can find it by name and list its usage.
 */
#include "AdminCommand.h"

#include "MessageChannel.h"
#include "SysOper.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {
const QString Usage =
    QStringLiteral("signal MESSAGE WPARAM LPARAM [--home DIR] [--program GateStation|ManualDesk|LiveMonitor]"
                   "  (e.g. signal 4024 4026 VALUE, signal 4027 0 0)");

// Prints the optional reason, then the usage line. Exit code 2 marks a usage mistake, which keeps
// it apart from the 1 returned when sending fails.
int usageError(QTextStream& err, const QString& why = QString())
{
    if (!why.isEmpty())
        err << "signal: " << why << "\n";
    err << "usage: kestrel-admin " << Usage << "\n";
    return 2;
}

// Removes "name value" from args and returns the value. An option given as the last word, with no
// value after it, sets bad instead. Only the first occurrence is taken, so a repeated option stays
// in args and then fails the three-word check in runSignal.
bool takeOption(QStringList& args, const QString& name, QString& value, bool& bad)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return false;
    if (at + 1 >= args.size()) {
        bad = true;
        return false;
    }
    value = args[at + 1];
    args.remove(at, 2);
    return true;
}

int runSignal(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    bool bad = false;
    QString home;
    QString program = QStringLiteral("GateStation");
    // The home is handed on through the KESTREL_HOME environment variable, made absolute against
    // the current directory.
    if (takeOption(args, QStringLiteral("--home"), home, bad))
        qputenv("KESTREL_HOME", QFile::encodeName(QDir(home).absolutePath()));
    takeOption(args, QStringLiteral("--program"), program, bad);
    // Both options are gone by now, so exactly MESSAGE, WPARAM and LPARAM must remain; for
    // example, "signal 4027 0 0 --program ManualDesk" leaves three words.
    if (bad || args.size() != 3)
        return usageError(err);
    if (program != QLatin1String("GateStation") && program != QLatin1String("ManualDesk") &&
        program != QLatin1String("LiveMonitor"))
        return usageError(err, QStringLiteral("未知程序 ") + program);
    qint64 numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Parses in base 10 and requires the whole word to be a number, so "12x", "0x10" or an
        // empty word is refused.
        numbers[i] = args[i].toLongLong(&ok);
        if (!ok)
            return usageError(err, QStringLiteral("应为整数: ") + args[i]);
    }
    // The message number must fit 16 bits, from 0 to 65535.
    if (numbers[0] < 0 || numbers[0] > 0xFFFF)
        return usageError(err, QStringLiteral("消息号超出范围: ") + args[0]);
    // The programs keep a parameter as a 32-bit integer: a larger one would arrive cut.
    for (int i = 1; i < 3; ++i) {
        if (numbers[i] < std::numeric_limits<qint32>::min() || numbers[i] > std::numeric_limits<qint32>::max())
            return usageError(err, QStringLiteral("参数超出32位整数范围: ") + args[i]);
    }

    const QString server = TMessageChannel::ServerName(program, TSysOper::GetAppPath());
    // The program runs as the owner of its home; a member of its signal group may be another
    // user (Install.ini SignalGroup).
    const qint64 owner = QFileInfo(TSysOper::GetAppPath()).ownerId();
    qint64 result = 0;
    QString error;
    // 5000 bounds the wait for the reply. On failure the channel's error text is printed and the
    // exit code is 1; on success the reply value goes to standard output.
    if (!TMessageChannel::Send(server, WindowMessage(int(numbers[0])), numbers[1], numbers[2], &result, &error, 5000,
                               owner)) {
        err << "signal: " << program << ": " << error << "\n";
        return 1;
    }
    out << result << "\n";
    return 0;
}

const AdminCommandRegistration registration({QStringLiteral("signal"), Usage, runSignal});
} // namespace
