// The stand-in reader library through its C entry points, as the vendor
// families' callers see it, and the control side that places cards.
#include "Gbk.h"
#include "ReaderSimControl.h"
#include "ReaderSpool.h"
#include "SampleCard.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QTest>

#include <memory>

namespace {
// The port number passed to every open, find and read call in these tests.
constexpr int Port = 1001;
// The length of one Syn_ReadMsg record. readSynRecord allocates 16 extra bytes so the tests can
// check that nothing is written past it.
constexpr int RecordSize = 547;

using IntFn = int (*)(int);
using VoidFn = int (*)();
using PhotoPathFn = int (*)(int, char*);
using MaxRFByteFn = int (*)(int, unsigned char, int);
using FindFn = int (*)(int, unsigned char*, int);
using ReadMsgFn = int (*)(int, int, char*);

// Cuts a fixed-width field out of a record, decodes it from GBK and trims the space padding. For
// example, offset 0 and length 32 give the name.
QString field(const QByteArray& record, int offset, int length)
{
    return Gbk::decode(record.mid(offset, length)).trimmed();
}

// The library as one vendor family's caller loads it from the home.
class Library
{
public:
    // The library path becomes the failure message.
    explicit Library(const QString& file) : m_library(file) { QVERIFY2(m_library.load(), qPrintable(file)); }
    ~Library() { m_library.unload(); }

    template <typename Fn> Fn fn(const char* name)
    {
        // qFatal aborts the process, so a missing entry point stops the whole run instead of
        // failing a single test.
        auto f = reinterpret_cast<Fn>(m_library.resolve(name));
        if (!f)
            qFatal("the stand-in lacks %s", name);
        return f;
    }

private:
    QLibrary m_library;
};
} // namespace

class TestReaderSim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void checkCard_data();
    void checkCard();
    void installIntoHome();
    void placedCardGetsACardSizePhoto();
    void huashiWritesTextAndPhoto();
    void huashiFindsACardOnce();
    void synjonesRecord();
    void synjonesFormats_data();
    void synjonesFormats();
    void synjonesRejectsUnknownOptions();
    void fieldsAreCutAtACharacterBoundary();
    void unpluggedReaderFailsEverything();
    void removedCardIsGone();
    void homeFoundFromLibraryLocation();

private:
    // Each family's library lives under the home's Lib folder. installIntoHome shows that both
    // files are the same built library.
    QString huashiLib() const { return m_home->file(QStringLiteral("Lib/HSDLL/libtermb.so")); }
    QString synLib() const { return m_home->file(QStringLiteral("Lib/XZXDLL/libSynIDCardAPI.so")); }
    void place(const ReaderSim::CardFace& card);
    QByteArray spoolPhoto() const;
    QByteArray readSynRecord(Library& lib, const QString& photoDir);

    std::unique_ptr<TestHome> m_home;
    QString m_workingDir;
};

// Each test gets a new home with the library installed, and its Work folder is made the current
// directory. Files the library writes relative to the current directory, such as wz.txt and
// zp.bmp, therefore land in Work.
void TestReaderSim::init()
{
    m_workingDir = QDir::currentPath();
    m_home = std::make_unique<TestHome>();
    QString error;
    QVERIFY2(ReaderSim::installInto(m_home->path(), &error), qPrintable(error));
    QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("Work"))));
    QDir::setCurrent(m_home->file(QStringLiteral("Work")));
}

void TestReaderSim::cleanup()
{
    // The working directory is restored before the home is deleted, so the process is not left
    // with a removed directory as current.
    QDir::setCurrent(m_workingDir);
    m_home.reset();
}

void TestReaderSim::place(const ReaderSim::CardFace& card)
{
    QString error;
    QVERIFY2(ReaderSim::placeCard(m_home->path(), card, &error), qPrintable(error));
}

// Reads the placed card's JSON from the spool folder under the home and decodes its base64 photo.
// The result is the exact bytes the library should hand out.
QByteArray TestReaderSim::spoolPhoto() const
{
    const QJsonObject card =
        QJsonDocument::fromJson(m_home->read(ReaderSpool::Folder + ReaderSpool::CardFile)).object();
    return QByteArray::fromBase64(card.value(ReaderSpool::KeyPhoto).toString().toLatin1());
}

