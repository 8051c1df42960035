/*
 * Installs a workstation home or joins one to an already installed PostgreSQL database, in ordered
 * steps that create directories, write INI files and Install.ini values, and build the schema.
 * run() goes prepare, openDatabase, runSteps and then makes the home private. join() needs
 * PostgreSQL, checks that the database already holds the schema at the current version under the
 * same key, and skips the step that writes the database. The steps are the core ones plus those
 * registered through InitSteps::add, sorted by order on every call. SchemaInstaller splits scripts
 * on lines holding only ";", and it runs the schema, the seed scripts and sysconfig.tsv inside one
 * transaction.
 */
#include "HomeInstaller.h"

#include "ConfigDataModule.h"
#include "DbSession.h"
#include "DesCipher.h"
#include "FileOper.h"
#include "Gbk.h"
#include "MainDataModule.h"
#include "SqlDialect.h"
#include "SysOper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSql>

#include <algorithm>

namespace {
// Relative to the home: dbConnFor stores it this way in Config.ini, and parseDBConn resolves it
// against AppDir, so openDatabase joins it to the home itself during installation.
const QString SqliteDatabase = QStringLiteral("Data/kestrel.db");

// Steps registered through InitSteps::add; a function-local static, so the list exists on first
// use, whenever that is.
QList<InitStep>& added()
{
    static QList<InitStep> steps;
    return steps;
}

// Keeps the message in the context and returns false, so that a check can end in one line with
// "return fail(…)".
bool fail(InitContext& context, const QString& error)
{
    context.error = error;
    return false;
}

// home always ends in '/' (prepare makes it so), so a directory name is simply appended; mkpath
// also succeeds on an existing directory, so this step can be repeated.
bool layoutHome(InitContext& context)
{
    const QString home = context.options.home;
    for (const char* dir : {"Config", "LogFiles", "AlarmSound", "Image", "Report", "Temp", "Lib", "Data"}) {
        if (!QDir().mkpath(home + QLatin1String(dir)))
            return fail(context, QStringLiteral("无法创建目录:") + home + QLatin1String(dir));
    }
    return true;
}

// WriteIniFile returns only a bool, so the message sends the reader to the log for the cause.
bool writeIni(InitContext& context, const QString& path, const QString& section, const QString& key,
              const QString& value)
{
    if (TFileOper::WriteIniFile(path, section, key, value))
        return true;
    return fail(context, QStringLiteral("无法写入") + path + QStringLiteral(",详见日志"));
}

// For PostgreSQL, DBConn carries the "%s" placeholder and never the password. The reader port and
// baud default to 1001 and 115200, and && stops at the first write that fails.
bool writeConfigIni(InitContext& context)
{
    const QString path = context.options.home + QStringLiteral("Config/Config.ini");
    return writeIni(context, path, QStringLiteral("SysInfo"), QStringLiteral("DBConn"),
                    HomeInstaller::dbConnFor(context.options)) &&
           writeIni(context, path, QStringLiteral("IDCard"), QStringLiteral("portnum"),
                    context.value(QStringLiteral("reader-port"), QStringLiteral("1001"))) &&
           writeIni(context, path, QStringLiteral("IDCard"), QStringLiteral("combaud"),
                    context.value(QStringLiteral("reader-baud"), QStringLiteral("115200")));
}

// Option name → Install.ini key. Secrets other than the database password are not taken
// from the command line; their defaults apply until the file is edited.
const QList<QPair<QString, QString>>& installKeys()
{
    static const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("company-type"), QStringLiteral("CompanyType")},
        {QStringLiteral("company-id"), QStringLiteral("CompanyId")},
        {QStringLiteral("company-num"), QStringLiteral("CompanyNum")},
        {QStringLiteral("company-name"), QStringLiteral("CompanyName")},
        {QStringLiteral("unit-name"), QStringLiteral("UnitName")},
        {QStringLiteral("install-id"), QStringLiteral("InstallId")},
        {QStringLiteral("config-service-host"), QStringLiteral("ConfigServiceHost")},
        {QStringLiteral("config-service-port"), QStringLiteral("ConfigServicePort")},
        {QStringLiteral("config-service-path"), QStringLiteral("ConfigServicePath")},
        {QStringLiteral("reader-model"), QStringLiteral("ReaderModel")},
        {QStringLiteral("reader-data-dir"), QStringLiteral("ReaderDataDir")},
        {QStringLiteral("admin-name"), QStringLiteral("AdminName")},
    };
    return keys;
}

