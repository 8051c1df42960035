#pragma once

#include "DbSession.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

// What the benchmarks share: output, figures over measured times, a throw-away PostgreSQL
// database on the server that KESTREL_BENCH_PG names.
namespace BenchSupport {
inline void print(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

struct Figures
{
    double perSecond = 0;
    double p50 = 0; // milliseconds
    double p95 = 0;
    double p99 = 0;
    double totalSeconds = 0;
};

inline Figures figures(std::vector<qint64> nanos)
{
    Figures f;
    if (nanos.empty())
        return f;
    std::sort(nanos.begin(), nanos.end());
    const double total = double(std::accumulate(nanos.begin(), nanos.end(), qint64(0)));
    const auto at = [&nanos](double q) {
        return double(nanos[std::min(nanos.size() - 1, size_t(q * double(nanos.size())))]) / 1e6;
    };
    f.totalSeconds = total / 1e9;
    f.perSecond = double(nanos.size()) / f.totalSeconds;
    f.p50 = at(0.50);
    f.p95 = at(0.95);
    f.p99 = at(0.99);
    return f;
}

// p50, p95 and p99 (ms) of the measured path, then of the floor, then their ratios, as text.
inline QStringList percentiles(const Figures& ours, const Figures& floor)
{
    QStringList cells;
    for (const double value : {ours.p50, ours.p95, ours.p99, floor.p50, floor.p95, floor.p99, ours.p50 / floor.p50,
                               ours.p95 / floor.p95, ours.p99 / floor.p99})
        cells << QString::number(value, 'f', 2);
    return cells;
}

inline QString withThousands(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QChar(0x2009));
    return digits;
}

class PostgresDatabase
{
public:
    // postgres: "Host=…;Port=…;Database=…;User=…" of the new database.
    bool create(QString& postgres, QString& password, QString& error)
    {
        DbConnSettings s;
        if (!DbSession::parseDBConn(qEnvironmentVariable("KESTREL_BENCH_PG"),
                                    qEnvironmentVariable("KESTREL_BENCH_PG_PASSWORD"), s, error))
            return false;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        db.setPassword(s.password);
        if (!db.open()) {
            error = db.lastError().text();
            return false;
        }
        m_name = QStringLiteral("kestrel_bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("CREATE DATABASE ") + m_name + QStringLiteral(" ENCODING 'UTF8'"))) {
            error = query.lastError().text();
            m_name.clear();
            return false;
        }
        postgres = QStringLiteral("Host=%1;Port=%2;Database=%3;User=%4").arg(s.host).arg(s.port).arg(m_name, s.user);
        password = s.password;
        return true;
    }

    ~PostgresDatabase()
    {
        if (m_name.isEmpty())
            return;
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("bench-admin")));
        query.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + QStringLiteral(" WITH (FORCE)"));
    }

private:
    QString m_name;
};
} // namespace BenchSupport
