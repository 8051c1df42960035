// Both reader families driven against the stand-in reader library, installed
// into a test home exactly as a demo home gets it.
#include "CardInfo.h"
#include "FileOper.h"
#include "Gbk.h"
#include "IdCard.h"
#include "ReaderSimControl.h"
#include "ReaderSpool.h"
#include "SampleCard.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "XZXIDCardFunction.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {
// Every reader is created for this port and each call passes it again; the baud rate goes only to
// OpenPort.
constexpr int Port = 1001;
constexpr int Baud = 115200;

// Region lookup handed to every reader through TReaderEnv: it names only the sample card's county
// code and its prefecture, and returns an empty string for any other code.
QString regionName(const QString& code)
{
    if (code == QLatin1String("440524") || code == QLatin1String("440500"))
        return QStringLiteral("广东省汕头市");
    return {};
}

// Builds a photo of the exact size the reader library produces, filled with one colour, so that
// the colour later tells which card's photo a read returned.
QImage solid(Qt::GlobalColor color)
{
    QImage image(ReaderSim::PhotoWidth, ReaderSim::PhotoHeight, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The sample card with a red photo, laid down first in most tests.
ReaderSim::CardFace zhang()
{
    ReaderSim::CardFace card = sampleCard();
    card.photo = solid(Qt::red);
    return card;
}

// A second card that differs from the first in name, sex, number, birth date and validity, has no
// end date on its validity, and has a blue photo; every other field is copied from the first card.
ReaderSim::CardFace li()
{
    ReaderSim::CardFace card = zhang();
    card.name = QStringLiteral("李四");
    card.sex = QStringLiteral("女");
    card.idNumber = QStringLiteral("11010519491231002X");
    card.birth = QStringLiteral("1949-12-31");
    card.valid = QStringLiteral("2010.01.01-长期");
    card.photo = solid(Qt::blue);
    return card;
}

// Encodes an image as BMP bytes in memory, used to plant leftover bitmap files where a reader
// might pick them up.
QByteArray bitmap(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// The colour in the middle of a JPEG photo.
QColor photoColor(const QByteArray& jpeg)
{
    // JPEG is lossy, so the centre pixel only approximates the fill colour; callers test its
    // channels against thresholds such as above 200 or below 60 instead of exact values. Bytes
    // that do not decode give an invalid QColor.
    const QImage image = QImage::fromData(jpeg, "JPG");
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}
} // namespace

// Each test gets a fresh home with the reader library installed, a fresh prompt recorder and a
// cleared ready flag; most slots run once per reader family through the shared families() data.
class TestCardReaders : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readPlacedCard_data() { families(); }
    void readPlacedCard();
    void sameCardNotFoundAgain_data() { families(); }
    void sameCardNotFoundAgain();
    void replacedCardReadFresh_data() { families(); }
    void replacedCardReadFresh();
    void replacedCardWithoutPhotoGivesNoStalePhoto_data() { families(); }
    void replacedCardWithoutPhotoGivesNoStalePhoto();
    void unpluggedReaderRejected_data() { families(); }
    void unpluggedReaderRejected();
    void huashiReaderUnpluggedWhileOpen();
    void rejectedNumbers_data();
    void rejectedNumbers();
    void fieldsThatCouldShiftAreRefused_data();
    void fieldsThatCouldShiftAreRefused();
    void missingLibraryLeavesReaderUnusable_data() { families(); }
    void missingLibraryLeavesReaderUnusable();
    void readerReadyClearedWhenLibraryMissing();
    void newReaderKeepsLibraryWhenOldOneIsFreed_data() { families(); }
    void newReaderKeepsLibraryWhenOldOneIsFreed();
    void unknownModelsMakeNoReader_data();
    void unknownModelsMakeNoReader();
    void licenseCopiedToReaderDataDir();

private:
    static void families();
    std::unique_ptr<TIdCard> makeReader(const QString& model);
    bool readOnce(TIdCard& reader, TCardInfo& card);
    std::unique_ptr<TIdCard> readFirstCard(const QString& model, TCardInfo& card);
    void place(const ReaderSim::CardFace& card);
    // Places the card, reads it with the model's reader and expects the read refused and logged.
    void readIsRefused(const QString& model, const ReaderSim::CardFace& face, const QString& logLine);
    QString log() const;

    // Recreated by init for each test and destroyed last in cleanup, after the working directory
    // is restored.
    std::unique_ptr<TestHome> m_home;
    // Collects the message boxes that readers and checks would show; tests read them back through
    // boxes().
    std::unique_ptr<ScriptedPrompt> m_prompt;
    // Handed to readers by pointer through TReaderEnv; the tests expect the model 3 reader to set
    // it when it is ready and to clear it when the library or the device fails.
    std::atomic<bool> m_ready{false};
    // Working directory at the start of each test, restored by cleanup.
    QString m_workingDir;
};

// Data rows shared by the per-family tests: model code 1 is the Huashi reader and 3 the Synjones
// reader.
void TestCardReaders::families()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("Huashi") << QStringLiteral("1");
    QTest::newRow("Synjones") << QStringLiteral("3");
}

