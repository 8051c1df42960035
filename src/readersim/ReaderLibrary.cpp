// Stand-in for the two card reader families' vendor libraries. One shared object
// exports both sets of entry points with the vendors' C signatures; installed as
// Lib/HSDLL/libtermb.so and Lib/XZXDLL/libSynIDCardAPI.so it lets a home read
// cards without hardware. The card "on the reader" and the plug state come from
// the spool folder of the home (see ReaderSpool.h): $KESTREL_HOME when set,
// otherwise two levels above the folder this library was loaded from.
#include "ReaderSpool.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <optional>

// Implements both card-reader families' C entry points on top of files in a home's spool folder
// instead of hardware. Each exported call takes sessionMutex, checks the plug flag and the open
// state kept in Session, then reads card.json through placedCard. A read needs a select first:
// CVR_Authenticate or Syn_SelectIDCard writes the card's id to the selected file. After that
// newCard no longer sees the card and selectedCard does, so one placed card is found only once.
// Reads write the text and photo to files, and for the second family they also fill a fixed-width
// GB18030 record.
#define READER_API extern "C" __attribute__((visibility("default")))

namespace {

// Length of the buffer that Syn_ReadMsg fills; the whole buffer is set to spaces before fields are
// copied in, so callers must pass at least this many bytes.
constexpr int SynRecordSize = 547;
// At most this many bytes of a caller's photo path are scanned, so an unterminated path is not
// read past it.
constexpr int SynPhotoPathSize = 256;
constexpr int SynOk = 0;
constexpr int SynFailed = -1;
// Returned by find, select and read when no fitting card lies on the reader, as distinct from
// SynFailed for port, plug and write errors.
constexpr int SynNoCard = 128;

struct Card
{
    QString id, name, sex, nation, birth, address, number, authority, validStart, validEnd;
    QByteArray photo;
};

// Reading options of the second family, and which port each family has open.
struct Session
{
    bool huashiOpen = false;
    bool synOpen = false;
    QString photoDir; // empty: the current directory
    // 0 to 3; chooses the photo file stem in synPhotoName, where 0 gives zp.
    int photoName = 0;
    // 2 makes synNation append 族; 1 gives the bare name.
    int nationType = 2;
    // 1 passes the card's sex text through; 0 gives the digits 1, 2 or 0.
    int sexType = 1;
    // Index 0 to 4 into synBirth's format table; the default 3 gives yyyy-MM-dd.
    int bornType = 3;
};

// Every exported call holds this lock while it reads Session and reads or writes the spool files,
// so the check and the write of the selected id happen as one step.
std::mutex sessionMutex;

Session& session()
{
    // A function-local static, created on first use inside the loaded library.
    static Session s;
    return s;
}

// GB18030, as the card readers' libraries: GBK's superset, so rare name characters survive.
QByteArray toGbk(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString fromGbk(const QByteArray& bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}

// Resolved again on every call, so a change of KESTREL_HOME or a move of the home takes effect
// without reloading. dladdr on this function's own address gives the shared object's path. For
// Lib/HSDLL/libtermb.so that path's folder is Lib/HSDLL, and ../.. lifts it to the home.
QString homeDir()
{
    const QByteArray env = qgetenv("KESTREL_HOME");
    if (!env.isEmpty())
        return QFile::decodeName(env);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&homeDir), &info) != 0 && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteDir().absoluteFilePath(QStringLiteral("../.."));
    return QDir::currentPath();
}

QString spoolFile(QLatin1String name)
{
    // Folder already ends in a slash; cleanPath resolves the ../.. left by homeDir.
    return QDir::cleanPath(homeDir() + QLatin1Char('/') + ReaderSpool::Folder + name);
}

bool plugged()
{
    // The reader counts as plugged unless the flag file exists, so an empty or missing spool
    // folder means a plugged reader with no card.
    return !QFile::exists(spoolFile(ReaderSpool::UnpluggedFile));
}

