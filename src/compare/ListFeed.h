#pragma once

#include "DbSession.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Stands in for the outside feed that fills the fugitive and surveillance lists: loads them
// from CSV files and generates synthetic lists (all three) for demonstrations and
// benchmarks. Values arrive plain and are stored as the comparison expects them (base64 in
// the feed's descriptive columns). Rows are written in batches; a row that cannot be written
// is reported with its line and skipped, and no row is ever half-written.
class TListFeed
{
public:
    enum class Kind
    {
        Fugitive,
        Surveillance,
        Local
    };

    struct Problem
    {
        qint64 line = 0; // CSV line where the row starts; 0 for a generated entry
        QString text;
    };

    struct Result
    {
        qint64 rows = 0;            // rows read or entries generated
        qint64 written = 0;         // rows stored
        qint64 unwritten = 0;       // rows read and checked but not stored because the run stopped
        qint64 hindsightAlarms = 0; // alarms of registrations on file that the stored rows match
        QList<Problem> problems;
        QString error; // why the whole run failed (file, header, database)
    };

    struct Generation
    {
        qint64 fugitives = 0;
        qint64 surveillance = 0;
        qint64 local = 0;
        // Identity numbers placed at the head of every list that is generated.
        QStringList hits;
    };

    explicit TListFeed(const QString& connectionName = DbSession::Main);

    // Progress lines (every 100 000 rows) for long runs.
    void SetProgress(std::function<void(const QString&)> progress) { m_progress = std::move(progress); }

    // UTF-8 CSV whose header row names columns of the list (fugitive or surveillance), read
    // and written a batch at a time. A missing or empty key (RYID, F_ID) is generated. False
    // when the run as a whole failed or stopped (result.error; the batches before it stay
    // written); rejected rows are in result.problems. The list's update time (C0001/C0009) is
    // stamped only when rows were written.
    bool LoadCsv(Kind kind, const QString& path, Result& result);
    bool Generate(const Generation& generation, Result& result);

    // The identity number that Generate lists at position index of the kind's list (the local
    // list: when it starts empty; a later run goes on after the entries listed), and numbers
    // that it never lists. Valid 18-character numbers, distinct across all of them.
    static QString SyntheticIdNumber(Kind kind, qint64 index);
    static QString UnlistedIdNumber(qint64 index);

    static QString TableOf(Kind kind);

private:
    bool generateList(Kind kind, qint64 count, const QStringList& hits, Result& result);
    // After a list's run: statistics and the update time, when rows were written.
    void finishList(Kind kind, const Result& result, qint64 writtenBefore);

    QString m_connection;
    std::function<void(const QString&)> m_progress;
};
