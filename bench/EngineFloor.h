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
};
