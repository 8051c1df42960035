/*
 * Provides a test fixture that sets up one database backend, the two global data modules and a
 * fixed clock for the comparison tests, plus static SQL helpers and builders for list entries and
 * people. The constructor works in a fixed order: it installs the clock first, then the database,
 * then TDM_Main (which reads the install info and connects), then TDM_Config with its settings.
 * The destructor tears these down in reverse order. The static helpers go through DM_Main, so they
 * only work while a ready fixture exists. setNow moves the shared clock until the next fixture
 * installs Now again.
 */
#pragma once

#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FixedClock.h"
#include "LPersonInfo.h"
#include "MainDataModule.h"
#include "StrOper.h"
#include "TestDatabase.h"
#include "TestImages.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <memory>

// A home with a database (SQLite or PostgreSQL), the two data modules and a fixed "now",
// and helpers that put entries on the control lists the way the outside feed stores them.
class CompareFixture
{
public:
    // Today and the timestamps in person() match this instant: 2024-05-20 09:30:15.
    static inline const QDateTime Now{QDate(2024, 5, 20), QTime(9, 30, 15)};
    static inline const QString Today = QStringLiteral("20240520");

    explicit CompareFixture(TestDatabase::Backend backend)
    {
        // s_clock is static so that the static setNow can reach the clock currently installed.
        s_clock = new FixedClock(Now);
        Clock::setInstance(s_clock);
        m_db = std::make_unique<TestDatabase>(backend);
        // If the database is not ready, the data modules are never created and isReady stays
        // false; errorText then gives the reason.
        if (!m_db->isReady())
            return;
        m_main = std::make_unique<TDM_Main>();
        // The && means no connection is attempted when the install info cannot be read.
        m_ready = DM_Main->ReadInstallInfo() && DM_Main->GetConnectionDB();
        m_config = std::make_unique<TDM_Config>();
        DM_Config->S0041 = QStringLiteral("YYY");
        DM_Config->S0043 = QStringLiteral("@");
        DM_Config->S0044.clear();
        DM_Config->S0049 = QStringLiteral("0");
        DM_Config->S0030 = 500;
        DM_Config->CurrentUser.UserName = QStringLiteral("操作员甲");
    }

    // Tear-down runs in the reverse order of construction: the config module, then the main
    // module, then the database, and finally the clock.
    ~CompareFixture()
    {
        m_config.reset();
        m_main.reset();
        m_db.reset();
        Clock::setInstance(nullptr);
        s_clock = nullptr;
    }

    bool isReady() const { return m_ready; }
    // Moves "now"; Now again with the next fixture.
    static void setNow(const QDateTime& now)
    {
        // Does nothing when no fixture is alive.
        if (s_clock)
            s_clock->set(now);
    }
    QString errorText() const { return m_db->errorText(); }
    const TestHome& home() const { return m_db->home(); }
    TestDatabase& database() { return *m_db; }
    QString terminalNum() const { return DM_Main->InstallInfo.TerminalNum(); }

    // A failure is not thrown; the SQL and the error text go to qWarning and the call returns
    // false.
    static bool exec(const QString& sql, const QVariantList& values = {})
    {
        SqlCall call;
        if (call.exec(sql, values))
            return true;
        qWarning("%s: %s", qPrintable(sql), qPrintable(call.errorText()));
        return false;
    }

    static int count(const QString& sql, const QVariantList& values = {})
    {
        // Wraps any SELECT as a derived table. For example, "SELECT * FROM T_LPerson" becomes
        // "SELECT COUNT(*) FROM (SELECT * FROM T_LPerson) T".
        return DM_Main->GetScalarValue(QStringLiteral("SELECT COUNT(*) FROM (") + sql + QStringLiteral(") T"), values)
            .toInt();
    }

    static QString value(const QString& sql, const QVariantList& values = {})
    {
        return DM_Main->GetScalarValue(sql, values);
    }

    static void clearListsAndAlarms()
    {
        // Each of the twelve tables is emptied with its own DELETE; a failure is only warned about
        // and the remaining tables are still cleared.
        for (const char* table :
             {"T_AlarmInfo", "T_AlarmGWRY", "T_AlarmPhoto", "T_AlarmZTRY", "T_AlarmBKRY", "T_AlarmLKRY", "T_ZTRY_JBXX",
              "T_BKRY_JBXX", "T_LKRY_JBXX", "T_LPerson", "T_PersonPhoto", "T_PersonStat"})
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }

    static QString b64(const QString& text) { return TStrOper::Base64Encode(text); }

