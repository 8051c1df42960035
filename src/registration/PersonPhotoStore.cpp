/*
 * Reads one T_PersonPhoto row by trimmed identifier, trimmed flag and person type, and decodes its
 * bytes into an image. A failed query or an undecodable photo is logged under the same prefix,
 * while a missing row, a null photo or empty bytes just give an empty or false result.
 */
#include "PersonPhotoStore.h"

#include "DbSession.h"
#include "FileOper.h"

static QString photoFailure(const QString& personId, const QString& owner)
{
    return QStringLiteral("获取编号为:") + personId + QStringLiteral(" 的人员照片时失败,") + owner +
           QStringLiteral("->Func_GetPersonPhoto中错误:");
}

QByteArray TPersonPhotoStore::Read(const QString& connectionName, const QString& personId, const QString& flag,
                                   const QString& personType, const QString& owner)
{
    const QString id = personId.trimmed();
    SqlCall call(connectionName);
    if (!call.exec(QStringLiteral("SELECT F_PersonId,F_Photo FROM T_PersonPhoto WHERE F_PersonId=? AND F_FLAG = ? "
                                  "AND F_PersonType=?"),
                   {id, flag.trimmed(), personType})) {
        call.logFailure(photoFailure(id, owner));
        return {};
    }
    // A missing row and a null F_Photo both give empty bytes, which Load then turns down without
    // logging.
    if (!call.next() || call.isNull(1))
        return {};
    return call.value(1).toByteArray();
}

bool TPersonPhotoStore::Load(const QByteArray& photo, const QString& personId, const QString& owner, QImage& image)
{
    if (photo.isEmpty())
        return false;
    // Decoded from memory: a temporary file in Temp/ would only be one more thing to clean up.
    QImage loaded;
    if (!loaded.loadFromData(photo)) {
        TFileOper::WriteLog(photoFailure(personId.trimmed(), owner) + QStringLiteral("照片数据无法解码"));
        return false;
    }
    // The caller's image is assigned only after a successful decode, so any failure leaves it as
    // it was.
    image = loaded;
    return true;
}
