/*
 * Prints the pinyin initials of the arguments, joined with single spaces, through
 * TSysOper::GetStrPy; without arguments it prints the usage and exits with 2.
 */
#include "AdminCommand.h"

#include "SysOper.h"

namespace {
const QString Usage = QStringLiteral("pinyin TEXT...   (pinyin initials, as stored with every registration)");

int runPinyin(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.isEmpty()) {
        err << "usage: kestrel-admin " << Usage << "\n";
        return 2;
    }
    // The arguments are joined with single spaces, so a name split by the shell is converted as
    // one text.
    out << TSysOper::GetStrPy(args.join(QLatin1Char(' '))) << "\n";
    return 0;
}

const AdminCommandRegistration registration({QStringLiteral("pinyin"), Usage, runPinyin});
} // namespace
