// Registrations with the control-list comparison, as the collection screen makes them, against
// lists of a given size, next to the engine's floor: the same inserts and look-ups issued bare
// through the same driver. One run builds a home (SQLite, or a throw-away PostgreSQL database),
// generates the lists, then alternates one registration and one floor round so that both see the
// same database and the same load.
//
//   compare-bench --db sqlite|postgres --list-size N [--registrations R] [--hit-percent P] [--home DIR]
//
// PostgreSQL: KESTREL_BENCH_PG is the server in DBConn form with "%s" for the password
// ("Driver=QPSQL;Host=127.0.0.1;Port=55433;Database=postgres;User=postgres;Password=%s") and
// KESTREL_BENCH_PG_PASSWORD the password; the run creates its own database and drops it.
#include "Clock.h"
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "HomeInstaller.h"
#include "LPersonOper.h"
#include "ListFeed.h"
#include "MainDataModule.h"
#include "PersonCompare.h"
#include "SqlDialect.h"
#include "StrOper.h"
#include "SysOper.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {
const QString FloorTerminal = QStringLiteral("BENCHFLOOR000");

// One second of "now" per registration: a gate never registers 99 persons in one second,
// which the person identifier could not number.
class StepClock : public Clock
{
public:
    QDateTime currentDateTime() const override { return now; }
    QDateTime now = QDateTime::currentDateTime();
};

