#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct DbConnSettings;

// What the program does with the database after a card, issued through the engine's own
// client library (libpq, the sqlite3 C API) on a connection of its own, every statement
// prepared once: the row and photo in one transaction, the day's count, the comparison's
// three list look-ups and the collection screen's three figures.
class EngineFloor
{
public:
    struct Round
    {
        QString personId;
        QString cardNum;
        QString coded;  // the number in base64, as the lists keep it
        QString stamp;  // yyyyMMddHHmmsszzz
        QString minute; // yyyyMMddHHmm
        QString day;    // yyyyMMdd
        QString terminal;
        QString company;
        QString version;
        QByteArray photo;
    };

    virtual ~EngineFloor() = default;
    // Connects and prepares; false with error.
    static std::unique_ptr<EngineFloor> open(const DbConnSettings& settings, QString& error);
    virtual bool run(const Round& round, QString& error) = 0;

    // The engine's own bulk load of a table's rows, through its command-line client: the rows
    // the table holds now are written to file (psql \copy … TO; sqlite3 -csv), the table is
    // emptied, and the file is loaded back (psql \copy … FROM; sqlite3 .import), the last step
    // timed. The table holds the same rows afterwards.
    static bool reloadTable(const DbConnSettings& settings, const QString& table, const QString& file, double& seconds,
                            QString& error);
    // Drops the SQLite file (and its WAL) from the operating system's page cache: the next
    // read goes to the disk.
    static bool evictFile(const QString& path, QString& error);
    // Restarts the PostgreSQL server of the data directory (pg_ctl restart, fast shutdown; as
    // the postgres user when run as root) and drops its data files from the page cache: its
    // buffers and the operating system's are empty afterwards. Every connection is lost.
    static bool restartServer(const QString& pgCtl, const QString& dataDirectory, QString& error);
    // pg_ctl of the newest PostgreSQL installed; empty when none is found.
    static QString defaultPgCtl();
};