void TestCardReaders::init()
{
    // The first family's reader moves the working directory into the home.
    m_workingDir = QDir::currentPath();
    m_home = std::make_unique<TestHome>();
    m_prompt = std::make_unique<ScriptedPrompt>();
    // The fixture object persists across all test functions, so the flag has to be reset here.
    m_ready = false;
    QString error;
    // Installs the reader library into the new home the same way a demo home gets it; the test
    // fails here if the install reports an error.
    QVERIFY2(ReaderSim::installInto(m_home->path(), &error), qPrintable(error));
}

void TestCardReaders::cleanup()
{
    // The prompt recorder goes first, and the working directory is restored before the home is
    // deleted so the process is not left inside a removed directory.
    m_prompt.reset();
    QDir::setCurrent(m_workingDir);
    m_home.reset();
}

std::unique_ptr<TIdCard> TestCardReaders::makeReader(const QString& model)
{
    // No data directory is given; Create returns null for a model it does not know, as
    // unknownModelsMakeNoReader expects.
    return TIdCard::Create(model, Port, TReaderEnv{m_home->path(), QString(), regionName, &m_ready});
}

bool TestCardReaders::readOnce(TIdCard& reader, TCardInfo& card)
{
    // Each step returns 1 on success, and && stops at the first step that does not, so a failed
    // open never reaches FindCard or ReadCard.
    return reader.OpenPort(Port, Baud) == 1 && reader.FindCard(Port) == 1 && reader.ReadCard(Port, card) == 1;
}

// Lays the first card on the reader and reads it; nullptr when that failed.
std::unique_ptr<TIdCard> TestCardReaders::readFirstCard(const QString& model, TCardInfo& card)
{
    place(zhang());
    auto reader = makeReader(model);
    // Null when Create gave no reader or any step of the read failed; callers check the result
    // with QVERIFY.
    return reader && readOnce(*reader, card) ? std::move(reader) : nullptr;
}

void TestCardReaders::place(const ReaderSim::CardFace& card)
{
    QString error;
    // Writes the card face for the reader library to find; placing a card again counts as lifting
    // it off and laying it down.
    QVERIFY2(ReaderSim::placeCard(m_home->path(), card, &error), qPrintable(error));
}

QString TestCardReaders::log() const
{
    // The readers write their log in GBK, so it is decoded with Gbk::decode; a log that cannot be
    // opened reads as empty.
    QFile file(TFileOper::LogFilePath());
    return file.open(QIODevice::ReadOnly) ? Gbk::decode(file.readAll()) : QString();
}

