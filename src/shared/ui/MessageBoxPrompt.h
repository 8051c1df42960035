#pragma once

#include "TrainPublic.h"

#include <memory>

class QMessageBox;

// The four standard boxes as QMessageBox: modal, always on top, over the active window.
// The programs install it at start-up: TTrainPublic::SetPromptSink(new MessageBoxPrompt).
class MessageBoxPrompt : public PromptSink
{
public:
    bool prompt(Kind kind, const QString& caption, const QString& text, bool noIsDefault) override;
    Answer promptYesNoCancel(const QString& caption, const QString& text) override;

    // The box that prompt() shows, not yet shown.
    static std::unique_ptr<QMessageBox> build(Kind kind, const QString& caption, const QString& text, bool noIsDefault);
    // The box of promptYesNoCancel(), not yet shown.
    static std::unique_ptr<QMessageBox> buildYesNoCancel(const QString& caption, const QString& text);
};