bool writeInstallIni(InitContext& context)
{
    // Each key is written, even when the option was not given and has no demo value; it is then
    // written empty.
    for (const auto& [option, key] : installKeys()) {
        if (!TDM_Main::WriteInstallValue(key, context.value(option)))
            return fail(context, QStringLiteral("无法写入Config/Install.ini,详见日志"));
    }
    // Without a key of its own the built-in default applies.
    if (!context.options.configKey.isEmpty() &&
        !TDM_Main::WriteInstallValue(QStringLiteral("ConfigKey"), context.options.configKey))
        return fail(context, QStringLiteral("无法写入Config/Install.ini,详见日志"));
    if (!TDM_Main::WriteInstallValue(QStringLiteral("DbPassword"), context.options.dbPassword))
        return fail(context, QStringLiteral("无法写入Config/Install.ini,详见日志"));
    return true;
}

// Surveillance categories "00" to "09" record the person type of the same code. An existing
// file is installation data and stays.
bool writeZdryTypeIni(InitContext& context)
{
    const QString path = context.options.home + QStringLiteral("Config/ZdryType.ini");
    if (QFileInfo::exists(path))
        return true;
    // "0" plus a single digit gives "00" to "09"; this holds only while i stays below 10.
    for (int i = 0; i < 10; ++i) {
        const QString code = QStringLiteral("0") + QString::number(i);
        if (!writeIni(context, path, QStringLiteral("ZDRYTYPE"), QStringLiteral("ZDRY_") + code, code))
            return false;
    }
    return true;
}

bool installDatabase(InitContext& context)
{
    QString error;
    if (!SchemaInstaller::install(DbSession::Main, context.options.dbDir, error))
        return fail(context, error);
    return true;
}

