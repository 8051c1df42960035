#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// Fills a database with made-up but well-formed registrations for trying the screens and for
// the benchmarks: valid identity numbers of real regions, names with their pinyin initials,
// both kinds, current (not uploaded) and history (uploaded) rows, optional card photos.
// Rows go in bulk: big transactions of statements prepared once on SQLite, COPY on PostgreSQL;
// a thread of their own makes them while the calling thread writes the batch before.
// A load that at least doubles the registration tables builds their indexes (and SQLite's
// trigram tables) once at its end, in one transaction for the whole load.
// Runs on the calling thread's connection.
class TPersonGenerator
{
public:
    enum class Indexes
    {
        Auto,     // deferred for 100 000 rows and more into tables holding fewer than that
        Deferred, // dropped for the load and built from its rows at the end
        Kept,     // kept up row by row, a transaction per batch
    };
    struct Options
    {
        qint64 Count = 0;
        int Days = 30;     // registration times spread over the days up to End
        int Terminals = 1; // workstations the rows come from
        int PhotoPercent = 0;
        int ForeignPercent = 10;
        int HistoryPercent = 50; // uploaded rows, in the history tables
        QDateTime End;           // invalid: now
        quint32 Seed = 20240520;
        Indexes Build = Indexes::Auto;
    };

    // Told the rows written so far, now and then.
    using Progress = std::function<void(qint64 rows)>;

    // False with error: nothing of the failed batch stays (earlier batches do; with a deferred
    // build nothing of the load stays).
    static bool Generate(const Options& options, QString& error, const Progress& progress = {});
    // The text a name-gram table holds for a name: each character and pair of characters of its
    // first width characters, separated by spaces (as the schema's V_*Grams views make it).
    static QString NameGrams(const QString& name, int width);
    // A drawn head-and-shoulders card photo (JPEG).
    static QByteArray CardPhoto();
    // Person identifiers of one terminal and second number up to 99 (two-digit serial).
    static bool CheckDensity(const Options& options, QString& error);
};