void TestCardReaders::readIsRefused(const QString& model, const ReaderSim::CardFace& face, const QString& logLine)
{
    place(face);
    auto reader = makeReader(model);
    // Opening and finding must still succeed, so the refusal comes from ReadCard itself: it
    // returns 0, writes a log entry and leaves the number and name empty.
    QCOMPARE(reader->OpenPort(Port, Baud), 1);
    QCOMPARE(reader->FindCard(Port), 1);
    TCardInfo card;
    QCOMPARE(reader->ReadCard(Port, card), 0);
    QVERIFY2(log().contains(logLine), qPrintable(log()));
    QCOMPARE(card.IDCardNo, QString());
    QCOMPARE(card.Name, QString());
}

void TestCardReaders::readPlacedCard()
{
    QFETCH(QString, model);
    place(zhang());
    auto reader = makeReader(model);
    QVERIFY(reader);
    TCardInfo card;
    QVERIFY(readOnce(*reader, card));

    // The families differ in output: Huashi gives the long sex form and splits the validity into
    // start and end, while Synjones gives the bare sex character and leaves both validity fields
    // empty.
    const bool huashi = model == QLatin1String("1");
    QCOMPARE(card.Name, QStringLiteral("张三丰"));
    QCOMPARE(card.Sex, huashi ? QStringLiteral("男性") : QStringLiteral("男"));
    QCOMPARE(card.Nation, QStringLiteral("汉族"));
    QCOMPARE(card.BirthDay, QStringLiteral("1985-03-07"));
    QCOMPARE(card.Address, QStringLiteral("广东省汕头市龙湖区长平路88号"));
    QCOMPARE(card.IDCardNo, QStringLiteral("440524198503070016"));
    QCOMPARE(card.RegionCode, QStringLiteral("440524"));
    QCOMPARE(card.RegionName, QStringLiteral("广东省汕头市"));
    QCOMPARE(card.Department, QStringLiteral("汕头市公安局龙湖分局"));
    QCOMPARE(card.ValidStart, huashi ? QStringLiteral("2015-01-01") : QString());
    QCOMPARE(card.ValidEnd, huashi ? QStringLiteral("2035-01-01") : QString());
    // The photo is written as zp.jpg in the home; its data must start with the JPEG start-of-image
    // marker FF D8, match the file's size, keep the library's dimensions and show the first card's
    // red.
    QCOMPARE(card.PhotoFile, m_home->file(QStringLiteral("zp.jpg")));
    QVERIFY(card.PhotoData.startsWith("\xff\xd8"));
    QCOMPARE(QFile(card.PhotoFile).size(), card.PhotoData.size());
    QCOMPARE(QImage::fromData(card.PhotoData, "JPG").size(), QSize(ReaderSim::PhotoWidth, ReaderSim::PhotoHeight));
    QVERIFY(photoColor(card.PhotoData).red() > 200);
    QVERIFY(photoColor(card.PhotoData).blue() < 60);
    // A successful read shows no message box.
    QVERIFY(m_prompt->boxes().isEmpty());
    // Huashi must not leave its wz.txt text file behind in its library folder after a read.
    if (huashi)
        QVERIFY(!QFile::exists(m_home->file(QStringLiteral("Lib/HSDLL/wz.txt"))));
}

void TestCardReaders::sameCardNotFoundAgain()
{
    QFETCH(QString, model);
    TCardInfo card;
    auto reader = readFirstCard(model, card);
    QVERIFY(reader);
    // The card still lying on the reader was already read, so FindCard reports no new card.
    QCOMPARE(reader->FindCard(Port), 0);
    // The second family opens and closes the port on every pass; the card stays found.
    QCOMPARE(reader->ClosePort(Port), 1);
    QCOMPARE(reader->OpenPort(Port, Baud), 1);
    QCOMPARE(reader->FindCard(Port), 0);
    // Lifted off and laid down again, it is a new card.
    place(zhang());
    QCOMPARE(reader->FindCard(Port), 1);
}