// Orders 10 to 50 fix the sequence. An added step with the same order as a core step runs after
// it, since all() puts the core steps first and uses stable_sort.
QList<InitStep> coreSteps()
{
    InitStep install{QStringLiteral("install-ini"), 30, false, {}, {}, {}, writeInstallIni};
    // Every Install.ini option becomes a value option of this step, so every one of them can be
    // given on the command line.
    for (const auto& pair : installKeys())
        install.valueOptions << pair.first;
    // With --demo, "JCZ" (3 characters) plus "0000000000" (10 characters) gives the 13-character
    // terminal number that checkValues demands.
    install.demoValues = {{QStringLiteral("company-type"), QStringLiteral("JCZ")},
                          {QStringLiteral("company-id"), QStringLiteral("0000000000")},
                          {QStringLiteral("company-num"), QStringLiteral("000000")},
                          {QStringLiteral("company-name"), QStringLiteral("演示检查站")},
                          {QStringLiteral("unit-name"), QStringLiteral("演示公安分局")},
                          {QStringLiteral("install-id"), QStringLiteral("DEMO-0001")},
                          {QStringLiteral("reader-model"), QStringLiteral("1")},
                          {QStringLiteral("admin-name"), QStringLiteral("admin")},
                          // The configuration service is kestrel-services on this machine.
                          {QStringLiteral("config-service-host"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("config-service-port"), QStringLiteral("18650")},
                          {QStringLiteral("config-service-path"), QStringLiteral("/Service.asmx")}};
    install.usage = QStringLiteral("--company-type X --company-id Y [--company-num N --company-name T --unit-name T "
                                   "--install-id I --reader-model 1|3 --reader-data-dir D --admin-name A "
                                   "--config-service-host H --config-service-port P --config-service-path U]"
                                   "  (ConfigKey: KESTREL_CONFIG_KEY or prompt; the same on every workstation)");
    return {
        {QStringLiteral("layout"), 10, false, {}, {}, {}, layoutHome},
        {QStringLiteral("config-ini"),
         20,
         false,
         {QStringLiteral("reader-port"), QStringLiteral("reader-baud")},
         {},
         QStringLiteral("[--reader-port 1001 --reader-baud 115200]"),
         writeConfigIni},
        install,
        {QStringLiteral("zdrytype-ini"), 40, false, {}, {}, {}, writeZdryTypeIni},
        {QStringLiteral("database"), 50, false, {}, {}, {}, installDatabase, true},
    };
}

// SQLite lists its own sqlite_ tables (such as sqlite_sequence) among the tables; dropping them
// from the list keeps a database without Kestrel tables reading as empty.
QStringList userTables(const QSqlDatabase& db)
{
    QStringList tables = db.tables(QSql::Tables);
    tables.erase(std::remove_if(tables.begin(), tables.end(),
                                [](const QString& t) { return t.startsWith(QLatin1String("sqlite_")); }),
                 tables.end());
    return tables;
}

// Runs before any file or the database is touched. A --postgres text holding "%s" or the word
// "password" in any case is refused, because dbConnFor appends ";Password=%s" itself and
// parseDBConn takes two placeholders as an error.
bool checkValues(InitContext& context)
{
    const InitOptions& o = context.options;
    if (o.driver == QLatin1String("QPSQL")) {
        if (o.postgres.isEmpty())
            return fail(context, QStringLiteral("需要 --postgres \"Host=…;Port=…;Database=…;User=…\""));
        if (o.postgres.contains(QLatin1String("%s")) ||
            o.postgres.contains(QLatin1String("password"), Qt::CaseInsensitive))
            return fail(context,
                        QStringLiteral("--postgres 中不能写密码;密码取自环境变量 KESTREL_DB_PASSWORD 或终端输入"));
    }
    const QString terminal =
        context.value(QStringLiteral("company-type")) + context.value(QStringLiteral("company-id"));
    if (context.value(QStringLiteral("company-type")).isEmpty() ||
        context.value(QStringLiteral("company-id")).isEmpty())
        return fail(context, QStringLiteral("需要 --company-type 和 --company-id(或 --demo)"));
    // Type and id together must give 13 characters: "JCZ" and "0000000000" pass, while "JCZ" and
    // "000000000" (12 characters) fail with the joined text in the message.
    if (terminal.size() != 13)
        return fail(context,
                    QStringLiteral("--company-type 与 --company-id 合起来应为13个字符(终端编号),现为:") + terminal);
    const QString model = context.value(QStringLiteral("reader-model"), QStringLiteral("1"));
    if (model != QLatin1String("1") && model != QLatin1String("3"))
        return fail(context, QStringLiteral("--reader-model 只能是 1 或 3"));
    // An empty value passes (ok stays true), so writeConfigIni's defaults apply; "abc" fails.
    for (const char* key : {"reader-port", "reader-baud"}) {
        const QString value = context.value(QLatin1String(key));
        bool ok = true;
        if (!value.isEmpty())
            value.toInt(&ok);
        if (!ok)
            return fail(context, QStringLiteral("--") + QLatin1String(key) + QStringLiteral(" 应为整数"));
    }
    return true;
}

// Opens the main connection for installation. The SQLite file goes under the home rather than
// AppDir, and create lets SQLite make the file. Existing tables stop the install unless --force is
// given and the optional confirmation agrees; then they are all dropped.
bool openDatabase(InitContext& context)
{
    const InitOptions& o = context.options;
    // The layout step, which also makes Data, runs only after this, but the SQLite file is created
    // on open and needs its directory now.
    if (o.driver != QLatin1String("QPSQL") && !QDir().mkpath(o.home + QStringLiteral("Data")))
        return fail(context, QStringLiteral("无法创建目录:") + o.home + QStringLiteral("Data"));
    DbConnSettings settings;
    QString error;
    if (!DbSession::parseDBConn(HomeInstaller::dbConnFor(o), o.dbPassword, settings, error))
        return fail(context, error);
    if (settings.driver == QLatin1String("QSQLITE"))
        settings.database = o.home + SqliteDatabase;
    settings.create = true;
    DbSession::configure(settings);
    if (!DbSession::open(DbSession::Main, &error))
        return fail(context, QStringLiteral("数据库连接失败:") + error);
    // The summary is taken before anything is dropped, so both the refusal and the confirmation
    // show how many records would be lost.
    if (SchemaInstaller::hasTables(DbSession::Main)) {
        const QString deleting = SchemaInstaller::contentSummary(DbSession::Main);
        if (!o.force)
            return fail(context, QStringLiteral("数据库中已有表(") + deleting +
                                     QStringLiteral("),未做任何改动;再装一台工作站请用 kestrel-admin join,"
                                                    "要清空后重新安装请加 --force"));
        if (o.confirmDrop && !o.confirmDrop(deleting))
            return fail(context, QStringLiteral("未确认清空数据库,未做任何改动"));
        if (!SchemaInstaller::dropAll(DbSession::Main, error))
            return fail(context, QStringLiteral("清空数据库失败:") + error);
    }
    return true;
}

// Common start of run() and join(): the home, the values, the key; false with the error.
bool prepare(InitContext& context)
{
    InitOptions& o = context.options;
    if (o.home.isEmpty())
        o.home = TSysOper::GetAppPath();
    // absolutePath carries no trailing slash, so one is added and later code can append names
    // directly; a relative home such as "h" becomes "<current dir>/h/".
    o.home = QDir(o.home).absolutePath() + QLatin1Char('/');
    // Everything below (INI files, the SQLite path) is taken from the program directory.
    if (o.home != TSysOper::GetAppPath())
        qputenv("KESTREL_HOME", QFile::encodeName(o.home));
    if (o.dbDir.isEmpty())
        o.dbDir = SchemaInstaller::findDbDir();
    if (o.dbDir.isEmpty())
        return fail(context, QStringLiteral("找不到数据库脚本目录db/(可设置 KESTREL_SOURCE_DIR)"));
    if (!HomeInstaller::check(context))
        return false;
    // Set before the steps and before join's key check, so that whatever they encrypt or compare
    // uses this key; an empty key falls back to the built-in default, and a given one is
    // GBK-encoded.
    ZorvdesLib::SetConfigKey(o.configKey.isEmpty() ? ZorvdesLib::DefaultConfigKey() : Gbk::encode(o.configKey));
    return true;
}

// Demo-only steps are skipped without --demo, and when joining every step that writes the database
// is skipped. The first failure stops the run, with the step's name put in front of its error, for
// example "layout: " followed by the layout error; a step that failed without any text gets a
// generic one.
bool runSteps(InitContext& context, bool joining)
{
    for (const InitStep& step : InitSteps::all()) {
        if ((step.demoOnly && !context.options.demo) || (joining && step.writesDatabase))
            continue;
        if (!step.run(context)) {
            if (context.error.isEmpty())
                context.error = QStringLiteral("步骤失败");
            context.error = step.name + QStringLiteral(": ") + context.error;
            return false;
        }
        if (context.out)
            *context.out << step.name << ": ok\n";
    }
    return true;
}

// The database of a joining home: Kestrel's schema at the current version, under this key.
bool checkInstalledDatabase(InitContext& context)
{
    // An empty database means no first workstation has installed yet.
    if (!SchemaInstaller::hasTables(DbSession::Main))
        return fail(context, QStringLiteral("数据库中没有Kestrel的表:请先在第一台工作站上用 kestrel-admin init 安装"));
    QString error;
    switch (TDM_Config::CheckConfigKey(error)) {
    case TDM_Config::KeyCheck::Matches:
        break;
    // Only a warning: the key cannot be verified, but joining goes on.
    case TDM_Config::KeyCheck::Missing:
        if (context.out)
            *context.out << "join: 数据库中没有配置密钥校验值,无法验证配置密钥\n";
        break;
    case TDM_Config::KeyCheck::Failed:
        return fail(context, QStringLiteral("数据库中没有Kestrel的配置表:") + error);
    case TDM_Config::KeyCheck::Differs:
        return fail(context, QStringLiteral("配置密钥与数据库不一致:KESTREL_CONFIG_KEY 应为其他工作站 "
                                            "Config/Install.ini 中的 ConfigKey"));
    }
    QString version;
    bool found = false;
    if (!TDM_Config::ReadConfigItem(QStringLiteral("C9999"), version, found, error))
        return fail(context, QStringLiteral("无法读取数据库版本(C9999):") + error);
    // The stored text is trimmed before the comparison; when the item does not exist the message
    // reports version 0.
    if (version.trimmed() != SchemaInstaller::SchemaVersion)
        return fail(context, QStringLiteral("数据库版本为") + (found ? version.trimmed() : QStringLiteral("0")) +
                                 QStringLiteral(",应为") + SchemaInstaller::SchemaVersion +
                                 QStringLiteral(":请先在已安装的工作站上启动GateStation完成升级"));
    return true;
}
} // namespace

