/*
 * All standard boxes go to one installed PromptSink. It is held by a function-local static
 * unique_ptr, so setting a new one deletes the old. Every call except AskYesNoCancel goes through
 * prompt(). Without a sink, the caption and text are logged, questions answer false (No) and
 * AskYesNoCancel answers Cancel.
 */
#include "TrainPublic.h"

#include "FileOper.h"

#include <memory>

namespace {

std::unique_ptr<PromptSink>& installedSink()
{
    // Created on first use and destroyed at exit, which also deletes the sink installed last.
    static std::unique_ptr<PromptSink> sink;
    return sink;
}

bool prompt(PromptSink::Kind kind, const QString& caption, const QString& text, bool noIsDefault)
{
    if (PromptSink* sink = installedSink().get())
        return sink->prompt(kind, caption, text, noIsDefault);
    // Without a screen (command-line tools, early start-up) the text must not be lost.
    TFileOper::WriteLog(QStringLiteral("[") + caption + QStringLiteral("] ") + text);
    // false doubles as the No answer when the kind is a question.
    return false;
}

} // namespace

PromptSink::~PromptSink() = default;

void TTrainPublic::SetPromptSink(PromptSink* sink)
{
    // reset deletes the previous sink, so a pointer taken earlier from Sink() must not be used
    // after this.
    installedSink().reset(sink);
}

PromptSink* TTrainPublic::Sink()
{
    return installedSink().get();
}

void TTrainPublic::ShowInfo(const QString& text)
{
    prompt(PromptSink::Kind::Info, QStringLiteral("Kestrel"), text, false);
}

void TTrainPublic::ShowError(const QString& text)
{
    prompt(PromptSink::Kind::Error, QStringLiteral("错误"), text, false);
}

void TTrainPublic::ShowWarning(const QString& text)
{
    // Same caption as ShowError; only the kind differs.
    prompt(PromptSink::Kind::Warning, QStringLiteral("错误"), text, false);
}

bool TTrainPublic::ShowQuestion(const QString& text, bool noIsDefault)
{
    return prompt(PromptSink::Kind::Question, QStringLiteral("提示"), text, noIsDefault);
}

void TTrainPublic::ShowBox(PromptSink::Kind kind, const QString& caption, const QString& text)
{
    prompt(kind, caption, text, false);
}

bool TTrainPublic::AskBox(PromptSink::Kind kind, const QString& caption, const QString& text, bool noIsDefault)
{
    return prompt(kind, caption, text, noIsDefault);
}

PromptSink::Answer TTrainPublic::AskYesNoCancel(const QString& text)
{
    const QString caption = QStringLiteral("提示");
    if (PromptSink* sink = installedSink().get())
        return sink->promptYesNoCancel(caption, text);
    TFileOper::WriteLog(QStringLiteral("[") + caption + QStringLiteral("] ") + text);
    // Cancel is the answer when no screen can ask.
    return PromptSink::Answer::Cancel;
}
