#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

// What one installation run is asked to do (kestrel-admin init, or a test's database).
struct InitOptions
{
    QString home; // the program directory (becomes KESTREL_HOME); empty: AppDir
    QString driver = QStringLiteral("QSQLITE");
    QString postgres; // "Host=…;Port=…;Database=…;User=…" for QPSQL; the database must exist
    QString dbPassword;
    bool force = false; // empty a database that already holds tables
    // With force: told what emptying the database deletes (counts of registrations and
    // alarms) before anything is deleted; false keeps the database as it is. Unset: no question.
    std::function<bool(const QString& deleting)> confirmDrop;
    bool demo = false; // demonstration values for everything not given
    // The configuration key shared by every workstation of the database (Install.ini
    // ConfigKey); empty: the built-in default.
    QString configKey;
    QString dbDir; // holds schema/ and seed/; empty: SchemaInstaller::findDbDir()
    // "--name VALUE" options without the dashes: "company-type" → "JCZ".
    QMap<QString, QString> values;
};

struct InitContext
{
    InitOptions options;
    QTextStream* out = nullptr; // progress lines; may be null
    QString error;              // set by the step that fails
    // The option's value, else its demo default (with --demo), else fallback.
    QString value(const QString& name, const QString& fallback = QString()) const;
};

// One step of an installation. The core steps (layout 10, config-ini 20, install-ini 30,
// zdrytype-ini 40, database 50) are built in; later pieces add theirs, e.g. demo operator
// accounts or the reader stand-in, with an InitStepRegistration in a kestrel-admin source
// file. Steps run in ascending order on the open "main" connection.
struct InitStep
{
    QString name;
    int order = 100;
    bool demoOnly = false;
    QStringList valueOptions;          // the "--name VALUE" options the step reads
    QMap<QString, QString> demoValues; // defaults of those options under --demo
    QString usage;                     // one line for the usage text
    std::function<bool(InitContext&)> run;
    bool writesDatabase = false; // skipped when a home joins an installed database
};

class InitSteps
{
public:
    static void add(InitStep step);
    // Core and added steps, by order.
    static QList<InitStep> all();
    static QStringList valueOptions();
    static QString demoValue(const QString& name);
};

struct InitStepRegistration
{
    explicit InitStepRegistration(InitStep step) { InitSteps::add(std::move(step)); }
};

// Lays out a program directory, writes its INI files and installs the database.
class HomeInstaller
{
public:
    // Checks the values, opens the database (connection "main" of the calling thread, left
    // open), refuses one that holds tables unless force (which empties it), then runs every
    // step in order. False with context.error set when anything fails.
    static bool run(InitContext& context);
    // A further workstation on a PostgreSQL database that an earlier init installed: checks
    // that the schema is there at the current version and that the configuration key is the
    // database's, then lays out the home and writes its files without touching any table.
    static bool join(InitContext& context);
    // The checks of run() that need neither the database nor the password.
    static bool check(InitContext& context);
    // The DBConn line the options describe.
    static QString dbConnFor(const InitOptions& options);
};

// Schema and seed files under db/.
class SchemaInstaller
{
public:
    // $KESTREL_SOURCE_DIR/db, db/ or ../share/kestrel/db beside the program, the source tree.
    static QString findDbDir();
    // Statements of a script: each ends with a line holding only ";"; chunks of nothing but
    // blank and "--" lines are skipped.
    static QStringList splitScript(const QString& text);
    // The statements of a script whose code (not their "--" comments) names the object as a
    // whole word: a table with its keys, indexes and triggers.
    static QStringList statementsNaming(const QString& text, const QString& object);
    // The text of a schema file (schema/<file> under findDbDir()); empty with error when unreadable.
    static QString schemaText(const QString& schemaFile, QString& error);
    // The version the schema files install (configuration item C9999).
    static inline const QString SchemaVersion = QStringLiteral("1");
    static bool hasTables(const QString& connectionName);
    // What emptying the database would delete: registrations and alarms with their counts.
    static QString contentSummary(const QString& connectionName);
    // Drops every view, table and sequence of the connection's database.
    static bool dropAll(const QString& connectionName, QString& error);
    static bool applyScript(const QString& connectionName, const QString& path, QString& error);
    // schema/<driver>.sql, seed/*.sql by name, then seed/sysconfig.tsv into T_SysConfig; one
    // transaction. The configuration cipher key must be set already.
    static bool install(const QString& connectionName, const QString& dbDir, QString& error);
    // Rows "item, plain value, memo, stored form" (tab-separated, header row) in stored form.
    static bool writeSysConfig(const QString& tsvPath, QString& error);
};
