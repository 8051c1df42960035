/*
 * Drives one vendor card-reader library that is loaded from the application's Lib/XZXDLL/ folder.
 * The constructor copies the licence, resolves every entry point and sets the reading parameters,
 * and the result is kept in m_ready. Each port call checks m_ready before it touches a function
 * pointer. ReadCard first deletes the photos left by the previous read, then reads one fixed-width
 * record and cuts it into fields by byte offset. The fields are checked and copied into TCardInfo,
 * and the photo file named in the record is converted to zp.jpg. m_lastVendorPhoto carries that
 * file name from one read to the next, so the next read can delete it.
 */
#include "XZXIDCardFunction.h"

#include "CardInfo.h"
#include "FileOper.h"
#include "Gbk.h"
#include "ImgOper.h"
#include "TrainPublic.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <functional>
#include <utility>

namespace {
// The path is copied only when it is shorter than this size, so the buffer always keeps at least
// one terminating zero. A longer path is not copied at all, and the buffer stays zero-filled.
constexpr int PhotoPathSize = 256;
// The record is 547 bytes; the rest is room the library may use.
constexpr qsizetype RecordBufferSize = 1024;
const QString ReadFailed = QStringLiteral("读卡失败,错误原因:");

// mid() clamps to the end of the record, so a short record gives a short field rather than an
// error. For example, a 32-byte name field holding four GBK bytes and then zeros is cut at the
// first zero, so only those four bytes are decoded and trimmed.
QString recordField(const QByteArray& record, qsizetype offset, qsizetype length)
{
    QByteArray bytes = record.mid(offset, length);
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return Gbk::decode(bytes).trimmed();
}
} // namespace

TXZXIDCardFunction::TXZXIDCardFunction(int port, const TReaderEnv& env)
    : TIdCard(env), m_libDir(m_appDir + QStringLiteral("Lib/XZXDLL/"))
{
    // The licence is copied before the library is loaded. When ReaderDataDir is empty, the
    // application folder is used as the target.
    CopyLicense(env.ReaderDataDir.isEmpty() ? m_appDir : env.ReaderDataDir);
    const QString failure = QStringLiteral("获取新中新接口函数地址失败,错误原因:");
    // If loading fails, no symbols are resolved and m_ready stays false, so every later port call
    // returns 0.
    if (LoadVendorLibrary(m_libDir + QStringLiteral("libSynIDCardAPI.so"), failure)) {
        QStringList missing;
        m_openPort = Resolve<IntFn>("Syn_OpenPort", missing);
        m_setMaxRFByte = Resolve<MaxRFByteFn>("Syn_SetMaxRFByte", missing);
        m_startFindIDCard = Resolve<FindFn>("Syn_StartFindIDCard", missing);
        m_selectIDCard = Resolve<FindFn>("Syn_SelectIDCard", missing);
        m_readMsg = Resolve<ReadMsgFn>("Syn_ReadMsg", missing);
        m_closePort = Resolve<IntFn>("Syn_ClosePort", missing);
        m_setPhotoPath = Resolve<PhotoPathFn>("Syn_SetPhotoPath", missing);
        m_setPhotoType = Resolve<IntFn>("Syn_SetPhotoType", missing);
        m_setPhotoName = Resolve<IntFn>("Syn_SetPhotoName", missing);
        m_setSexType = Resolve<IntFn>("Syn_SetSexType", missing);
        m_setNationType = Resolve<IntFn>("Syn_SetNationType", missing);
        m_setBornType = Resolve<IntFn>("Syn_SetBornType", missing);
        // All twelve lookups run before AllResolved sees the shared missing list. Because of the
        // && short-circuit, SetReadingParameters runs only when AllResolved succeeds.
        m_ready = AllResolved(missing, failure) && SetReadingParameters(port);
    }
    // A reader made after a failed one must not inherit its predecessor's "ready".
    if (env.ReaderReady)
        env.ReaderReady->store(m_ready);
}

// A licence already present at the target is never overwritten. A missing source is skipped
// without a log entry, and a failed mkpath or copy is only logged, so the constructor goes on
// either way.
void TXZXIDCardFunction::CopyLicense(const QString& dataDir) const
{
    const QString source = m_libDir + QStringLiteral("license.dat");
    const QString target = QDir(dataDir).filePath(QStringLiteral("license.dat"));
    if (QFile::exists(target) || !QFile::exists(source))
        return;
    QFile file(source);
    if (!QDir().mkpath(dataDir) || !file.copy(target))
        TFileOper::WriteLog(QStringLiteral("拷贝新中新读卡授权文件失败,错误原因:") + target + QLatin1Char(' ') +
                            file.errorString());
}

