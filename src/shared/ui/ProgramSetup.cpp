/*
 * Performs the process-wide start-up steps in a fixed order and removes the sound player again on
 * destruction.
 */
#include "ProgramSetup.h"

#include "FileOper.h"
#include "FilePromptSink.h"
#include "MessageBoxPrompt.h"
#include "QtChinese.h"
#include "QtSoundPlayer.h"
#include "TrainPublic.h"

#include <QApplication>

TProgramSetup::TProgramSetup(QApplication& app, const QString& programName, const QString& logTag)
{
    // Registrations, photos and password hashes are no business of the machine's other users.
    TFileOper::SetPrivateUmask();
    QApplication::setApplicationName(programName);
    TFileOper::SetLogTag(logTag);
    InstallQtChinese(app);
    PromptSink* sink = FilePromptSink::FromEnvironment();
    // A prompt sink from the environment replaces the message boxes; without one, prompts go to
    // MessageBoxPrompt.
    TTrainPublic::SetPromptSink(sink ? sink : new MessageBoxPrompt);
    SoundPlayer::setInstance(new QtSoundPlayer);
}

TProgramSetup::~TProgramSetup()
{
    SoundPlayer::setInstance(nullptr);
}
