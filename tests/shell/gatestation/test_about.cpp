/*
 * Tests the About box and TAboutInfo's link handling. Only http or https addresses with a host
 * reach the launcher, while other non-empty addresses are logged and dropped. init gives each test
 * a fresh TestHome, data modules and RecordingLauncher scope, and cleanup releases them in the
 * reverse order.
 */
#include "About.h"
#include "AboutInfo.h"
#include "ConfigDataModule.h"
#include "MainDataModule.h"
#include "RecordingLauncher.h"
#include "TestHome.h"
#include "TestLog.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

class AboutTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linkSchemes_data();
    void linkSchemes();
    void boxShowsTheItemsAndOpensWebLinks();
    void emptyLinksDoNothing();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    std::unique_ptr<RecordingLauncher::Scope> m_launcher;
};

void AboutTest::init()
{
    m_home = std::make_unique<TestHome>();
    m_main = std::make_unique<TDM_Main>();
    m_config = std::make_unique<TDM_Config>();
    m_launcher = std::make_unique<RecordingLauncher::Scope>();
}

void AboutTest::cleanup()
{
    m_launcher.reset();
    m_config.reset();
    m_main.reset();
    m_home.reset();
}

void AboutTest::linkSchemes_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    // The rows show that scheme case and surrounding spaces do not matter, while file, javascript,
    // an empty host, no scheme at all and an empty string are all refused.
    QTest::newRow("http") << "http://www.example.com/help" << true;
    QTest::newRow("https, padded") << "  https://support.example.com  " << true;
    QTest::newRow("upper-case scheme") << "HTTPS://example.com" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("no host") << "http:///path" << false;
    QTest::newRow("bare name") << "www.example.com" << false;
    QTest::newRow("empty") << "" << false;
}

void AboutTest::linkSchemes()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    QCOMPARE(TAboutInfo::IsWebAddress(address), opens);
    QCOMPARE(TAboutInfo::OpenLink(address), opens);
    // The launcher receives the trimmed address.
    QCOMPARE(m_launcher->log->opened, opens ? QStringList{address.trimmed()} : QStringList());
    // The refusal is logged only for non-empty addresses; an empty one is ignored silently.
    QCOMPARE(todaysLog().contains(QStringLiteral("关于系统中的地址不是网址,不打开:")),
             !opens && !address.trimmed().isEmpty());
}

void AboutTest::boxShowsTheItemsAndOpensWebLinks()
{
    DM_Main->Version = QStringLiteral("2.1.0");
    DM_Config->S0007 = QStringLiteral("400-800-1234");
    DM_Config->S0009 = QStringLiteral("12345,67890");
    DM_Config->S0006 = QStringLiteral("https://www.example.com");
    // Of the two site labels clicked below, only the https address reaches the launcher; the file
    // address is refused.
    DM_Config->S0010 = QStringLiteral("file:///home");
    TFrm_About about;
    about.show();
    const auto label = [&about](const char* name) { return about.findChild<QLabel*>(QLatin1String(name)); };
    QCOMPARE(label("Lb_Version")->text(), QStringLiteral("2.1.0"));
    QCOMPARE(label("Lb_ServTel")->text(), QStringLiteral("400-800-1234"));
    QCOMPARE(label("Lb_ServQQ")->text(), QStringLiteral("12345,67890"));
    QCOMPARE(about.windowTitle(), QStringLiteral("关于系统"));
    QTest::mouseClick(label("Lb_CompanyStie"), Qt::LeftButton);
    QTest::mouseClick(label("Lb_ServStie"), Qt::LeftButton);
    QCOMPARE(m_launcher->log->opened, QStringList{QStringLiteral("https://www.example.com")});
    // Escape closes the box.
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(!about.isVisible());
}

void AboutTest::emptyLinksDoNothing()
{
    // No config values are set, so the link is empty.
    TFrm_About about;
    about.show();
    QTest::mouseClick(about.findChild<QLabel*>(QStringLiteral("Lb_CompanyStie")), Qt::LeftButton);
    QVERIFY(m_launcher->log->opened.isEmpty());
    // An empty link writes nothing about the About box to the log.
    QVERIFY(!todaysLog().contains(QStringLiteral("关于系统")));
}

QTEST_MAIN(AboutTest)
#include "test_about.moc"
