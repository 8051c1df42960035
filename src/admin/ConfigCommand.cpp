/*
 * Reads or writes one configuration item in a home's database. The arguments are normalised first:
 * --home is exported and --force is removed. The item is then validated before any connection is
 * made. It must be five characters long; for set, it must also be a catalogue item unless forced,
 * and its value must pass the item check. set updates an existing item or inserts a new one.
 */
#include "AdminCommand.h"

#include "ConfigDataModule.h"
#include "FileOper.h"
#include "MainDataModule.h"

namespace {
const QString Usage = QStringLiteral("config get ITEM | config set ITEM VALUE [--force] [--home DIR]  "
                                     "(--force: an item outside the catalogue)");

int usageError(QTextStream& err)
{
    err << "usage: kestrel-admin " << Usage << "\n";
    return 2;
}

int runConfig(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    const qsizetype home = args.indexOf(QStringLiteral("--home"));
    if (home >= 0) {
        if (home + 1 >= args.size())
            return usageError(err);
        qputenv("KESTREL_HOME", args[home + 1].toLocal8Bit());
        args.remove(home, 2);
    }
    // removeAll takes --force from any position, so it may come before or after the item.
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    const bool get = args.size() == 2 && args[0] == QLatin1String("get");
    const bool set = args.size() == 3 && args[0] == QLatin1String("set");
    if (!get && !set)
        return usageError(err);
    const QString item = args[1].trimmed();
    // Checked after trimming, so " S0027 " passes as S0027; a wrong length counts as a usage
    // error.
    if (item.size() != 5) {
        err << "config: 配置项编号应为5个字符: " << item << "\n";
        return 2;
    }
    if (set) {
        // A value the programs cannot read would stop GateStation at its next start.
        if (!force && !TDM_Config::IsKnownItem(item)) {
            err << "config: 未知的配置项 " << item << "(确需写入请加 --force)\n";
            return 1;
        }
        // The value check runs even with --force, so forcing skips only the catalogue lookup.
        if (const QString wrong = TDM_Config::CheckItemValue(item, args[2]); !wrong.isEmpty()) {
            err << "config: " << wrong << "\n";
            return 1;
        }
    }

    TDM_Main dm;
    if (!dm.ReadInstallInfo()) {
        err << "config: 读取安装信息失败,详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }
    if (!dm.GetConnectionDB()) {
        err << "config: 连接数据库失败(Config/Config.ini 的 DBConn),详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }
    QString value;
    QString error;
    bool found = false;
    // A false return is a read failure. A missing item is reported through found instead, which
    // get turns into an error and set turns into an insert.
    if (!TDM_Config::ReadConfigItem(item, value, found, error)) {
        err << "config: " << item << ": " << error << "\n";
        return 1;
    }
    if (get) {
        if (!found) {
            err << "config: 配置项 " << item << " 不存在\n";
            return 1;
        }
        out << value << "\n";
        return 0;
    }
    const bool written = found ? TDM_Config::UpdateConfigItem(item, args[2], error)
                               : TDM_Config::InsertConfigItem(item, args[2], QString(), QStringLiteral("0"), error);
    if (!written) {
        err << "config: " << item << ": " << error << "\n";
        return 1;
    }
    return 0;
}

const AdminCommandRegistration registration({QStringLiteral("config"), Usage, runConfig});
} // namespace
