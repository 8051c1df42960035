/*
 * Owns the test database with its two data modules and offers static helpers that run SQL through
 * SqlCall. The helpers clear the person tables, write domestic and foreign registrations over
 * default columns, and drop and rebuild the V_LPerson view. They keep no state, so a test creates
 * the fixture once and then calls them freely. addDomestic and addForeign merge the given columns
 * over their defaults and hand the row to insert, which turns the map into one bound INSERT.
 */
#pragma once

#include "Clock.h"
#include "DbSession.h"
#include "HomeInstaller.h"
#include "SqlDialect.h"
#include "TestDatabase.h"

#include <QFile>
#include <QTest>

#include <memory>

// A test database with the two data modules and helpers that store registrations directly.
class QueryFixture
{
public:
    // Set-up failure is not thrown: callers ask isReady() and show errorText().
    explicit QueryFixture(TestDatabase::Backend backend) : m_modules(std::make_unique<TestDataModules>(backend)) {}

    bool isReady() const { return m_modules->isReady(); }
    QString errorText() const { return m_modules->errorText(); }
    TestDatabase& database() { return m_modules->database(); }

    // Binds values to the ? marks in order; on failure it logs the statement with the error and
    // returns false.
    static bool exec(const QString& sql, const QVariantList& values = {})
    {
        SqlCall call;
        if (!call.exec(sql, values)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(call.errorText()));
            return false;
        }
        return true;
    }

    static bool clearPersons()
    {
        // Stops at the first failed DELETE, leaving the tables after it as they were.
        for (const char* table :
             {"T_LPerson", "T_Old_LPerson", "T_FPerson", "T_Old_FPerson", "T_PersonPhoto", "T_PersonStat"})
            if (!exec(QStringLiteral("DELETE FROM ") + QLatin1String(table)))
                return false;
        return true;
    }

    // A domestic registration; columns not given are empty, F_IsUpload "0".
    static bool addDomestic(const QVariantMap& given, const QString& table = QStringLiteral("T_LPerson"))
    {
        QVariantMap row{{QStringLiteral("F_IsUpload"), QStringLiteral("0")},
                        {QStringLiteral("F_CardType"), QStringLiteral("11")},
                        {QStringLiteral("F_TerminalNum"), QStringLiteral("JCZ0000000000")}};
        // Given columns replace the defaults: {F_CardType: 13} gives a row with F_CardType 13 and
        // the default F_IsUpload and F_TerminalNum.
        for (auto it = given.cbegin(); it != given.cend(); ++it)
            row.insert(it.key(), it.value());
        return insert(table, row);
    }

    static bool addForeign(const QVariantMap& given, const QString& table = QStringLiteral("T_FPerson"))
    {
        QVariantMap row{{QStringLiteral("F_IsUpload"), QStringLiteral("0")},
                        {QStringLiteral("F_TerminalNum"), QStringLiteral("JCZ0000000000")}};
        for (auto it = given.cbegin(); it != given.cend(); ++it)
            row.insert(it.key(), it.value());
        return insert(table, row);
    }

    static bool insert(const QString& table, const QVariantMap& row)
    {
        // keys() and values() of a QVariantMap come in the same key order, so columns and bound
        // values line up: {F_A, F_B} gives INSERT INTO t(F_A,F_B) VALUES (?,?).
        QStringList marks(row.size(), QStringLiteral("?"));
        return exec(QStringLiteral("INSERT INTO ") + table + u'(' + row.keys().join(u',') +
                        QStringLiteral(") VALUES (") + marks.join(u',') + u')',
                    row.values());
    }

    // Removes V_LPerson, so that every domestic query fails, and puts it back from the schema.
    static bool dropDomesticView() { return exec(QStringLiteral("DROP VIEW V_LPerson")); }
    static bool restoreDomesticView()
    {
        // Runs the first statement of the dialect's schema script that contains " V_LPerson AS";
        // false when the file cannot be opened or no statement matches.
        QFile schema(SchemaInstaller::findDbDir() + QStringLiteral("/schema/") + DbSession::dialect().schemaFile());
        if (!schema.open(QIODevice::ReadOnly))
            return false;
        for (const auto& statement : SchemaInstaller::splitScript(QString::fromUtf8(schema.readAll())))
            if (statement.contains(QStringLiteral(" V_LPerson AS")))
                return exec(statement);
        return false;
    }

    // Identifier n of a terminal, ordered like the registration times it goes with.
    static QString personId(int n, QChar kind = u'L')
    {
        // n = 123 gives JCZ000000000020240520000001L23: n / 100 as six digits, the kind, then n %
        // 100 as two digits, 30 characters in all.
        return QStringLiteral("JCZ000000000020240520%1%2%3")
            .arg(n / 100, 6, 10, QChar(u'0'))
            .arg(kind)
            .arg(n % 100, 2, 10, QChar(u'0'));
    }

private:
    std::unique_ptr<TestDataModules> m_modules;
};
