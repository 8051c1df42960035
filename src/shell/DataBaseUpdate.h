#pragma once

#include "HomeInstaller.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Brings an older database schema to the version this code expects; the version is the
// configuration item "C9999" (missing or "0" is version 0). Runs once during start-up on the
// calling thread's connection, the configuration items through DM_Config.
class TDataBaseUpdate
{
public:
    static inline const QString CurrentVersion = SchemaInstaller::SchemaVersion;
    // Written into F_ZDRYLX of every existing surveillance row by the step to version 1.
    static inline const QString ZdryTypeValue = QStringLiteral("F867EFF573AFC0E0");
    // Widths of the current schema, so an upgraded database takes what a new one takes.
    static constexpr int ZdryTypeWidth = 200;
    static constexpr int IdWidth = 64;
    // Room for a password hash (Argon2id string) in T_USER.F_UserPass; old schemas kept
    // 10-character passwords there.
    static constexpr int UserPassWidth = 128;
    // Tables added after version 1 was fixed: at every start a missing one is created from
    // the schema file with its keys, indexes, triggers and the copy of existing rows (an
    // older database at version 1 lacks them). A table that the backend's schema does not
    // have (the trigram tables outside SQLite) is skipped.
    static QStringList AddedTables();
    // SQLite's trigram tables follow the registration rows by rowid, which these tables do not
    // own (no integer key): after anything that may renumber them (VACUUM, a restore from a
    // dump, rows copied between databases) the tables are dropped with their triggers and made
    // again from the rows, as a missing one is, in one transaction. Nothing to do elsewhere.
    // False with error when nothing was changed.
    bool RebuildTrigramTables(QString& error);
    // Columns added after version 1 was fixed, as {table, column}: at every start a missing one
    // is added with the definition the schema file gives it (existing rows hold NULL).
    static QList<QStringList> AddedColumns();
    // Indexes added later to tables that an older database already has: created from the
    // schema file at every start where missing (IF NOT EXISTS: nothing to do where present).
    static QStringList AddedIndexes();
    // Indexes that an added one took the place of, as {retired, replacement}: dropped at every
    // start where the replacement is there (they would only cost every write, and a planner
    // without statistics of the new index may still take the old one).
    static QList<QStringList> RetiredIndexes();

    // True when the database is at the current version afterwards. At the current version
    // it also widens T_USER.F_UserPass when an older schema left it too narrow for hashes and
    // adds the list sizes of T_ListCount, the not-uploaded counts of T_NotUploadCount and the
    // person table sizes of T_PersonCount to a database made before them and creates the
    // AddedTables(), AddedColumns() and AddedIndexes() that are missing and drops the
    // RetiredIndexes().
    bool Func_UpdateDataBase();
    // T_ListCount with its triggers, filled by counting the lists once; true when it is there.
    bool addListCounts();
    // T_NotUploadCount with its triggers, filled by counting the person rows still to upload.
    bool addNotUploadCounts();
    // T_PersonCount with its triggers, filled by counting the rows of the four person tables.
    bool addPersonCounts();
    // A unique index over the columns unless one is there; rows that repeat a value are logged
    // (up to 20 values) and the key is left for a later start. True when the key is there.
    bool addUniqueKey(const QString& table, const QStringList& columns);
    // The step from version 0 to 1. Each statement's outcome is logged and the next one runs
    // regardless; false only when the step could not run at all.
    bool UpdateV0ToV1();
    // Stores the version in item "C9999", adding the item when it is missing.
    bool UpdateVersion(const QString& version);
    bool ExecuteConfigInfo(const QString& statement, const QVariantList& values = {});
    // Whether the table has the column (trimmed, case-insensitive).
    bool ExistsField(const QString& table, const QString& column);

private:
    // The schema's statements that make table, fill it and add its triggers; false with error
    // (nothing to run is no failure: the table is not this backend's).
    bool createFromSchema(const QString& schema, const QString& table, QString& error);
    // A count table of the schema with its triggers (the statements naming the table without
    // "T_"), added and filled by the fill statements under a lock of the counted tables.
    bool addKeptCounts(const QString& title, const QString& table, const QString& counted, const QStringList& fill);
    bool hasUniqueKey(const QString& table, const QStringList& columns, bool& has);
    bool readColumns(const QString& table, QSqlRecord& record, QString& error);
    void addColumn(const QString& table, const QString& column, const QString& type, const QString& success,
                   const QString& failure);
    void fillZdryType(const QString& table, const QString& success, const QString& failure);
    // Widens F_ID to IdWidth; a column that is wide enough (or unlimited) is left as it is.
    void widenId(const QString& table, const QString& success, const QString& failure);
    // Widens the column to width when it is narrower; false with error when that failed.
    // changed: whether a statement ran.
    bool widenColumn(const QString& table, const QString& column, int width, bool& changed, QString& error);
    void widenUserPass();
    void addMissingTables();
    void addMissingColumns();
    void addMissingIndexes();
    void dropRetiredIndexes();
};
