#pragma once

#include <QString>

// Where the four standard boxes go. The programs install a message-box sink,
// tests a scripted one; without any, texts go to the log and questions answer No.
class PromptSink
{
public:
    // WarningQuestion: a warning icon with Yes and No.
    enum class Kind
    {
        Info,
        Error,
        Warning,
        Question,
        WarningQuestion
    };
    enum class Answer
    {
        Yes,
        No,
        Cancel
    };
    virtual ~PromptSink();
    static bool isQuestion(Kind kind) { return kind == Kind::Question || kind == Kind::WarningQuestion; }
    // For questions: returns true for Yes. noIsDefault makes No the default button.
    virtual bool prompt(Kind kind, const QString& caption, const QString& text, bool noIsDefault) = 0;
    // A question (kind Question) with Yes, No and Cancel; Yes is the default, Escape and
    // closing the box answer Cancel.
    virtual Answer promptYesNoCancel(const QString& caption, const QString& text) = 0;
};

class TTrainPublic
{
public:
    TTrainPublic() = delete;

    // Takes ownership; nullptr removes the installed sink.
    static void SetPromptSink(PromptSink* sink);
    static PromptSink* Sink();

    static void ShowInfo(const QString& text);                               // caption "Kestrel"
    static void ShowError(const QString& text);                              // caption "错误"
    static void ShowWarning(const QString& text);                            // caption "错误"
    static bool ShowQuestion(const QString& text, bool noIsDefault = false); // caption "提示"
    // Boxes with other captions that some screens show directly.
    static void ShowBox(PromptSink::Kind kind, const QString& caption, const QString& text);
    // A Yes/No box with another caption or icon (kind Question or WarningQuestion); true for Yes.
    static bool AskBox(PromptSink::Kind kind, const QString& caption, const QString& text, bool noIsDefault = false);
    // Yes, No or Cancel (caption "提示"); Cancel without a screen.
    static PromptSink::Answer AskYesNoCancel(const QString& text);
};
