/*
 * Encrypts text to hex, or decrypts hex back, with the DES library, using the installation's own
 * configuration key when Install.ini supplies one. --home is stripped from the arguments and
 * exported as KESTREL_HOME before the key is read, leaving exactly the action and its one operand.
 */
#include "AdminCommand.h"

#include "DesCipher.h"
#include "FileOper.h"
#include "Gbk.h"
#include "SysOper.h"

namespace {
const QString Usage = QStringLiteral("cipher encrypt TEXT | cipher decrypt HEX [--home DIR]");

// The installation may carry its own configuration key; without one the built-in key applies.
void useInstallationKey()
{
    const QString key = TFileOper::ReadIniFile(TSysOper::GetAppPath() + QStringLiteral("Config/Install.ini"),
                                               QStringLiteral("Install"), QStringLiteral("ConfigKey"));
    if (!key.isEmpty())
        ZorvdesLib::SetConfigKey(Gbk::encode(key));
}

int runCipher(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    // Only the first --home is taken, and its value must follow it; otherwise the usage is shown
    // with exit code 2.
    const qsizetype home = args.indexOf(QStringLiteral("--home"));
    if (home >= 0) {
        if (home + 1 >= args.size()) {
            err << "usage: kestrel-admin " << Usage << "\n";
            return 2;
        }
        qputenv("KESTREL_HOME", args[home + 1].toLocal8Bit());
        args.remove(home, 2);
    }
    if (args.size() != 2 || (args[0] != QLatin1String("encrypt") && args[0] != QLatin1String("decrypt"))) {
        err << "usage: kestrel-admin " << Usage << "\n";
        return 2;
    }
    useInstallationKey();
    // Library failures arrive as DesError and become exit code 1.
    try {
        if (args[0] == QLatin1String("encrypt"))
            out << ZorvdesLib::EncryptTextHex(args[1]) << "\n";
        else
            out << ZorvdesLib::DecryptTextHex(args[1]) << "\n";
    } catch (const DesError& error) {
        err << error.text() << "\n";
        return 1;
    }
    return 0;
}

const AdminCommandRegistration registration({QStringLiteral("cipher"), Usage, runCipher});
} // namespace
