/*
 * Keeps registrations in the SQLite table T_Outbox through a named connection that Put, Oldest,
 * Remove and Count open on first use. Put stores the person and registration columns, plus the
 * nation and region names, as one compact JSON object keyed by identifier, with both photos as
 * blobs. Oldest rebuilds each registration in insertion order through the same PersonRowFields
 * mapping, so writing and reading stay in step. Remove deletes by identifier.
 */
#include "SaveOutbox.h"

#include "PersonRowFields.h"
#include "SysOper.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantMap>

namespace {
// Gives each object its own connection name (outbox0, outbox1, ...), since QSqlDatabase connection
// names are shared by the whole process.
QAtomicInt serial;

// Keys for the two names that are not part of the column mapping; Put and Oldest must use the same
// keys.
const QString NationNameKey = QStringLiteral("NationName");
const QString RegionNameKey = QStringLiteral("RegionName");

QString failureText(const QSqlError& error)
{
    return QStringLiteral("本地暂存库") + TSaveOutbox::FilePath() + QStringLiteral(":") + error.text();
}
} // namespace

TSaveOutbox::TSaveOutbox() : m_connection(QStringLiteral("outbox") + QString::number(serial.fetchAndAddOrdered(1))) {}

TSaveOutbox::~TSaveOutbox()
{
    // Closes and drops the named connection so that no later object finds it. Passing false avoids
    // opening the connection just to close it.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QString TSaveOutbox::FilePath()
{
    return TSysOper::GetAppPath() + QStringLiteral("Data/outbox.db");
}

bool TSaveOutbox::open(QString& error)
{
    // A failed open leaves m_open false, so the next call tries again.
    if (m_open)
        return true;
    const QString path = FilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Made private before SQLite writes into it: its journal files take the file's mode.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("本地暂存库") + path + QStringLiteral("无法创建:") + file.errorString();
            return false;
        }
    }
    // Applied on every open, so an existing file is also narrowed to owner read and write.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A connection left registered by an earlier failed open is reused rather than added a second
    // time.
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Waits up to 10 seconds on a lock held by another connection to the file instead of failing
    // at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        error = failureText(db.lastError());
        return false;
    }
    QSqlQuery query(db);
    // Every registration kept must survive a crash or a power cut right after the card.
    for (const char* statement :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
          "CREATE TABLE IF NOT EXISTS T_Outbox(F_Seq INTEGER PRIMARY KEY AUTOINCREMENT, "
          "F_PersonId TEXT NOT NULL UNIQUE, F_Record TEXT NOT NULL, F_CardPhoto BLOB, F_ScenePhoto BLOB)"}) {
        // Any failing statement closes the database and leaves the object unopened.
        if (!query.exec(QLatin1String(statement))) {
            error = failureText(query.lastError());
            db.close();
            return false;
        }
    }
    m_open = true;
    return true;
}

bool TSaveOutbox::Put(const TLPersonInfo& info, QString& error)
{
    if (!open(error))
        return false;
    QVariantMap columns;
    PersonRowFields::BindPerson(info, columns);
    PersonRowFields::BindRegistration(info, columns);
    columns.insert(NationNameKey, info.NationName);
    columns.insert(RegionNameKey, info.RegionName);
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Putting an identifier that is already kept fails on the UNIQUE constraint and returns false
    // with the error; the first record stays.
    query.prepare(QStringLiteral("INSERT INTO T_Outbox(F_PersonId,F_Record,F_CardPhoto,F_ScenePhoto) VALUES(?,?,?,?)"));
    query.addBindValue(info.PersonId);
    query.addBindValue(
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(columns)).toJson(QJsonDocument::Compact)));
    query.addBindValue(info.CardPhoto);
    query.addBindValue(info.ScenePhoto);
    if (!query.exec()) {
        error = failureText(query.lastError());
        return false;
    }
    return true;
}

bool TSaveOutbox::Oldest(int limit, QList<TLPersonInfo>& items, QString& error)
{
    items.clear();
    if (!open(error))
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT F_Record,F_CardPhoto,F_ScenePhoto FROM T_Outbox ORDER BY F_Seq LIMIT ?"));
    query.addBindValue(limit);
    if (!query.exec()) {
        error = failureText(query.lastError());
        return false;
    }
    while (query.next()) {
        // A record that is not valid JSON gives an empty object, so its fields read as empty text
        // instead of failing the call.
        const QJsonObject record = QJsonDocument::fromJson(query.value(0).toString().toUtf8()).object();
        const auto field = [&record](const char* column) {
            // The mapped columns are trimmed as ReadPerson expects; the two names below are taken
            // untrimmed.
            return record.value(QLatin1String(column)).toString().trimmed();
        };
        TLPersonInfo info;
        PersonRowFields::ReadPerson(info, field);
        PersonRowFields::ReadRegistration(info, field);
        info.NationName = record.value(NationNameKey).toString();
        info.RegionName = record.value(RegionNameKey).toString();
        info.CardPhoto = query.value(1).toByteArray();
        info.ScenePhoto = query.value(2).toByteArray();
        items << info;
    }
    return true;
}

bool TSaveOutbox::Remove(const QString& personId, QString& error)
{
    if (!open(error))
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM T_Outbox WHERE F_PersonId=?"));
    query.addBindValue(personId);
    // Removing an identifier that is not kept still succeeds.
    if (!query.exec()) {
        error = failureText(query.lastError());
        return false;
    }
    return true;
}

int TSaveOutbox::Count(QString& error)
{
    // Without a file the answer is 0 and no file is made, which open would otherwise do.
    if (!m_open && !QFileInfo::exists(FilePath()))
        return 0;
    if (!open(error))
        return -1;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM T_Outbox")) || !query.next()) {
        error = failureText(query.lastError());
        return -1;
    }
    return query.value(0).toInt();
}
