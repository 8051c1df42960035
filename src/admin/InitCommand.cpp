#include "AdminCommand.h"

#include "HomeInstaller.h"

#include <QFile>

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
const QString Synopsis = QStringLiteral("init --home DIR [--sqlite | --postgres \"Host=…;Port=…;Database=…;User=…\"] "
                                        "[--force] [--demo] [--company-type X --company-id Y …]");

// Built when needed: steps of other files register themselves during static initialisation.
QString usage()
{
    QString text = Synopsis;
    for (const InitStep& step : InitSteps::all()) {
        if (!step.usage.isEmpty())
            text += QStringLiteral("\n    ") + step.usage;
    }
    return text;
}

// Read from the terminal without echo; never from the command line, where every user of
// the machine could read it.
bool promptPassword(QString& password, QTextStream& err)
{
    if (!isatty(STDIN_FILENO))
        return false;
    err << "数据库密码: " << Qt::flush;
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string line;
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n')
        line.push_back(char(c));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    err << "\n" << Qt::flush;
    password = QString::fromLocal8Bit(line.c_str());
    return true;
}

bool dbPassword(const InitOptions& options, QString& password, QTextStream& err)
{
    if (options.driver != QLatin1String("QPSQL"))
        return true; // the SQLite file has none
    if (qEnvironmentVariableIsSet("KESTREL_DB_PASSWORD")) {
        password = qEnvironmentVariable("KESTREL_DB_PASSWORD");
        return true;
    }
    if (options.demo)
        return true;
    if (promptPassword(password, err))
        return true;
    err << "init: 需要数据库密码:设置环境变量 KESTREL_DB_PASSWORD,或在终端中运行\n";
    return false;
}

int runInit(const QStringList& args, QTextStream& out, QTextStream& err)
{
    InitOptions options;
    const QStringList valueOptions = InitSteps::valueOptions();
    auto bad = [&](const QString& why) {
        err << "init: " << why << "\nusage: kestrel-admin " << usage() << "\n";
        return 2;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--sqlite")) {
            options.driver = QStringLiteral("QSQLITE");
        } else if (arg == QLatin1String("--force")) {
            options.force = true;
        } else if (arg == QLatin1String("--demo")) {
            options.demo = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            const QString name = arg.mid(2);
            if (name != QLatin1String("home") && name != QLatin1String("postgres") && !valueOptions.contains(name))
                return bad(QStringLiteral("未知选项 ") + arg);
            if (i + 1 >= args.size())
                return bad(arg + QStringLiteral(" 缺少值"));
            const QString value = args[++i];
            if (name == QLatin1String("home")) {
                options.home = value;
            } else if (name == QLatin1String("postgres")) {
                options.driver = QStringLiteral("QPSQL");
                options.postgres = value;
            } else {
                options.values.insert(name, value);
            }
        } else {
            return bad(QStringLiteral("多余的参数 ") + arg);
        }
    }
    if (options.home.isEmpty())
        return bad(QStringLiteral("需要 --home DIR"));
    InitContext context;
    context.options = options;
    context.out = &out;
    if (!HomeInstaller::check(context)) {
        err << "init: " << context.error << "\n";
        return 1;
    }
    if (!dbPassword(context.options, context.options.dbPassword, err))
        return 1;
    if (!HomeInstaller::run(context)) {
        err << "init: " << context.error << "\n";
        return 1;
    }
    out << "init: " << context.options.home << " 已就绪\n";
    return 0;
}

const AdminCommandRegistration registration({QStringLiteral("init"), Synopsis, runInit});
} // namespace