// Lookup order: the option as given, then with --demo a non-empty demo value from any step, then
// fallback. With --demo and no --company-type, this yields "JCZ".
QString InitContext::value(const QString& name, const QString& fallback) const
{
    auto it = options.values.constFind(name);
    if (it != options.values.cend())
        return it.value();
    if (options.demo) {
        const QString demo = InitSteps::demoValue(name);
        if (!demo.isEmpty())
            return demo;
    }
    return fallback;
}

void InitSteps::add(InitStep step)
{
    added().append(std::move(step));
}

QList<InitStep> InitSteps::all()
{
    // Rebuilt on every call, so steps added at any time are included; valueOptions and demoValue
    // pay for a full rebuild and sort each time.
    QList<InitStep> steps = coreSteps() + added();
    std::stable_sort(steps.begin(), steps.end(),
                     [](const InitStep& a, const InitStep& b) { return a.order < b.order; });
    return steps;
}

QStringList InitSteps::valueOptions()
{
    QStringList names;
    for (const InitStep& step : all())
        names << step.valueOptions;
    return names;
}

QString InitSteps::demoValue(const QString& name)
{
    // Steps are searched in order, so the first one by order that names the option wins.
    for (const InitStep& step : all()) {
        auto it = step.demoValues.constFind(name);
        if (it != step.demoValues.cend())
            return it.value();
    }
    return {};
}