void TestCardReaders::replacedCardReadFresh()
{
    QFETCH(QString, model);
    TCardInfo card;
    auto reader = readFirstCard(model, card);
    QVERIFY(reader);
    // A different card must come back with its own text and its blue photo, not the first card's
    // values.
    place(li());
    QCOMPARE(reader->FindCard(Port), 1);
    QCOMPARE(reader->ReadCard(Port, card), 1);
    QCOMPARE(card.Name, QStringLiteral("李四"));
    QCOMPARE(card.IDCardNo, QStringLiteral("11010519491231002X"));
    QCOMPARE(card.BirthDay, QStringLiteral("1949-12-31"));
    QVERIFY(photoColor(card.PhotoData).blue() > 200);
    QVERIFY(photoColor(card.PhotoData).red() < 60);
    if (model == QLatin1String("1"))
        QCOMPARE(card.ValidEnd, QStringLiteral("长期"));
}

void TestCardReaders::replacedCardWithoutPhotoGivesNoStalePhoto()
{
    QFETCH(QString, model);
    TCardInfo card;
    auto reader = readFirstCard(model, card);
    QVERIFY(reader);

    // The next card yields no photo, while the first card's files are still about.
    place(li());
    // Removing the photo key from the spooled card face gives a card without a photo.
    const QString cardFile = m_home->file(ReaderSpool::Folder + ReaderSpool::CardFile);
    QJsonObject face = QJsonDocument::fromJson(m_home->read(ReaderSpool::Folder + ReaderSpool::CardFile)).object();
    face.remove(ReaderSpool::KeyPhoto);
    m_home->write(ReaderSpool::Folder + ReaderSpool::CardFile, QJsonDocument(face).toJson());
    // The first card's JPEG and red bitmaps are planted at the home's zp.jpg and in the library
    // and Temp folders, so a reader that picked up any leftover would return red.
    const QByteArray oldJpeg = card.PhotoData;
    m_home->write(QStringLiteral("zp.jpg"), oldJpeg);
    m_home->write(QStringLiteral("Lib/HSDLL/zp.bmp"), bitmap(solid(Qt::red)));
    m_home->write(QStringLiteral("Temp/zp.bmp"), bitmap(solid(Qt::red)));

    QCOMPARE(reader->FindCard(Port), 1);
    QCOMPARE(reader->ReadCard(Port, card), 1);
    QCOMPARE(card.Name, QStringLiteral("李四"));
    // The read must give no photo data and delete the stale zp.jpg, while the spooled card file
    // stays in place.
    QVERIFY(card.PhotoData.isEmpty());
    QVERIFY(!QFile::exists(m_home->file(QStringLiteral("zp.jpg"))));
    QVERIFY(QFile::exists(cardFile));
}

void TestCardReaders::unpluggedReaderRejected()
{
    QFETCH(QString, model);
    place(zhang());
    // The reader library is told the device is unplugged before any reader exists.
    QVERIFY(ReaderSim::setPlugged(m_home->path(), false));
    auto reader = makeReader(model);
    QCOMPARE(reader->OpenPort(Port, Baud), 0);
    QCOMPARE(reader->FindCard(Port), 0);
    // Only Synjones reports the failed open to the user: the ready flag stays false and exactly
    // one warning box is shown, with the caption and text below.
    if (model == QLatin1String("3")) {
        QVERIFY(!m_ready);
        const auto boxes = m_prompt->boxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, PromptSink::Kind::Warning);
        QCOMPARE(boxes[0].caption, QStringLiteral("提示"));
        QCOMPARE(boxes[0].text, QStringLiteral("设置读卡通讯频率失败"));
    }

    // Plugged in again, a new reader reads the card.
    QVERIFY(ReaderSim::setPlugged(m_home->path(), true));
    // Assigning through the unique_ptr frees the reader made while unplugged and replaces it with
    // a fresh one.
    reader = makeReader(model);
    TCardInfo card;
    QVERIFY(readOnce(*reader, card));
    QCOMPARE(card.Name, QStringLiteral("张三丰"));
}