void print(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

QByteArray cardPhoto()
{
    QImage image(102, 126, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 102, 126);
    shade.setColorAt(0, QColor(200, 220, 240));
    shade.setColorAt(1, QColor(90, 110, 150));
    painter.fillRect(image.rect(), shade);
    painter.setBrush(QColor(60, 60, 70));
    painter.drawEllipse(QPoint(51, 48), 24, 30);
    painter.drawRoundedRect(QRect(16, 86, 70, 50), 20, 20);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

struct Figures
{
    double perSecond = 0;
    double p50 = 0; // milliseconds
    double p99 = 0;
    double totalSeconds = 0;
};

Figures figures(std::vector<qint64> nanos)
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
    f.p99 = at(0.99);
    return f;
}

class Bench
{
public:
    Bench(qint64 listSize, int hitPercent) : m_listSize(listSize), m_hitPercent(hitPercent), m_photo(cardPhoto()) {}

    // The number registered in round i: a share of each list's entries, else a number on none.
    QString number(int i)
    {
        const int slot = i % 100;
        const qint64 pick = qint64(m_random.bounded(quint64(m_listSize)));
        if (slot < m_hitPercent)
            return TListFeed::SyntheticIdNumber(TListFeed::Kind::Fugitive, pick);
        if (slot < 2 * m_hitPercent) // one generated surveillance entry in ten is relieved
            return TListFeed::SyntheticIdNumber(TListFeed::Kind::Surveillance, pick % 10 == 9 ? pick - 1 : pick);
        if (slot < 3 * m_hitPercent)
            return TListFeed::SyntheticIdNumber(TListFeed::Kind::Local, pick);
        return TListFeed::UnlistedIdNumber(i);
    }

    // SaveLocalInfo of the collection screen, without the screen.
    bool registration(const QString& cardNum)
    {
        TLPersonOper oper;
        TLPersonInfo p;
        if (!oper.Func_GetNewGuestNum(p.PersonId))
            return false;
        p.Name = QStringLiteral("测试人员");
        p.Name_PY = TSysOper::GetStrPy(p.Name);
        p.Sex = QStringLiteral("1");
        p.Nation = QStringLiteral("01");
        p.BirthDay = cardNum.mid(6, 8);
        p.CardType = QStringLiteral("11");
        p.CollectType = QStringLiteral("0");
        p.CardNum = cardNum;
        p.Region = cardNum.left(6);
        p.Address = QStringLiteral("测试地址") + p.Region;
        p.RegPerson = QStringLiteral("bench");
        p.RegTime = Clock::now().toString(QStringLiteral("yyyyMMddHHmm"));
        p.IsUpload = QStringLiteral("0");
        p.CompanyNum = DM_Main->InstallInfo.CompanyNum;
        p.TerminalNum = DM_Main->InstallInfo.TerminalNum();
        p.Version = DM_Main->Version;
        p.CardPhoto = m_photo;
        if (!oper.Func_AddPersionInfo(p))
            return false;
        DM_Main->LastLPersonId = p.PersonId;
        DM_Main->UpdatePersonStat(QStringLiteral("L"), QStringLiteral("0"));
        return true;
    }

    // The same database work issued bare: the row and photo in one transaction, the count,
    // and the comparison's three list look-ups (the nation and region scheme reads nothing).
    bool floor(const QString& cardNum)
    {
        const QDateTime now = Clock::now();
        const QString personId = FloorTerminal + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("L01");
        SqlCall call;
        {
            DbTransaction transaction;
            if (!call.exec(QStringLiteral("INSERT INTO T_LPerson(F_PersonId,F_Name,F_Name_PY,F_Sex,F_Nation,F_BirthDay,"
                                          "F_CardType,F_CardNum,F_Region,F_Address,F_OrderId,F_RegPerson,F_RegTime,"
                                          "F_RegLinkType,F_IsUpload,F_UploadTime,F_CompanyNum,F_TerminalNum,F_Version,"
                                          "F_CollectType)Values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                           {personId,
                            QStringLiteral("测试人员"),
                            QStringLiteral("CSRY"),
                            "1",
                            "01",
                            cardNum.mid(6, 8),
                            "11",
                            cardNum,
                            cardNum.left(6),
                            QStringLiteral("测试地址"),
                            now.toString(QStringLiteral("yyyyMMddHHmmsszzz")),
                            "bench",
                            now.toString(QStringLiteral("yyyyMMddHHmm")),
                            "",
                            "0",
                            "",
                            DM_Main->InstallInfo.CompanyNum,
                            FloorTerminal,
                            DM_Main->Version,
                            "0"}) ||
                !call.exec(QStringLiteral("INSERT INTO T_PersonPhoto(F_PersonId,F_PersonType,F_Photo,F_FLAG,F_Time)"
                                          "values(?,?,?,?,?)"),
                           {personId, "L", m_photo, "0", now.toString(QStringLiteral("yyyyMMddHHmm"))}) ||
                !transaction.commit())
                return false;
        }
        if (!call.exec(
                QStringLiteral("INSERT INTO T_PersonStat(F_CLIENTID,F_CollectType,F_CollectDate,F_COLLECTNAME,"
                               "F_CollectLNum,F_CollectFNum,F_CollectNum) VALUES(?,?,?,?,1,0,1) "
                               "ON CONFLICT (F_CLIENTID,F_CollectType,F_CollectDate) DO UPDATE SET "
                               "F_CollectLNum=COALESCE(T_PersonStat.F_CollectLNum,0)+1,"
                               "F_CollectNum=COALESCE(T_PersonStat.F_CollectNum,0)+1"),
                {FloorTerminal, "0", now.toString(QStringLiteral("yyyyMMdd")), QStringLiteral("二代证读卡采集")}))
            return false;
        const QString coded = TStrOper::Base64Encode(cardNum);
        const bool looked =
            call.exec(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX WHERE F_CardNum=?"), {cardNum}) && drain(call) &&
            call.exec(QStringLiteral("SELECT F_ID,F_ZDRYLXDM FROM T_BKRY_JBXX WHERE F_ISRELIEVE='0' AND F_DEADLINE >=? "
                                     "AND (F_CARDID=? OR F_CARDID18=?)"),
                      {now.toString(QStringLiteral("yyyyMMdd")), coded, coded}) &&
            drain(call) &&
            call.exec(QStringLiteral("SELECT RYID FROM T_ZTRY_JBXX WHERE SFZH=? OR SFZH18=?"), {coded, coded}) &&
            drain(call);
        return looked;
    }

private:
    static bool drain(SqlCall& call)
    {
        while (call.next()) {
        }
        return true;
    }

    qint64 m_listSize;
    int m_hitPercent;
    QByteArray m_photo;
    QRandomGenerator m_random{20240520};
};

// A throw-away PostgreSQL database on the server of KESTREL_BENCH_PG.
class PostgresDatabase
{
public:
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

QString withThousands(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QChar(0x2009));
    return digits;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Registrations with comparison against the engine's floor"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("sqlite or postgres"), QStringLiteral("DB"), "sqlite"});
    parser.addOption(
        {QStringLiteral("list-size"), QStringLiteral("entries of each list"), QStringLiteral("N"), "10000"});
    parser.addOption(
        {QStringLiteral("registrations"), QStringLiteral("measured registrations"), QStringLiteral("R"), "2000"});
    parser.addOption(
        {QStringLiteral("hit-percent"), QStringLiteral("share hitting each list"), QStringLiteral("P"), "1"});
    parser.addOption({QStringLiteral("home"), QStringLiteral("program directory to build (default: temporary)"),
                      QStringLiteral("DIR")});
    parser.process(app);
    const bool postgres = parser.value(QStringLiteral("db")) == QLatin1String("postgres");
    const qint64 listSize = parser.value(QStringLiteral("list-size")).toLongLong();
    const int registrations = parser.value(QStringLiteral("registrations")).toInt();
    const int hitPercent = parser.value(QStringLiteral("hit-percent")).toInt();
    if (listSize <= 0 || registrations <= 0 || hitPercent < 0 || hitPercent > 33) {
        std::fprintf(stderr, "compare-bench: --list-size and --registrations must be positive, --hit-percent 0..33\n");
        return 2;
    }

    QTemporaryDir temporary;
    QString home = parser.isSet(QStringLiteral("home")) ? parser.value(QStringLiteral("home")) : temporary.path();
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    qputenv("KESTREL_HOME", home.toLocal8Bit());

    InitContext context;
    context.options.home = home;
    context.options.demo = true;
    context.options.force = true;
    PostgresDatabase database;
    if (postgres) {
        QString error;
        if (!database.create(context.options.postgres, context.options.dbPassword, error)) {
            std::fprintf(stderr, "compare-bench: PostgreSQL (KESTREL_BENCH_PG): %s\n", qPrintable(error));
            return 1;
        }
        context.options.driver = QStringLiteral("QPSQL");
    }
    if (!HomeInstaller::run(context)) {
        std::fprintf(stderr, "compare-bench: %s\n", qPrintable(context.error));
        return 1;
    }
    TDM_Main dmMain;
    TDM_Config dmConfig;
    if (!dmMain.ReadInstallInfo() || !dmMain.GetConnectionDB() || !dmConfig.Func_GetLocalConfigInfo()) {
        std::fprintf(stderr, "compare-bench: the home does not open, see %s\n", qPrintable(TFileOper::LogFilePath()));
        return 1;
    }
    auto* clock = new StepClock;
    Clock::setInstance(clock);

    const QString engine = postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    print(QStringLiteral("compare-bench: %1, lists of %2 entries each, %3 registrations, %4% hitting each list")
              .arg(engine, withThousands(listSize))
              .arg(registrations)
              .arg(hitPercent));
    QElapsedTimer loading;
    loading.start();
    TListFeed feed;
    feed.SetProgress([](const QString& line) { print(QStringLiteral("  ") + line); });
    TListFeed::Generation generation;
    generation.fugitives = generation.surveillance = generation.local = listSize;
    TListFeed::Result loaded;
    if (!feed.Generate(generation, loaded) || loaded.written != 3 * listSize) {
        std::fprintf(stderr, "compare-bench: generating the lists failed: %s\n", qPrintable(loaded.error));
        return 1;
    }
    print(QStringLiteral("lists generated in %1 s").arg(double(loading.elapsed()) / 1000.0, 0, 'f', 1));

    TPersonCompare::InstallCompareHook();
    Bench bench(listSize, hitPercent);
    DM_Main->LastLPersonId = PersonIds::Start(DM_Main->InstallInfo.TerminalNum(), QStringLiteral("L"));
    const int warmUp = std::min(100, registrations / 10 + 1);
    std::vector<qint64> measured;
    std::vector<qint64> bare;
    QElapsedTimer timer;
    int failures = 0;
    for (int i = -warmUp; i < registrations; ++i) {
        clock->now = clock->now.addSecs(1);
        const QString cardNum = bench.number(i + warmUp);
        timer.start();
        failures += bench.registration(cardNum) ? 0 : 1;
        const qint64 registered = timer.nsecsElapsed();
        timer.start();
        failures += bench.floor(cardNum) ? 0 : 1;
        const qint64 floored = timer.nsecsElapsed();
        if (i >= 0) {
            measured.push_back(registered);
            bare.push_back(floored);
        }
    }
    const int alarms = DM_Main->GetScalarValue(QStringLiteral("SELECT COUNT(*) FROM T_AlarmInfo")).toInt();
    if (failures > 0) {
        std::fprintf(stderr, "compare-bench: %d operations failed, see %s\n", failures,
                     qPrintable(TFileOper::LogFilePath()));
        return 1;
    }
    const Figures r = figures(measured);
    const Figures f = figures(bare);
    print(QStringLiteral("alarms written: %1").arg(alarms));
    print(QStringLiteral("                per second   p50 ms   p99 ms"));
    print(QStringLiteral("registration  %1 %2 %3")
              .arg(r.perSecond, 12, 'f', 1)
              .arg(r.p50, 8, 'f', 2)
              .arg(r.p99, 8, 'f', 2));
    print(QStringLiteral("floor         %1 %2 %3")
              .arg(f.perSecond, 12, 'f', 1)
              .arg(f.p50, 8, 'f', 2)
              .arg(f.p99, 8, 'f', 2));
    print(QStringLiteral("ratio (registration time / floor time): %1").arg(r.totalSeconds / f.totalSeconds, 0, 'f', 2));
    print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 |")
              .arg(engine, withThousands(listSize))
              .arg(registrations)
              .arg(r.perSecond, 0, 'f', 0)
              .arg(r.p50, 0, 'f', 2)
              .arg(r.p99, 0, 'f', 2)
              .arg(f.perSecond, 0, 'f', 0)
              .arg(f.p50, 0, 'f', 2)
              .arg(f.p99, 0, 'f', 2)
              .arg(r.totalSeconds / f.totalSeconds, 0, 'f', 2));
    Clock::setInstance(nullptr);
    return 0;
}
