#pragma once

#include <QString>

class QApplication;

// What every Kestrel program sets up first in main(), right after its QApplication: files of
// its own only (umask 077), its name and log tag, Qt's own texts in Chinese, prompts as
// message boxes (or the file KESTREL_PROMPT_LOG names, for tests that run the program as a
// process) and sounds through Qt Multimedia, which go again with this object.
class TProgramSetup
{
public:
    TProgramSetup(QApplication& app, const QString& programName, const QString& logTag);
    ~TProgramSetup();
    TProgramSetup(const TProgramSetup&) = delete;
    TProgramSetup& operator=(const TProgramSetup&) = delete;
};
