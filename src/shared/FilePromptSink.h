#pragma once

#include "TrainPublic.h"

#include <QString>

// Writes every box to a file instead of showing it and answers questions No (Cancel where
// there is one, so that nothing follows from a box nobody saw): for tests
// that start a program as a separate process, where no scripted prompt can reach. A
// program installs it when KESTREL_PROMPT_LOG names the file (see FromEnvironment).
class FilePromptSink : public PromptSink
{
public:
    explicit FilePromptSink(const QString& path);
    // One UTF-8 line per box: kind, caption and text separated by tabs, line breaks as "\n".
    bool prompt(Kind kind, const QString& caption, const QString& text, bool noIsDefault) override;
    // Written as kind "question-cancel".
    Answer promptYesNoCancel(const QString& caption, const QString& text) override;

    // A sink for $KESTREL_PROMPT_LOG; nullptr when the variable is not set.
    static FilePromptSink* FromEnvironment();
    static QString KindName(Kind kind);

private:
    void write(const QString& kind, const QString& caption, const QString& text) const;

    QString m_path;
};