QString HomeInstaller::dbConnFor(const InitOptions& options)
{
    // The user's "Host=…;Port=…" text is wrapped in the driver and a "%s" placeholder that
    // parseDBConn later replaces with the password.
    if (options.driver == QLatin1String("QPSQL"))
        return QStringLiteral("Driver=QPSQL;") + options.postgres + QStringLiteral(";Password=%s");
    return QStringLiteral("Driver=QSQLITE;Database=") + SqliteDatabase;
}

bool HomeInstaller::check(InitContext& context)
{
    return checkValues(context);
}

bool HomeInstaller::run(InitContext& context)
{
    // prepare must run first: it fixes the home, the script directory and the key that
    // openDatabase and the steps rely on.
    if (!prepare(context) || !openDatabase(context) || !runSteps(context, false))
        return false;
    // Steps copy files with their source's modes: the whole home is made private at the end.
    QString error;
    if (!TFileOper::MakePrivate(context.options.home, &error))
        return fail(context, QStringLiteral("无法修改权限: ") + error);
    return true;
}

bool HomeInstaller::join(InitContext& context)
{
    InitOptions& o = context.options;
    if (o.driver != QLatin1String("QPSQL"))
        return fail(context, QStringLiteral("join 需要 --postgres:多台工作站共用一个PostgreSQL数据库"));
    if (!prepare(context))
        return false;
    DbConnSettings settings;
    QString error;
    // Unlike openDatabase, nothing is created and no tables are dropped; the database must already
    // be installed.
    if (!DbSession::parseDBConn(dbConnFor(o), o.dbPassword, settings, error))
        return fail(context, error);
    DbSession::configure(settings);
    if (!DbSession::open(DbSession::Main, &error))
        return fail(context, QStringLiteral("数据库连接失败:") + error);
    if (!checkInstalledDatabase(context) || !runSteps(context, true))
        return false;
    // Also mends a home that an older installer or a copy left readable by others.
    if (!TFileOper::MakePrivate(o.home, &error))
        return fail(context, QStringLiteral("无法修改权限: ") + error);
    return true;
}