// The steps run in the listed order. The first one that returns nonzero shows its own warning text
// and ends the call with false, so the steps after it never run. The lambdas capture path and port
// by reference, which holds because steps lives only for this call.
bool TXZXIDCardFunction::SetReadingParameters(int port)
{
    // The photo goes to Temp/; the read returns its name.
    const QString photoDir = m_appDir + QStringLiteral("Temp/");
    QDir().mkpath(photoDir);
    QByteArray path(PhotoPathSize, '\0');
    const QByteArray encoded = Gbk::encode(photoDir);
    if (encoded.size() < PhotoPathSize)
        std::memcpy(path.data(), encoded.constData(), static_cast<size_t>(encoded.size()));

    const std::pair<std::function<int()>, QString> steps[] = {
        {[&] { return m_setPhotoPath(1, path.data()); }, QStringLiteral("设置读卡照片存储路径失败")},
        {[&] { return m_setPhotoType(0); }, QStringLiteral("设置读卡照片存储类型失败")},
        {[&] { return m_setPhotoName(0); }, QStringLiteral("设置读卡照片存储名称失败")},
        {[&] { return m_setNationType(2); }, QStringLiteral("设置读卡返回民族格式失败")},
        {[&] { return m_setSexType(1); }, QStringLiteral("设置读卡返回性别格式失败")},
        {[&] { return m_setBornType(3); }, QStringLiteral("设置读卡返回出生日期格式失败")},
        {[&] { return m_setMaxRFByte(port, 80, 1); }, QStringLiteral("设置读卡通讯频率失败")},
    };
    for (const auto& [call, failure] : steps) {
        if (call() != 0) {
            TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"), failure);
            return false;
        }
    }
    return true;
}

// The baud rate is ignored. Because of the short-circuit, a reader that is not ready never
// dereferences its possibly null pointers.
int TXZXIDCardFunction::OpenPort(int port, int /*baud*/)
{
    return m_ready && m_openPort(port) == 0 ? 1 : 0;
}

int TXZXIDCardFunction::FindCard(int port)
{
    unsigned char iin[4] = {};
    unsigned char serial[8] = {};
    // Both find and select must return 0 for the call to return 1. The iin and serial buffers are
    // filled by the library and then discarded.
    return m_ready && m_startFindIDCard(port, iin, 0) == 0 && m_selectIDCard(port, serial, 0) == 0 ? 1 : 0;
}

int TXZXIDCardFunction::ClosePort(int port)
{
    return m_ready && m_closePort(port) == 0 ? 1 : 0;
}

int TXZXIDCardFunction::ReadCard(int port, TCardInfo& card)
{
    if (!m_ready)
        return 0;
    // A photo left from an earlier card must not pass for this one's.
    for (const QString& stale : {m_appDir + QStringLiteral("zp.jpg"), m_lastVendorPhoto}) {
        QFile file(stale);
        if (!stale.isEmpty() && file.exists() && !file.remove()) {
            TFileOper::WriteLog(ReadFailed + stale + QLatin1Char(' ') + file.errorString());
            return 0;
        }
    }
    // The record is zero-filled, so any field the library leaves short ends in NUL bytes that
    // recordField cuts off.
    QByteArray record(RecordBufferSize, '\0');
    if (m_readMsg(port, 0, record.data()) != 0)
        return 0;

    // The byte layout is: name 0–31, sex 32–37, nation 38–57, birth 58–75, address 76–147, number
    // 148–185, department 186–217, and photo file name 292–546. That last range, 292 + 255 = 547,
    // matches the record size.
    const QString number = recordField(record, 148, 38);
    const QString name = recordField(record, 0, 32);
    const QString sex = recordField(record, 32, 6);
    const QString nation = recordField(record, 38, 20);
    const QString birth = recordField(record, 58, 18);
    const QString address = recordField(record, 76, 72);
    const QString department = recordField(record, 186, 32);
    // If any field or the number is rejected, the method returns 0 before card is written, so the
    // caller's record keeps its earlier contents.
    if (!AcceptCardFields({{QStringLiteral("姓名"), name},
                           {QStringLiteral("性别"), sex},
                           {QStringLiteral("民族"), nation},
                           {QStringLiteral("出生"), birth},
                           {QStringLiteral("住址"), address},
                           {QStringLiteral("公民身份号码"), number},
                           {QStringLiteral("签发机关"), department}},
                          ReadFailed) ||
        !AcceptCardNumber(number))
        return 0;
    card.IDCardNo = number;
    card.Name = name;
    card.Sex = sex;
    card.Nation = nation;
    card.BirthDay = birth;
    card.Address = address;
    card.Department = department;
    // For example, a number that starts with six region digits gives those six digits as
    // RegionCode, which TakeRegionName then resolves.
    card.RegionCode = number.left(6);
    TakeRegionName(card);

    // The name is stored even when the file is missing, so the next read still tries to delete it.
    m_lastVendorPhoto = recordField(record, 292, 255);
    card.PhotoFile = m_lastVendorPhoto;
    // PhotoData is cleared before the photo step. A card whose photo file is absent therefore
    // still returns 1, just without photo data.
    card.PhotoData.clear();
    if (!m_lastVendorPhoto.isEmpty() && QFile::exists(m_lastVendorPhoto)) {
        TImgOper::bmptojpg(m_lastVendorPhoto, m_appDir + QStringLiteral("zp.jpg"));
        TakePhoto(card);
    }
    return 1;
}
