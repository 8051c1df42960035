#pragma once

class QCoreApplication;

// Qt's own texts (context menus of the edit fields, file and print dialogs) in Chinese, from
// the system's Qt translations (package qt6-translations-l10n). False, logged, when they are
// not installed: Qt then speaks English in those places.
bool InstallQtChinese(QCoreApplication& app);
