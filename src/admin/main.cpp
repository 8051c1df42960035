#include "AdminCommand.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    const AdminCommand* command = args.isEmpty() ? nullptr : AdminCommands::find(args.first());
    if (!command) {
        err << "usage: kestrel-admin COMMAND [ARGS]\n";
        for (const auto& c : AdminCommands::all())
            err << "  " << c.usage << "\n";
        return 2;
    }
    args.removeFirst();
    return command->run(args, out, err);
}