// Candidates are tried in this order: KESTREL_SOURCE_DIR/db, then db beside the executable, then
// ../share/kestrel/db, then the build-time source path. The first one that holds a schema
// directory wins, returned as an absolute path.
QString SchemaInstaller::findDbDir()
{
    QStringList candidates;
    const QString source = QString::fromLocal8Bit(qgetenv("KESTREL_SOURCE_DIR"));
    if (!source.isEmpty())
        candidates << source + QStringLiteral("/db");
    if (QCoreApplication::instance()) {
        const QString bin = QCoreApplication::applicationDirPath();
        candidates << bin + QStringLiteral("/db") << bin + QStringLiteral("/../share/kestrel/db");
    }
    candidates << QStringLiteral(KESTREL_SOURCE_DB_DIR);
    for (const QString& dir : candidates) {
        if (QFileInfo(dir + QStringLiteral("/schema")).isDir())
            return QDir(dir).absolutePath();
    }
    return {};
}

// A statement ends at a line holding only ";" once trimmed, so a ";" at the end of a code line
// never splits and bodies with inner semicolons stay whole. A chunk with only blank or "--" lines
// is dropped, and a final chunk without ";" is still kept. For example, "CREATE TABLE a(x int)",
// then ";", then "-- note", then ";" gives one statement.
QStringList SchemaInstaller::splitScript(const QString& text)
{
    QStringList statements;
    QStringList chunk;
    bool hasCode = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line == QLatin1String(";")) {
            if (hasCode)
                statements << chunk.join(QLatin1Char('\n'));
            chunk.clear();
            hasCode = false;
            continue;
        }
        chunk << raw;
        if (!line.isEmpty() && !line.startsWith(QLatin1String("--")))
            hasCode = true;
    }
    if (hasCode)
        statements << chunk.join(QLatin1Char('\n'));
    return statements;
}

// Whole-word and case-insensitive matching. Only lines that start with "--" are left out of the
// match, so a trailing comment on a code line still counts. The statements are returned whole,
// with their comment lines.
QStringList SchemaInstaller::statementsNaming(const QString& text, const QString& object)
{
    const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(object) + QStringLiteral("\\b"),
                                  QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const QString& statement : splitScript(text)) {
        QStringList code;
        for (const QString& line : statement.split(QLatin1Char('\n')))
            if (!line.trimmed().startsWith(QLatin1String("--")))
                code << line;
        if (word.match(code.join(QLatin1Char('\n'))).hasMatch())
            found << statement;
    }
    return found;
}

QString SchemaInstaller::schemaText(const QString& schemaFile, QString& error)
{
    const QString dir = findDbDir();
    QFile file(dir + QStringLiteral("/schema/") + schemaFile);
    if (dir.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取数据库结构文件") + schemaFile + QLatin1Char(' ') + file.errorString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

bool SchemaInstaller::hasTables(const QString& connectionName)
{
    return !userTables(DbSession::connection(connectionName)).isEmpty();
}

// A count that fails, for example on a table that does not exist, reads as 0 rather than stopping
// the summary.
QString SchemaInstaller::contentSummary(const QString& connectionName)
{
    const auto count = [&connectionName](const char* table) {
        SqlCall call(connectionName);
        return call.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)) && call.next()
                   ? call.value(0).toLongLong()
                   : qint64(0);
    };
    const qint64 domestic = count("T_LPerson");
    const qint64 foreign = count("T_FPerson");
    const qint64 alarms = count("T_AlarmInfo");
    const qint64 highRisk = count("T_AlarmGWRY");
    return QStringLiteral("登记记录") + QString::number(domestic + foreign) + QStringLiteral("条(境内") +
           QString::number(domestic) + QStringLiteral(",境外") + QString::number(foreign) +
           QStringLiteral("),报警记录") + QString::number(alarms + highRisk) + QStringLiteral("条(比对") +
           QString::number(alarms) + QStringLiteral(",高危地区") + QString::number(highRisk) + QStringLiteral(")");
}

