/*
 * Loads Qt's own Chinese translation of its base texts and installs it for the application.
 */
#include "QtChinese.h"

#include "FileOper.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtChinese(QCoreApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The translator is owned by app, so it lives as long as the application; after a failed load
    // it is deleted at once.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        TFileOper::WriteLog(QStringLiteral("加载Qt中文翻译失败,目录:") + folder);
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