// Each row changes one item of the sample card. An empty error means the card must pass; otherwise
// the message must start with the given text, so a row can give just the beginning, as the
// validity rows do.
void TestReaderSim::checkCard_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("as printed") << ""
                                << ""
                                << "";
    QTest::newRow("nation with 族") << "nation"
                                    << "汉族"
                                    << "";
    QTest::newRow("id ending in x") << "id"
                                    << "11010519491231002x"
                                    << "";
    QTest::newRow("validity 长期") << "valid"
                                   << "2015.01.01-长期"
                                   << "";
    QTest::newRow("29 February of a common year") << "birth"
                                                  << "1985-02-29"
                                                  << "出生日期应为有效日期";
    QTest::newRow("birth in another form") << "birth"
                                           << "1985年03月07日"
                                           << "出生日期应为有效日期";
    QTest::newRow("single-digit month") << "birth"
                                        << "1985-3-07"
                                        << "出生日期应为有效日期";
    QTest::newRow("17-character id") << "id"
                                     << "44052419850307001"
                                     << "身份证号应为18位,现为17位";
    QTest::newRow("15-digit id") << "id"
                                 << "440524850307001"
                                 << "身份证号应为18位,现为15位";
    QTest::newRow("letter inside the id") << "id"
                                          << "4405241985A3070016"
                                          << "身份证号应为17位数字加一位数字或X";
    QTest::newRow("sex M") << "sex"
                           << "M"
                           << "性别应为 男 或 女";
    QTest::newRow("empty name") << "name"
                                << " "
                                << "姓名应为1到15个汉字";
    QTest::newRow("name of 16 characters") << "name" << QString(16, QChar(0x5f20)) << "姓名应为1到15个汉字";
    QTest::newRow("validity without end") << "valid"
                                          << "2015.01.01"
                                          << "有效期限应为";
    QTest::newRow("validity with a bad date") << "valid"
                                              << "2015.02.30-2035.01.01"
                                              << "有效期限应为";
    QTest::newRow("validity ending first") << "valid"
                                           << "2035.01.01-2015.01.01"
                                           << "有效期限的截止日期不晚于起始日期";
    // A control character would shift the card's later fields.
    QTest::newRow("line break in the address") << "address"
                                               << "汕头市\n110101198001010053"
                                               << "住址不能含有换行符";
    QTest::newRow("carriage return in the authority") << "authority"
                                                      << "汕头市\r公安局"
                                                      << "签发机关不能含有换行符";
    QTest::newRow("tab in the name") << "name"
                                     << "张\t三"
                                     << "姓名不能含有换行符";
    // A NUL character and U+2028 are refused with the same line-break message.
    QTest::newRow("NUL in the nation") << "nation" << QStringLiteral("汉") + QChar(0) << "民族不能含有换行符";
    QTest::newRow("line separator in the address") << "address" << QStringLiteral("汕头") + QChar(0x2028) + "市"
                                                   << "住址不能含有换行符";
}

void TestReaderSim::checkCard()
{
    QFETCH(QString, item);
    QFETCH(QString, value);
    QFETCH(QString, error);
    ReaderSim::CardFace card = sampleCard();
    // An empty or unknown item, as in the first row, leaves the card as printed.
    if (item == QLatin1String("nation"))
        card.nation = value;
    else if (item == QLatin1String("id"))
        card.idNumber = value;
    else if (item == QLatin1String("valid"))
        card.valid = value;
    else if (item == QLatin1String("birth"))
        card.birth = value;
    else if (item == QLatin1String("sex"))
        card.sex = value;
    else if (item == QLatin1String("name"))
        card.name = value;
    else if (item == QLatin1String("address"))
        card.address = value;
    else if (item == QLatin1String("authority"))
        card.authority = value;
    const QString wrong = ReaderSim::checkCard(card);
    // The actual message is the failure text, so an unexpected pass shows an empty message.
    QVERIFY2(error.isEmpty() ? wrong.isEmpty() : wrong.startsWith(error), qPrintable(wrong));
}