// The dialect lists the drop statements for its backend; they run in that order, and the first
// failure stops with the statement and the driver's text.
bool SchemaInstaller::dropAll(const QString& connectionName, QString& error)
{
    QStringList statements;
    const SqlDialect& dialect = SqlDialect::of(DbSession::connection(connectionName).driverName());
    if (!dialect.dropSchemaSql(connectionName, statements, error))
        return false;
    for (const QString& statement : statements) {
        SqlCall call(connectionName);
        if (!call.exec(statement)) {
            error = statement + QStringLiteral(": ") + call.errorText();
            return false;
        }
    }
    return true;
}

// Each statement runs in its own SqlCall; the error names the file, gives the driver's text and
// shows the first 300 characters of the statement that failed.
bool SchemaInstaller::applyScript(const QString& connectionName, const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QStringList statements = splitScript(QString::fromUtf8(file.readAll()));
    for (const QString& statement : statements) {
        SqlCall call(connectionName);
        if (!call.exec(statement)) {
            error = QFileInfo(path).fileName() + QStringLiteral(": ") + call.errorText() + QStringLiteral("\n") +
                    statement.left(300);
            return false;
        }
    }
    return true;
}

bool SchemaInstaller::install(const QString& connectionName, const QString& dbDir, QString& error)
{
    const QString driver = DbSession::connection(connectionName).driverName();
    const QString schema = dbDir + QStringLiteral("/schema/") + SqlDialect::of(driver).schemaFile();
    // One transaction covers schema, seeds, system configuration and the key check value; any
    // early return leaves it uncommitted, so the guard rolls all of it back.
    DbTransaction transaction(connectionName);
    if (!transaction.isActive()) {
        error = transaction.errorText();
        return false;
    }
    if (!applyScript(connectionName, schema, error))
        return false;
    const QDir seeds(dbDir + QStringLiteral("/seed"));
    // Seed scripts run in file-name order, so a numeric prefix on their names fixes their
    // sequence.
    for (const QString& name : seeds.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        if (!applyScript(connectionName, seeds.filePath(name), error))
            return false;
    }
    if (!writeSysConfig(seeds.filePath(QStringLiteral("sysconfig.tsv")), error) ||
        !TDM_Config::AddConfigKeyCheck(error))
        return false;
    if (!transaction.commit()) {
        error = transaction.errorText();
        return false;
    }
    return true;
}

// Reads tab-separated rows of item, value and description, with an optional fourth column for the
// stored form, and inserts each row as a configuration item.
bool SchemaInstaller::writeSysConfig(const QString& tsvPath, QString& error)
{
    QFile file(tsvPath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = tsvPath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        const QString where =
            QFileInfo(tsvPath).fileName() + QStringLiteral(" 第") + QString::number(i + 1) + QStringLiteral("行: ");
        if (fields.size() < 3) {
            error = where + QStringLiteral("应有项目、值、说明三列");
            return false;
        }
        // Only the item name is trimmed; the value and the description are stored exactly as
        // written.
        const QString item = fields[0].trimmed();
        // The file names the stored form too; it must agree with the program's.
        if (fields.size() > 3 && !fields[3].trimmed().isEmpty() &&
            (fields[3].trimmed() == QLatin1String("base64")) != TDM_Config::IsBase64Item(item)) {
            error = where + item + QStringLiteral("的存储形式与程序不一致:") + fields[3].trimmed();
            return false;
        }
        if (!TDM_Config::InsertConfigItem(item, fields[1], fields[2], QStringLiteral("0"), error)) {
            error = where + item + QLatin1Char(' ') + error;
            return false;
        }
    }
    return true;
}