void TestCardReaders::huashiReaderUnpluggedWhileOpen()
{
    // Huashi's open succeeds while plugged; unplugging afterwards must make FindCard fail even
    // with a card laid down, and plugging in again must let the same open reader find it.
    auto reader = makeReader(QStringLiteral("1"));
    QCOMPARE(reader->OpenPort(Port, Baud), 1);
    QVERIFY(ReaderSim::setPlugged(m_home->path(), false));
    place(zhang());
    QCOMPARE(reader->FindCard(Port), 0);
    QVERIFY(ReaderSim::setPlugged(m_home->path(), true));
    QCOMPARE(reader->FindCard(Port), 1);
}

void TestCardReaders::rejectedNumbers_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("logLine");
    // Each case is added once per family, and the row name is prefixed with the family so that
    // names stay unique.
    for (const char* model : {"1", "3"}) {
        const QByteArray family = model[0] == '1' ? "Huashi " : "Synjones ";
        // The log masks the number: a 15-character number keeps its first six and last four
        // characters with five stars between, an 18-character one gets eight stars.
        QTest::newRow(family + "15 characters") << model << "440524850307001"
                                                << "读卡身份证号长度不正确!不能入库!身份证号:440524*****7001";
        QTest::newRow(family + "empty") << model << ""
                                        << "读卡身份证号为空,数据不完整!不能入库!";
        QTest::newRow(family + "illegal character")
            << model << "44052419850307001Y"
            << "读卡身份证号不正确,有非法字符!不能入库!身份证号:440524********001Y";
        // An X anywhere but the last place counts as an illegal character, just as a letter other
        // than X at the end does.
        QTest::newRow(family + "X before the end")
            << model << "4405241985030X0016"
            << "读卡身份证号不正确,有非法字符!不能入库!身份证号:440524********0016";
    }
}

void TestCardReaders::fieldsThatCouldShiftAreRefused_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("logLine");
    // A line break in the address would move a made-up number into the number's place.
    const QString shifted = QStringLiteral("汕头市\n110101198001010053\n汕头市公安局");
    // Huashi reads its text back from wz.txt, which holds 8 lines for a normal card; the two line
    // breaks in the address add 2, giving the 10 in the log.
    QTest::newRow("Huashi line break") << "1"
                                       << "address" << shifted << "wz.txt holds 10 lines, 8 expected";
    // Synjones refuses the same address for its control characters instead of counting lines.
    QTest::newRow("Synjones line break") << "3"
                                         << "address" << shifted << "住址含有控制字符";
    QTest::newRow("Huashi tab") << "1"
                                << "name"
                                << "张\t三"
                                << "姓名含有控制字符,不能入库!内容:张\\u0009三";
    QTest::newRow("Synjones tab") << "3"
                                  << "name"
                                  << "张\t三"
                                  << "姓名含有控制字符,不能入库!内容:张\\u0009三";
    // Only Synjones has a row for a unit separator (0x1f) in the issuing authority.
    QTest::newRow("Synjones unit separator") << "3"
                                             << "authority" << QStringLiteral("汕头") + QChar(0x1f) + "局"
                                             << "签发机关含有控制字符";
}

void TestCardReaders::fieldsThatCouldShiftAreRefused()
{
    QFETCH(QString, model);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, logLine);
    // The conditional below yields a reference to the chosen field so that one assignment sets it;
    // any field name other than address or name sets the authority.
    ReaderSim::CardFace face = zhang();
    (field == QLatin1String("address") ? face.address
     : field == QLatin1String("name")  ? face.name
                                       : face.authority) = value;
    readIsRefused(model, face, logLine);
}

void TestCardReaders::rejectedNumbers()
{
    QFETCH(QString, model);
    QFETCH(QString, number);
    QFETCH(QString, logLine);
    ReaderSim::CardFace face = zhang();
    face.idNumber = number;
    // CRLF is appended so that the log entry must end right after the masked number, with no more
    // of the number following it.
    readIsRefused(model, face, logLine + QStringLiteral("\r\n"));
}

