#include "AdminCommand.h"
#include "FileOper.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // Whatever the tool writes into a home stays its user's alone.
    TFileOper::SetPrivateUmask();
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
