/*
 * Saves the two alarm sound choices and the fixed door-open switch as configuration items through
 * DM_Config, and after each successful store copies the value into DM_Config's matching field.
 * SaveSounds checks both chosen files and then runs saveSound twice, first for the fugitive sound
 * and then for the other one. Each run asks TargetName for a name that stays clear of the other
 * alarm's file, copies the file into SoundFolder when needed, and only then stores the item. The
 * order matters because the second run protects the name that the first run has just stored.
 */
#include "SystemConfigOper.h"

#include "ConfigDataModule.h"
#include "FileOper.h"
#include "SysOper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Directories are compared as QDir values, so a path counts only when its own directory is
// SoundFolder itself; a file in a subfolder of it does not count.
bool inSoundFolder(const QString& path)
{
    return QFileInfo(path).absoluteDir() == QDir(TSystemConfigOper::SoundFolder());
}

// One alarm's sound: into the folder when needed, then its item.
QString saveSound(const QString& path, const QString& protectedName, const QString& item, QString& field,
                  const QString& copyFailed, const QString& storeFailed)
{
    const QString name = TSystemConfigOper::TargetName(path, protectedName);
    // The copy is skipped only when the file already lies in the folder under the name TargetName
    // chose; a file of the same name that lies elsewhere is still copied.
    if (!inSoundFolder(path) || QFileInfo(path).fileName() != name) {
        const QString target = TSystemConfigOper::SoundFolder() + name;
        // When target and source resolve to one file the copy is skipped, since removing the
        // target first would delete the source.
        if (QFileInfo(target).canonicalFilePath() != QFileInfo(path).canonicalFilePath()) {
            // QFile::copy does not overwrite an existing file, so the old target is removed first.
            QFile::remove(target);
            if (!QFile::copy(path, target)) {
                TFileOper::WriteLog(copyFailed + QLatin1Char(':') + path + QStringLiteral(" -> ") + target);
                return copyFailed;
            }
        }
    }
    // The field changes only after the item is stored, so a failed store leaves DM_Config's value
    // as it was.
    if (!DM_Config || !DM_Config->SetLocalConfig(item, name))
        return storeFailed;
    field = name;
    return {};
}
} // namespace

QString TSystemConfigOper::SoundFolder()
{
    return TSysOper::GetAppPath() + QStringLiteral("AlarmSound/");
}

QString TSystemConfigOper::TargetName(const QString& chosenPath, const QString& protectedName)
{
    const QFileInfo chosen(chosenPath);
    // A file that already lies in the folder keeps its own name unless that name is the protected
    // one.
    if (inSoundFolder(chosenPath) && chosen.fileName() != protectedName)
        return chosen.fileName();
    const QString folder = SoundFolder();
    const auto taken = [&](const QString& name) {
        // The other alarm's file, unless it is this very file.
        return name == protectedName && QFileInfo(folder + name).canonicalFilePath() != chosen.canonicalFilePath();
    };
    // The chosen name is free when it is not the protected name, or when it is the protected name
    // but names this very file.
    if (!taken(chosen.fileName()))
        return chosen.fileName();
    const QString suffix = chosen.suffix().isEmpty() ? QString() : QLatin1Char('.') + chosen.suffix();
    // The loop counts up from 2 until a name is neither the protected one nor an existing file.
    // For example, chosen "bell.wav" with "bell.wav" protected gives "bell_2.wav", or "bell_3.wav"
    // when "bell_2.wav" already exists.
    for (int n = 2;; ++n) {
        const QString name = chosen.completeBaseName() + QLatin1Char('_') + QString::number(n) + suffix;
        if (!taken(name) && !QFileInfo::exists(folder + name))
            return name;
    }
}

QString TSystemConfigOper::SaveSounds(const QString& fugitivePath, const QString& otherPath)
{
    if (!QFileInfo(fugitivePath).isFile())
        return QStringLiteral("在逃报警声音文件不存在,请选择文件路径");
    if (!QFileInfo(otherPath).isFile())
        return QStringLiteral("其他预警声音文件不存在,请选择文件路径");
    if (!DM_Config)
        return QStringLiteral("保存在逃预警声音文件配置失败");
    // The other alarm's sound as it will be: its chosen file when that already lies in the
    // folder, else the stored one (its own copy comes second and keeps clear of ours).
    const QString otherName = inSoundFolder(otherPath) ? QFileInfo(otherPath).fileName() : DM_Config->C0005;
    QString error =
        saveSound(fugitivePath, otherName, QStringLiteral("C0004"), DM_Config->C0004,
                  QStringLiteral("复制在逃预警声音文件失败"), QStringLiteral("保存在逃预警声音文件配置失败"));
    if (!error.isEmpty())
        return error;
    // This run protects DM_Config->C0004 as the first call has just stored it, so the other sound
    // cannot take the fugitive sound's new name.
    return saveSound(otherPath, DM_Config->C0004, QStringLiteral("C0005"), DM_Config->C0005,
                     QStringLiteral("复制其他预警声音文件失败"), QStringLiteral("保存其他预警声音文件配置失败"));
}

QString TSystemConfigOper::SetFixedOpenTime(bool on)
{
    const QString value = on ? QStringLiteral("Y") : QStringLiteral("N");
    if (!DM_Config || !DM_Config->SetLocalConfig(QStringLiteral("C0008"), value))
        return QStringLiteral("保存【开启配置】失败");
    DM_Config->C0008 = value;
    return {};
}