void TestReaderSim::installIntoHome()
{
    // Both installed files must be byte-for-byte copies of the built library.
    QFile built(ReaderSim::libraryFile());
    QVERIFY(built.open(QIODevice::ReadOnly));
    const QByteArray library = built.readAll();
    QCOMPARE(m_home->read(QStringLiteral("Lib/HSDLL/libtermb.so")), library);
    QCOMPARE(m_home->read(QStringLiteral("Lib/XZXDLL/libSynIDCardAPI.so")), library);
    // Installing again replaces what is there.
    m_home->write(QStringLiteral("Lib/HSDLL/libtermb.so"), "old");
    QVERIFY(ReaderSim::installInto(m_home->path()));
    QCOMPARE(m_home->read(QStringLiteral("Lib/HSDLL/libtermb.so")), library);
}

void TestReaderSim::placedCardGetsACardSizePhoto()
{
    place(sampleCard());
    // With no photo given, the spool still gets a card-size BMP. The two sampled pixels differ, so
    // it is not a single flat fill.
    const QImage defaultPhoto = QImage::fromData(spoolPhoto(), "BMP");
    QCOMPARE(defaultPhoto.size(), QSize(ReaderSim::PhotoWidth, ReaderSim::PhotoHeight));
    QVERIFY(defaultPhoto.pixelColor(2, 2) != defaultPhoto.pixelColor(51, 60));

    ReaderSim::CardFace card = sampleCard();
    // A 300 by 200 photo still comes out at card size.
    card.photo = QImage(300, 200, QImage::Format_RGB32);
    card.photo.fill(Qt::green);
    place(card);
    const QImage photo = QImage::fromData(spoolPhoto(), "BMP");
    QCOMPARE(photo.size(), QSize(ReaderSim::PhotoWidth, ReaderSim::PhotoHeight));
    // Offset 28 of a BMP file is the bits-per-pixel field of the info header.
    QCOMPARE(spoolPhoto().mid(28, 2), QByteArray("\x18\x00", 2)); // 24 bits a pixel, as cards give it
}

void TestReaderSim::huashiWritesTextAndPhoto()
{
    place(sampleCard());
    Library lib(huashiLib());
    // The return conventions differ: CVR_ calls give 1 for success and 0 for failure, while Syn_
    // calls give 0 for success.
    QCOMPARE(lib.fn<IntFn>("CVR_InitComm")(Port), 1);
    QCOMPARE(lib.fn<IntFn>("CVR_Read_Content")(4), 0); // nothing selected yet
    QCOMPARE(lib.fn<VoidFn>("CVR_Authenticate")(), 1);
    QCOMPARE(lib.fn<IntFn>("CVR_Read_Content")(4), 1);

    // The text file is GBK, one field per CRLF-terminated line, with the birth date rewritten in
    // 年月日 form. It is written to the current directory, next to zp.bmp.
    QCOMPARE(m_home->read(QStringLiteral("Work/wz.txt")),
             Gbk::encode(QStringLiteral("张三丰\r\n男\r\n汉\r\n1985年03月07日\r\n广东省汕头市龙湖区长平路88号\r\n"
                                        "440524198503070016\r\n汕头市公安局龙湖分局\r\n2015.01.01-2035.01.01\r\n")));
    QCOMPARE(m_home->read(QStringLiteral("Work/zp.bmp")), spoolPhoto());
    QCOMPARE(lib.fn<VoidFn>("CVR_CloseComm")(), 1);
}

