/*
 * Extracts and builds zip archives with libzip. UnZipFile opens the archive read-only, sets one
 * password for all entries and walks the entries in index order. For each entry, targetPath checks
 * that the name stays under destDir, directories are created, and files are written by
 * extractEntry through QSaveFile and then given the archive's owner permission bits. The first
 * failing entry logs the error and stops the extraction, while files written before it stay in
 * place. ZipFiles writes the given byte buffers as encrypted entries and records each entry's Mode
 * in the same attribute bits that extractEntry reads back.
 */
#include "UnZipUpgrade.h"

#include "FileOper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <memory>
#include <sys/stat.h>

namespace {
struct ArchiveCloser
{
    // zip_discard frees the archive without writing anything. ZipFiles releases the pointer after
    // a successful zip_close, so a closed archive is never discarded.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

QString archiveError(zip_t* archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

// The entry's target below root; empty when the name climbs out of it or is absolute.
QString targetPath(const QDir& root, const QString& entryName)
{
    // cleanPath folds "." and "a/.." first, so "a/../../x" becomes "../x" and is refused, while
    // "a/../x" becomes "x" and stays under root.
    const QString cleaned = QDir::cleanPath(entryName);
    if (cleaned.isEmpty() || QDir::isAbsolutePath(cleaned) || cleaned == QLatin1String("..") ||
        cleaned.startsWith(QLatin1String("../")))
        return {};
    return root.absoluteFilePath(cleaned);
}

QFileDevice::Permissions permissionsOf(mode_t mode)
{
    QFileDevice::Permissions p;
    const std::pair<mode_t, QFileDevice::Permission> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner}, {S_IXUSR, QFileDevice::ExeOwner},
        {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup}, {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}, {S_IXOTH, QFileDevice::ExeOther},
    };
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            p |= permission;
    }
    // The User flags are set along with the Owner flags, so Qt's permissions for the current user
    // match the owner bits.
    if (p & QFileDevice::ReadOwner)
        p |= QFileDevice::ReadUser;
    if (p & QFileDevice::WriteOwner)
        p |= QFileDevice::WriteUser;
    if (p & QFileDevice::ExeOwner)
        p |= QFileDevice::ExeUser;
    return p;
}

bool extractEntry(zip_t* archive, zip_uint64_t index, const QString& path, QString& error)
{
    // The unique_ptr closes the entry on every return, including the early error returns.
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        error = archiveError(archive);
        return false;
    }
    // Parent directories are created even when the archive has no directory entry for them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed entry
    // leaves any existing file at path untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        error = path + QStringLiteral(":") + out.errorString();
        return false;
    }
    char buffer[64 * 1024];
    zip_int64_t read = 0;
    while ((read = zip_fread(entry.get(), buffer, sizeof buffer)) > 0) {
        // A short write ends the entry; returning without commit discards the temporary file.
        if (out.write(buffer, read) != read) {
            error = path + QStringLiteral(":") + out.errorString();
            return false;
        }
    }
    // zip_fread returns 0 at the end of the entry and a negative value on an error; only the
    // negative case is reported.
    if (read < 0) {
        error = QString::fromLocal8Bit(zip_file_strerror(entry.get()));
        return false;
    }
    if (!out.commit()) {
        error = path + QStringLiteral(":") + out.errorString();
        return false;
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        // Only the owner's bits: the home is private whatever the archive was made with.
        const mode_t mode = mode_t(attributes >> 16) & 0700;
        // When no owner bit is set, the permissions the file got when it was written stay as they
        // are.
        if (mode != 0)
            QFile::setPermissions(path, permissionsOf(mode));
    }
    return true;
}
} // namespace

bool TUnZipUpgrade::UnZipFile(const QString& archivePath, const QString& destDir, const QString& password)
{
    auto fail = [&archivePath](const QString& error) {
        TFileOper::WriteLog(QStringLiteral("解压缩文件") + archivePath + QStringLiteral("失败,错误:") + error);
        return false;
    };
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return fail(text);
    }
    // The default password applies to every entry opened after this call.
    if (zip_set_default_password(archive.get(), password.toUtf8().constData()) != 0)
        return fail(archiveError(archive.get()));
    const QDir root(destDir);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        if (!rawName)
            return fail(archiveError(archive.get()));
        const QString name = QString::fromUtf8(rawName);
        const QString path = targetPath(root, name);
        // A single name outside destDir stops the whole extraction, not only that entry.
        if (path.isEmpty())
            return fail(QStringLiteral("条目路径不在目标目录内:") + name);
        // A name ending in "/" is a directory entry: its directory is created and no data is read.
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return fail(QStringLiteral("无法创建目录") + path);
            continue;
        }
        QString error;
        if (!extractEntry(archive.get(), zip_uint64_t(i), path, error))
            return fail(error);
    }
    return true;
}

bool TUnZipUpgrade::ZipFiles(const QString& archivePath, const QString& password, const QList<Entry>& entries,
                             QString* error)
{
    int code = 0;
    zip_t* opened = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!opened) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, code);
        if (error)
            *error = QString::fromLocal8Bit(zip_error_strerror(&reason));
        zip_error_fini(&reason);
        return false;
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(opened);
    // AES-256 is used when this libzip can encrypt with it; otherwise traditional PKWARE
    // encryption is used.
    const zip_uint16_t method =
        zip_encryption_method_supported(ZIP_EM_AES_256, 1) ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
    // secret holds the UTF-8 password for the whole loop, because every entry is given its
    // constData.
    const QByteArray secret = password.toUtf8();
    // libzip reads the entries' bytes when the archive is closed: they live until then.
    for (const Entry& entry : entries) {
        zip_source_t* source =
            zip_source_buffer(archive.get(), entry.Bytes.constData(), zip_uint64_t(entry.Bytes.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive.get(), entry.Name.toUtf8().constData(), source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            // A source the archive did not take is freed here; once zip_file_add succeeds, the
            // archive owns the source.
            if (source)
                zip_source_free(source);
        }
        if (index < 0 || zip_file_set_encryption(archive.get(), zip_uint64_t(index), method, secret.constData()) ||
            zip_file_set_external_attributes(archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(0100000 | entry.Mode) << 16)) {
            if (error)
                *error = archiveError(archive.get());
            return false;
        }
    }
    // zip_close reads each source's bytes and writes the file. On failure the archive stays open,
    // and the unique_ptr discards it.
    if (zip_close(archive.get()) != 0) {
        if (error)
            *error = archiveError(archive.get());
        return false;
    }
    // A successful zip_close has already freed the archive, so the pointer is released instead of
    // being discarded a second time.
    archive.release();
    return true;
}
