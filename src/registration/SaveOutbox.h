#pragma once

#include "LPersonInfo.h"

#include <QList>
#include <QString>

// Registrations that could not reach the central database (PostgreSQL away or not answering),
// kept in the order they were read in an SQLite file of the home, Data/outbox.db (mode 0600),
// until they are written there. The identifier is the key: one registration is kept once.
// The file holds the registration's columns (by their names, as the person store binds them),
// the nation and region names still to be looked up, and the photos.
// One object per thread: its connection belongs to the thread that made it.
class TSaveOutbox
{
public:
    TSaveOutbox();
    ~TSaveOutbox();
    TSaveOutbox(const TSaveOutbox&) = delete;
    TSaveOutbox& operator=(const TSaveOutbox&) = delete;

    // AppDir + "Data/outbox.db".
    static QString FilePath();

    // Keeps the registration (its PersonId set); false with error when the file cannot take it.
    bool Put(const TLPersonInfo& info, QString& error);
    // The oldest registrations kept, at most limit, oldest first.
    bool Oldest(int limit, QList<TLPersonInfo>& items, QString& error);
    // Forgets the registration once it is in the central database.
    bool Remove(const QString& personId, QString& error);
    // How many wait; -1 (error set) when the file cannot be read. A missing file holds none.
    int Count(QString& error);

private:
    bool open(QString& error);

    QString m_connection;
    bool m_open = false;
};