void TestReaderSim::huashiFindsACardOnce()
{
    place(sampleCard());
    Library lib(huashiLib());
    auto authenticate = lib.fn<VoidFn>("CVR_Authenticate");
    QCOMPARE(authenticate(), 0); // port not open
    QCOMPARE(lib.fn<IntFn>("CVR_InitComm")(Port), 1);
    QCOMPARE(authenticate(), 1);
    // Authenticating again with the same card fails, because a card is found only once after it is
    // placed.
    QCOMPARE(authenticate(), 0);
    // Another program run, same reader: the card still lies there, already found.
    lib.fn<VoidFn>("CVR_CloseComm")();
    QCOMPARE(lib.fn<IntFn>("CVR_InitComm")(Port), 1);
    // Reopening the port does not make the card new again; only placing it again does.
    QCOMPARE(authenticate(), 0);
    place(sampleCard());
    QCOMPARE(authenticate(), 1);
}

QByteArray TestReaderSim::readSynRecord(Library& lib, const QString& photoDir)
{
    // A 256-byte buffer holds the GBK path. The zero fill after the path ends it with NUL, and an
    // empty path leaves it all zeros.
    QByteArray path(256, '\0');
    const QByteArray dir = Gbk::encode(photoDir);
    path.replace(0, dir.size(), dir);
    // The calls run in this order: photo path, open port, find, select, read. A nonzero result at
    // any step returns an empty array.
    if (lib.fn<PhotoPathFn>("Syn_SetPhotoPath")(1, path.data()) != 0 || lib.fn<IntFn>("Syn_OpenPort")(Port) != 0)
        return {};
    unsigned char iin[4];
    unsigned char serial[8];
    if (lib.fn<FindFn>("Syn_StartFindIDCard")(Port, iin, 0) != 0 ||
        lib.fn<FindFn>("Syn_SelectIDCard")(Port, serial, 0) != 0)
        return {};
    // The 16 spare 'Z' bytes past RecordSize let the caller check that Syn_ReadMsg writes at most
    // RecordSize bytes.
    QByteArray record(RecordSize + 16, 'Z');
    if (lib.fn<ReadMsgFn>("Syn_ReadMsg")(Port, 0, record.data()) != 0)
        return {};
    return record;
}

void TestReaderSim::synjonesRecord()
{
    place(sampleCard());
    Library lib(synLib());
    // These values pick the formats checked below: nation with 族, sex as text, birth with dashes,
    // and a photo named zp.bmp.
    QCOMPARE(lib.fn<IntFn>("Syn_SetPhotoType")(0), 0);
    QCOMPARE(lib.fn<IntFn>("Syn_SetPhotoName")(0), 0);
    QCOMPARE(lib.fn<IntFn>("Syn_SetNationType")(2), 0);
    QCOMPARE(lib.fn<IntFn>("Syn_SetSexType")(1), 0);
    QCOMPARE(lib.fn<IntFn>("Syn_SetBornType")(3), 0);
    QCOMPARE(lib.fn<MaxRFByteFn>("Syn_SetMaxRFByte")(Port, 80, 1), 0);
    // The trailing slash is needed because the record joins the directory and zp.bmp directly.
    const QString photoDir = m_home->file(QStringLiteral("Temp/"));
    QVERIFY(QDir().mkpath(photoDir));
    const QByteArray record = readSynRecord(lib, photoDir);
    QVERIFY(!record.isEmpty());

    // Offsets and widths: name 0/32, sex 32/6, nation 38/20, birth 58/18, address 76/72, id
    // 148/38, authority 186/32, photo path 292/255. The record ends at 292 + 255 = 547, which is
    // RecordSize.
    QCOMPARE(field(record, 0, 32), QStringLiteral("张三丰"));
    QCOMPARE(field(record, 32, 6), QStringLiteral("男"));
    QCOMPARE(field(record, 38, 20), QStringLiteral("汉族"));
    QCOMPARE(field(record, 58, 18), QStringLiteral("1985-03-07"));
    QCOMPARE(field(record, 76, 72), QStringLiteral("广东省汕头市龙湖区长平路88号"));
    QCOMPARE(field(record, 148, 38), QStringLiteral("440524198503070016"));
    QCOMPARE(field(record, 186, 32), QStringLiteral("汕头市公安局龙湖分局"));
    QCOMPARE(field(record, 292, 255), photoDir + QStringLiteral("zp.bmp"));
    QCOMPARE(record.at(31), ' '); // padded
    QCOMPARE(record.mid(RecordSize), QByteArray(16, 'Z'));
    QCOMPARE(m_home->read(QStringLiteral("Temp/zp.bmp")), spoolPhoto());

    // The card stays selected: not found again, still readable.
    unsigned char iin[4];
    QVERIFY(lib.fn<FindFn>("Syn_StartFindIDCard")(Port, iin, 0) != 0);
    QByteArray again(RecordSize, '\0');
    QCOMPARE(lib.fn<ReadMsgFn>("Syn_ReadMsg")(Port, 0, again.data()), 0);
    QCOMPARE(lib.fn<IntFn>("Syn_ClosePort")(Port), 0);
}