    static bool addFugitive(const QString& ryid, const QString& sfzh, const QString& sfzh18,
                            const QString& caseText = QStringLiteral("涉嫌抢劫"))
    {
        // The fugitive list stores its text columns Base64-encoded. An empty card number goes in
        // as a null QString rather than through b64.
        return exec(QStringLiteral("INSERT INTO T_ZTRY_JBXX(RYID,XM,SFZH,SFZH18,JYAQ,ZB_DWXC,ZB_LXR,ZB_LXFS) "
                                   "VALUES(?,?,?,?,?,?,?,?)"),
                    {ryid, b64(QStringLiteral("逃犯") + ryid), sfzh.isEmpty() ? QString() : b64(sfzh),
                     sfzh18.isEmpty() ? QString() : b64(sfzh18), b64(caseText), b64(QStringLiteral("市公安局刑侦支队")),
                     b64(QStringLiteral("王警官")), b64(QStringLiteral("010-12345678"))});
    }

    static bool addSurveillance(const QString& id, const QString& cardId, const QString& category,
                                const QString& relieve = QStringLiteral("0"),
                                const QString& deadline = QStringLiteral("20991231"),
                                const QString& categoryName = QStringLiteral("涉毒人员"))
    {
        // Both card-number columns get the same encoded number. The relieve flag, the deadline and
        // the category code are stored plain, and by default the entry is not relieved and expires
        // on 20991231.
        return exec(QStringLiteral("INSERT INTO T_BKRY_JBXX(F_ID,F_NAME,F_CARDID,F_CARDID18,F_ISRELIEVE,F_DEADLINE,"
                                   "F_ZDRYLXDM,F_ZDRYLX,F_NOTE,F_ORGID,F_DIRECTOR,F_LINKWAY) "
                                   "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                    {id, b64(QStringLiteral("布控") + id), b64(cardId), b64(cardId), relieve, deadline, category,
                     b64(categoryName), b64(QStringLiteral("涉嫌贩毒")), b64(QStringLiteral("ORG1")),
                     b64(QStringLiteral("李警官")), b64(QStringLiteral("13800000000"))});
    }

    static bool addLocal(const QString& id, const QString& cardNum,
                         const QString& category = QStringLiteral("涉稳人员"),
                         const QString& situation = QStringLiteral("多次聚集上访"))
    {
        // This list stores plain text. The name is "临控" plus the last two characters of the id, so
        // "L1" gives "临控L1".
        return exec(QStringLiteral("INSERT INTO T_LKRY_JBXX(F_ID,F_Name,F_CardNum,F_RYLB,F_AQJJ) VALUES(?,?,?,?,?)"),
                    {id, QStringLiteral("临控") + id.right(2), cardNum, category, situation});
    }

    TLPersonInfo person(const QString& cardNum, const QString& nation = QStringLiteral("01"),
                        const QString& region = QStringLiteral("110101")) const
    {
        TLPersonInfo p;
        // The PersonId is the terminal number, then a time string matching Now, then "L01", so
        // every call gives the same id.
        p.PersonId = terminalNum() + QStringLiteral("20240520093015L01");
        p.Name = QStringLiteral("张三");
        p.Name_PY = QStringLiteral("ZS");
        p.Sex = QStringLiteral("1");
        p.BirthDay = QStringLiteral("19900307");
        p.Nation = nation;
        p.CardType = QStringLiteral("11");
        p.CardNum = cardNum;
        p.Region = region;
        p.Address = QStringLiteral("北京市东城区某街1号");
        p.RegTime = QStringLiteral("202405200930");
        p.CompanyNum = DM_Main->InstallInfo.CompanyNum;
        p.TerminalNum = terminalNum();
        p.CollectType = QStringLiteral("0");
        return p;
    }

    static QByteArray jpeg(Qt::GlobalColor colour) { return solidJpeg(colour); }

    // Sets the alarm sequence so that its next value is next.
    void setNextAlarmNumber(qint64 next)
    {
        // For SQLite the sequence table holds the last value issued, so next - 1 is stored: next =
        // 100 stores 99. PostgreSQL's setval with false makes the following nextval return exactly
        // next.
        if (m_db->backend() == TestDatabase::Backend::Sqlite)
            exec(QStringLiteral("UPDATE SEQ_ALARMINFO_ALARMID SET F_VALUE = ? WHERE F_ID = 1"), {next - 1});
        else
            exec(QStringLiteral("SELECT setval('SEQ_ALARMINFO_ALARMID', ?, false)"), {next});
    }

private:
    static inline FixedClock* s_clock = nullptr;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    bool m_ready = false;
};