std::optional<Card> placedCard()
{
    QFile file(spoolFile(ReaderSpool::CardFile));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Invalid JSON gives an empty object, whose missing id then makes the card absent rather than
    // an error.
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    Card card;
    card.id = o.value(ReaderSpool::KeyId).toString();
    if (card.id.isEmpty())
        return std::nullopt;
    card.name = o.value(ReaderSpool::KeyName).toString();
    card.sex = o.value(ReaderSpool::KeySex).toString();
    card.nation = o.value(ReaderSpool::KeyNation).toString();
    card.birth = o.value(ReaderSpool::KeyBirth).toString();
    card.address = o.value(ReaderSpool::KeyAddress).toString();
    card.number = o.value(ReaderSpool::KeyNumber).toString();
    card.authority = o.value(ReaderSpool::KeyAuthority).toString();
    card.validStart = o.value(ReaderSpool::KeyValidStart).toString();
    card.validEnd = o.value(ReaderSpool::KeyValidEnd).toString();
    // A missing or malformed photo decodes to empty bytes, which both read paths treat as a card
    // without a photo.
    card.photo = QByteArray::fromBase64(o.value(ReaderSpool::KeyPhoto).toString().toLatin1());
    return card;
}

QString selectedId()
{
    QFile file(spoolFile(ReaderSpool::SelectedFile));
    // Trimmed, so a trailing newline still matches. A missing file gives an empty id, which never
    // equals a placed card's id because placedCard rejects empty ids.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

bool markSelected(const QString& id)
{
    // QSaveFile writes a temporary file and renames it on commit, so another process never sees a
    // half-written id.
    QDir().mkpath(QFileInfo(spoolFile(ReaderSpool::SelectedFile)).absolutePath());
    QSaveFile file(spoolFile(ReaderSpool::SelectedFile));
    return file.open(QIODevice::WriteOnly) && file.write(id.toUtf8()) >= 0 && file.commit();
}

// A card that lies on the reader and has not been selected yet: real readers
// find a card once and then leave it halted until it is lifted off.
std::optional<Card> newCard()
{
    auto card = placedCard();
    if (!card || card->id == selectedId())
        return std::nullopt;
    return card;
}

std::optional<Card> selectedCard()
{
    // The counterpart of newCard: reads succeed only for the card that was last selected and still
    // lies on the reader.
    auto card = placedCard();
    if (!card || card->id != selectedId())
        return std::nullopt;
    return card;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure, so a truncated photo or text file is reported.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString birthAs(const QString& birth, const QString& format)
{
    const QDate date = QDate::fromString(birth, QStringLiteral("yyyy-MM-dd"));
    // A birth text that does not parse as yyyy-MM-dd is passed through unchanged rather than
    // emptied.
    return date.isValid() ? date.toString(format) : birth;
}

QString bareNation(const QString& nation)
{
    // For example 汉族 becomes 汉, and 汉 stays 汉.
    return nation.endsWith(QStringLiteral("族")) ? nation.chopped(1) : nation;
}

// Eight CRLF-terminated lines in the first family's order; birth 1990-05-01 becomes 1990年05月01日,
// and the two validity dates are joined with a dash.
QByteArray huashiText(const Card& card)
{
    const QStringList lines{
        card.name,    card.sex,    bareNation(card.nation), birthAs(card.birth, QStringLiteral("yyyy年MM月dd日")),
        card.address, card.number, card.authority,          card.validStart + QLatin1Char('-') + card.validEnd};
    return toGbk(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void putField(char* record, int offset, int width, const QString& text)
{
    QByteArray bytes = toGbk(text);
    // Cut at a character boundary so that a field never ends in half a character.
    qsizetype end = 0;
    while (end < bytes.size()) {
        // In GB18030 a byte from 0x81 up leads a multi-byte character, and an ASCII digit after it
        // marks a four-byte sequence rather than a two-byte one. For width 6 and the text 汉族民, the
        // three two-byte characters stop end at 6; a fourth character would be dropped whole.
        const bool lead = static_cast<unsigned char>(bytes[end]) >= 0x81;
        const bool four = lead && end + 1 < bytes.size() && bytes[end + 1] >= '0' && bytes[end + 1] <= '9';
        const qsizetype step = four ? 4 : lead ? 2 : 1;
        if (end + step > width)
            break;
        end += step;
    }
    // Bytes past end keep the spaces written by Syn_ReadMsg, so fields are space-padded and never
    // zero-terminated.
    std::memcpy(record + offset, bytes.constData(), static_cast<size_t>(end));
}

QString synSex(const Card& card, int type)
{
    // Type 1 passes the card text through; otherwise 男 gives 1, 女 gives 2 and anything else gives
    // 0.
    if (type == 1)
        return card.sex;
    if (card.sex.contains(QStringLiteral("男")))
        return QStringLiteral("1");
    return card.sex.contains(QStringLiteral("女")) ? QStringLiteral("2") : QStringLiteral("0");
}

QString synNation(const Card& card, int type)
{
    const QString bare = bareNation(card.nation);
    // bareNation runs first, so type 2 turns both 汉 and 汉族 into 汉族.
    return type == 2 ? bare + QStringLiteral("族") : bare;
}

QString synBirth(const Card& card, int type)
{
    static const char* const formats[] = {"yyyyMMdd", "yyyy年MM月dd日", "yyyy.MM.dd", "yyyy-MM-dd", "yyyy/MM/dd"};
    // Syn_SetBornType accepts only 0 to 4, which keeps the index inside the table.
    return birthAs(card.birth, QString::fromUtf8(formats[type]));
}

QString synValidity(const QString& date)
{
    QString digits = date;
    // 2010.01.01 becomes 20100101; 长期 has no dots and passes through.
    return digits.remove(QLatin1Char('.'));
}

QString synPhotoName(const Card& card, int type)
{
    switch (type) {
    case 1:
        return card.name;
    case 2:
        return card.number;
    case 3:
        return card.name + QLatin1Char('_') + card.number;
    default:
        return QStringLiteral("zp");
    }
}

// The pointer-to-member lets every Syn_Set* option setter share the lock and the range check; an
// out-of-range value leaves the option unchanged.
int setOption(int Session::*option, int value, int lowest, int highest)
{
    std::lock_guard guard(sessionMutex);
    if (value < lowest || value > highest)
        return SynFailed;
    session().*option = value;
    return SynOk;
}

bool synPortReady(int ifOpen)
{
    // A nonzero ifOpen lets a call proceed without a prior Syn_OpenPort, provided the reader is
    // plugged. Callers already hold sessionMutex.
    return plugged() && (session().synOpen || ifOpen != 0);
}

} // namespace

READER_API int CVR_InitComm(int port)
{
    std::lock_guard guard(sessionMutex);
    // Only the sign of the port is checked; its number is not otherwise used.
    if (port <= 0 || !plugged())
        return 0;
    session().huashiOpen = true;
    return 1;
}

READER_API int CVR_Authenticate()
{
    std::lock_guard guard(sessionMutex);
    if (!session().huashiOpen || !plugged())
        return 0;
    const auto card = newCard();
    // Selecting records the id, so a second call with the same card lying there returns 0 until a
    // card with a new id is placed.
    return card && markSelected(card->id) ? 1 : 0;
}

READER_API int CVR_Read_Content(int active)
{
    std::lock_guard guard(sessionMutex);
    // active must be 1 to 4, but it does not change what is written.
    if (!session().huashiOpen || !plugged() || active < 1 || active > 4)
        return 0;
    const auto card = selectedCard();
    if (!card)
        return 0;
    // wz.txt and zp.bmp go to the process's current directory; a card without a photo writes no
    // zp.bmp.
    const QDir here = QDir::current();
    if (!writeFile(here.filePath(QStringLiteral("wz.txt")), huashiText(*card)))
        return 0;
    if (!card->photo.isEmpty() && !writeFile(here.filePath(QStringLiteral("zp.bmp")), card->photo))
        return 0;
    return 1;
}

READER_API int CVR_CloseComm()
{
    std::lock_guard guard(sessionMutex);
    session().huashiOpen = false;
    return 1;
}

READER_API int Syn_SetPhotoPath(int option, char* path)
{
    std::lock_guard guard(sessionMutex);
    if (option < 0 || option > 2)
        return SynFailed;
    // option is range-checked but not otherwise used. A null path resets to the current directory;
    // otherwise the path is read as GB18030 up to SynPhotoPathSize bytes.
    session().photoDir =
        path ? fromGbk(QByteArray(path, static_cast<qsizetype>(strnlen(path, SynPhotoPathSize)))) : QString();
    return SynOk;
}

READER_API int Syn_SetPhotoType(int type)
{
    // Only bitmaps: the library stays free of image codecs.
    return type == 0 ? SynOk : SynFailed;
}

READER_API int Syn_SetPhotoName(int type)
{
    return setOption(&Session::photoName, type, 0, 3);
}

READER_API int Syn_SetNationType(int type)
{
    return setOption(&Session::nationType, type, 1, 2);
}

READER_API int Syn_SetSexType(int type)
{
    return setOption(&Session::sexType, type, 0, 1);
}

READER_API int Syn_SetBornType(int type)
{
    return setOption(&Session::bornType, type, 0, 4);
}

READER_API int Syn_SetMaxRFByte(int port, unsigned char /*maxBytes*/, int ifOpen)
{
    std::lock_guard guard(sessionMutex);
    // maxBytes is ignored; only the port and the reader state decide the result.
    return port > 0 && synPortReady(ifOpen) ? SynOk : SynFailed;
}

READER_API int Syn_OpenPort(int port)
{
    std::lock_guard guard(sessionMutex);
    if (port <= 0 || !plugged())
        return SynFailed;
    session().synOpen = true;
    return SynOk;
}

READER_API int Syn_ClosePort(int /*port*/)
{
    std::lock_guard guard(sessionMutex);
    session().synOpen = false;
    return SynOk;
}

READER_API int Syn_StartFindIDCard(int /*port*/, unsigned char* iin, int ifOpen)
{
    std::lock_guard guard(sessionMutex);
    if (!synPortReady(ifOpen))
        return SynFailed;
    // Only looks for a card; selection happens in Syn_SelectIDCard.
    if (!newCard())
        return SynNoCard;
    // A fixed reply of four zero bytes, written only when a buffer is passed.
    if (iin)
        std::memset(iin, 0, 4);
    return SynOk;
}

READER_API int Syn_SelectIDCard(int /*port*/, unsigned char* serial, int ifOpen)
{
    std::lock_guard guard(sessionMutex);
    if (!synPortReady(ifOpen))
        return SynFailed;
    const auto card = newCard();
    if (!card || !markSelected(card->id))
        return SynNoCard;
    // The serial number is always eight zero bytes.
    if (serial)
        std::memset(serial, 0, 8);
    return SynOk;
}

READER_API int Syn_ReadMsg(int /*port*/, int ifOpen, char* record)
{
    std::lock_guard guard(sessionMutex);
    if (!record || !synPortReady(ifOpen))
        return SynFailed;
    const auto card = selectedCard();
    if (!card)
        return SynNoCard;
    const Session& s = session();

    QString photoPath;
    // The photo is written before the record so that its path can go into the record; a failed
    // write fails the whole read.
    if (!card->photo.isEmpty()) {
        const QDir dir = s.photoDir.isEmpty() ? QDir::current() : QDir(s.photoDir);
        photoPath = dir.filePath(synPhotoName(*card, s.photoName) + QStringLiteral(".bmp"));
        if (!writeFile(photoPath, card->photo))
            return SynFailed;
    }

    // Filling with spaces first supplies the padding of every field and of the unused bytes 254 to
    // 291.
    std::memset(record, ' ', SynRecordSize);
    putField(record, 0, 32, card->name);
    putField(record, 32, 6, synSex(*card, s.sexType));
    putField(record, 38, 20, synNation(*card, s.nationType));
    putField(record, 58, 18, synBirth(*card, s.bornType));
    putField(record, 76, 72, card->address);
    putField(record, 148, 38, card->number);
    putField(record, 186, 32, card->authority);
    putField(record, 218, 18, synValidity(card->validStart));
    putField(record, 236, 18, synValidity(card->validEnd));
    // The photo path, empty for a card without a photo, fills the last 255 bytes and ends exactly
    // at SynRecordSize.
    putField(record, 292, 255, photoPath);
    return SynOk;
}