void TestReaderSim::synjonesFormats_data()
{
    QTest::addColumn<int>("nationType");
    QTest::addColumn<int>("sexType");
    QTest::addColumn<int>("bornType");
    QTest::addColumn<int>("photoName");
    QTest::addColumn<QString>("nation");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("photo");
    // Each row pairs four option values with the fields they produce. Photo names 0 to 3 give
    // zp.bmp, the id, the name, and name_id.
    QTest::newRow("names without 族, codes, digits") << 1 << 0 << 0 << 2 << "汉"
                                                     << "1"
                                                     << "19850307"
                                                     << "440524198503070016.bmp";
    QTest::newRow("年月日") << 2 << 1 << 1 << 1 << "汉族"
                            << "男"
                            << "1985年03月07日"
                            << "张三丰.bmp";
    QTest::newRow("dots") << 2 << 1 << 2 << 3 << "汉族"
                          << "男"
                          << "1985.03.07"
                          << "张三丰_440524198503070016.bmp";
    QTest::newRow("slashes") << 2 << 1 << 4 << 0 << "汉族"
                             << "男"
                             << "1985/03/07"
                             << "zp.bmp";
}

void TestReaderSim::synjonesFormats()
{
    QFETCH(int, nationType);
    QFETCH(int, sexType);
    QFETCH(int, bornType);
    QFETCH(int, photoName);
    place(sampleCard());
    Library lib(synLib());
    QCOMPARE(lib.fn<IntFn>("Syn_SetNationType")(nationType), 0);
    QCOMPARE(lib.fn<IntFn>("Syn_SetSexType")(sexType), 0);
    QCOMPARE(lib.fn<IntFn>("Syn_SetBornType")(bornType), 0);
    QCOMPARE(lib.fn<IntFn>("Syn_SetPhotoName")(photoName), 0);
    // An empty path puts the photo into the working directory.
    const QByteArray record = readSynRecord(lib, QString());
    QVERIFY(!record.isEmpty());
    QTEST(field(record, 38, 20), "nation");
    QTEST(field(record, 32, 6), "sex");
    QTEST(field(record, 58, 18), "birth");
    QFETCH(QString, photo);
    // The record holds the path inside the current directory, while the existence check uses the
    // bare name relative to it.
    QCOMPARE(field(record, 292, 255), QDir::current().filePath(photo));
    QVERIFY(QFile::exists(photo));
}

// These values are refused with nonzero results, unlike the accepted values used elsewhere: path
// option 3, photo type 1, photo name 4, nation type 0, sex type 2, born type 5.
void TestReaderSim::synjonesRejectsUnknownOptions()
{
    Library lib(synLib());
    char path[256] = {};
    QVERIFY(lib.fn<PhotoPathFn>("Syn_SetPhotoPath")(3, path) != 0);
    QVERIFY(lib.fn<IntFn>("Syn_SetPhotoType")(1) != 0);
    QVERIFY(lib.fn<IntFn>("Syn_SetPhotoName")(4) != 0);
    QVERIFY(lib.fn<IntFn>("Syn_SetNationType")(0) != 0);
    QVERIFY(lib.fn<IntFn>("Syn_SetSexType")(2) != 0);
    QVERIFY(lib.fn<IntFn>("Syn_SetBornType")(5) != 0);
}