void TestCardReaders::missingLibraryLeavesReaderUnusable()
{
    QFETCH(QString, model);
    // Removing the whole Lib folder leaves no library for either family to load.
    QVERIFY(QDir(m_home->file(QStringLiteral("Lib"))).removeRecursively());
    place(zhang());
    auto reader = makeReader(model);
    // Create still returns a reader, but every call on it returns 0; it logs that the function
    // addresses could not be obtained and shows no message box.
    QVERIFY(reader);
    TCardInfo card;
    QCOMPARE(reader->OpenPort(Port, Baud), 0);
    QCOMPARE(reader->FindCard(Port), 0);
    QCOMPARE(reader->ReadCard(Port, card), 0);
    QCOMPARE(reader->ClosePort(Port), 0);
    QVERIFY(log().contains(model == QLatin1String("1") ? QStringLiteral("获取华视读卡接口函数地址失败,错误原因:")
                                                       : QStringLiteral("获取新中新接口函数地址失败,错误原因:")));
    QVERIFY(m_prompt->boxes().isEmpty());
}

void TestCardReaders::readerReadyClearedWhenLibraryMissing()
{
    auto reader = makeReader(QStringLiteral("3"));
    // A working model 3 reader sets the ready flag when it is created, before any port is opened.
    QVERIFY(m_ready);
    reader.reset();
    // The library file is deleted only after the first reader is freed; the next reader then
    // clears the flag and reports ReaderReady false.
    QVERIFY(QFile::remove(m_home->file(QStringLiteral("Lib/XZXDLL/libSynIDCardAPI.so"))));
    reader = makeReader(QStringLiteral("3"));
    QVERIFY(!m_ready);
    // The cast relies on model 3 yielding a TXZXIDCardFunction.
    QCOMPARE(static_cast<TXZXIDCardFunction*>(reader.get())->ReaderReady(), false);
}

void TestCardReaders::newReaderKeepsLibraryWhenOldOneIsFreed()
{
    QFETCH(QString, model);
    place(zhang());
    // The second reader is created while the first still exists and is used after the first is
    // freed, so freeing one reader must not unload the library the other still uses.
    auto old = makeReader(model);
    auto restarted = makeReader(model);
    old.reset();
    TCardInfo card;
    QVERIFY(readOnce(*restarted, card));
    QCOMPARE(card.Name, QStringLiteral("张三丰"));
}

void TestCardReaders::unknownModelsMakeNoReader_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("2") << "2";
    QTest::newRow("4") << "4";
    QTest::newRow("empty") << "";
}

void TestCardReaders::unknownModelsMakeNoReader()
{
    QFETCH(QString, model);
    QVERIFY(!makeReader(model));
}

void TestCardReaders::licenseCopiedToReaderDataDir()
{
    // Creating the model 3 reader directly with a data directory copies license.dat from its
    // library folder into that directory.
    m_home->write(QStringLiteral("Lib/XZXDLL/license.dat"), "vendor licence");
    const QString dataDir = m_home->file(QStringLiteral("Vendor/"));
    TReaderEnv env{m_home->path(), dataDir, regionName, &m_ready};
    TXZXIDCardFunction first(Port, env);
    QCOMPARE(m_home->read(QStringLiteral("Vendor/license.dat")), QByteArray("vendor licence"));
    // One already there is the vendor's and stays.
    m_home->write(QStringLiteral("Vendor/license.dat"), "updated by the vendor");
    TXZXIDCardFunction second(Port, env);
    QCOMPARE(m_home->read(QStringLiteral("Vendor/license.dat")), QByteArray("updated by the vendor"));
}

QTEST_GUILESS_MAIN(TestCardReaders)
#include "test_cardreaders.moc"