void TestReaderSim::fieldsAreCutAtACharacterBoundary()
{
    ReaderSim::CardFace card = sampleCard();
    card.name = QStringLiteral("A") + QString(16, QChar(0x5f20)); // 33 bytes for a 32-byte field
    place(card);
    Library lib(synLib());
    const QByteArray record = readSynRecord(lib, QString());
    // The name gives up its last whole character, leaving 1 + 15 * 2 = 31 bytes plus a space. The
    // sex field after it is not shifted.
    QCOMPARE(field(record, 0, 32), QStringLiteral("A") + QString(15, QChar(0x5f20)));
    QCOMPARE(record.at(31), ' ');
    QCOMPARE(field(record, 32, 6), QStringLiteral("男"));

    // A four-byte character (beyond GBK) is never cut in half either: 2 + 7 * 4 + 4 > 32.
    card.name = QStringLiteral("王") + QStringLiteral("𠀾").repeated(8);
    place(card);
    Library again(synLib());
    const QByteArray second = readSynRecord(again, QString());
    // 2 + 7 * 4 = 30 bytes fit; an eighth character would need 34.
    QCOMPARE(field(second, 0, 32), QStringLiteral("王") + QStringLiteral("𠀾").repeated(7));
}

void TestReaderSim::unpluggedReaderFailsEverything()
{
    place(sampleCard());
    Library huashi(huashiLib());
    Library syn(synLib());
    QCOMPARE(huashi.fn<IntFn>("CVR_InitComm")(Port), 1);
    QCOMPARE(syn.fn<IntFn>("Syn_OpenPort")(Port), 0);
    // Unplugging affects libraries already loaded and ports already open.
    QVERIFY(ReaderSim::setPlugged(m_home->path(), false));

    unsigned char iin[4];
    char record[RecordSize];
    QCOMPARE(huashi.fn<VoidFn>("CVR_Authenticate")(), 0);
    // Even reopening the port fails while the reader is unplugged.
    QCOMPARE(huashi.fn<IntFn>("CVR_InitComm")(Port), 0);
    QVERIFY(syn.fn<FindFn>("Syn_StartFindIDCard")(Port, iin, 0) != 0);
    QVERIFY(syn.fn<ReadMsgFn>("Syn_ReadMsg")(Port, 0, record) != 0);
    QVERIFY(syn.fn<IntFn>("Syn_OpenPort")(Port) != 0);
    QVERIFY(syn.fn<MaxRFByteFn>("Syn_SetMaxRFByte")(Port, 80, 1) != 0);

    // Plugging back in restores both, and the card placed before unplugging is still found.
    QVERIFY(ReaderSim::setPlugged(m_home->path(), true));
    QCOMPARE(huashi.fn<IntFn>("CVR_InitComm")(Port), 1);
    QCOMPARE(huashi.fn<VoidFn>("CVR_Authenticate")(), 1);
}

void TestReaderSim::removedCardIsGone()
{
    place(sampleCard());
    QVERIFY(ReaderSim::removeCard(m_home->path()));
    QVERIFY(ReaderSim::removeCard(m_home->path())); // nothing on the reader is fine
    Library lib(huashiLib());
    QCOMPARE(lib.fn<IntFn>("CVR_InitComm")(Port), 1);
    // With the card removed, Authenticate finds nothing.
    QCOMPARE(lib.fn<VoidFn>("CVR_Authenticate")(), 0);
}

void TestReaderSim::homeFoundFromLibraryLocation()
{
    place(sampleCard());
    // With KESTREL_HOME unset, the library must find the home from the location of its own file
    // under Lib/HSDLL.
    qunsetenv("KESTREL_HOME");
    Library lib(huashiLib());
    QCOMPARE(lib.fn<IntFn>("CVR_InitComm")(Port), 1);
    QCOMPARE(lib.fn<VoidFn>("CVR_Authenticate")(), 1);
}

// These tests need no widgets, so QTEST_GUILESS_MAIN runs them under a QCoreApplication.
QTEST_GUILESS_MAIN(TestReaderSim)
#include "test_readersim.moc"
