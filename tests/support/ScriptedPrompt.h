#pragma once

#include "TrainPublic.h"

#include <QList>
#include <QMutex>
#include <QQueue>

#include <memory>

// Stands in for the message boxes while it lives: records every box and answers
// questions from a script. A question without a scripted answer records a test
// failure and answers No, so no test ever waits on a box.
class ScriptedPrompt
{
public:
    struct Box
    {
        PromptSink::Kind kind;
        QString caption;
        QString text;
        bool noIsDefault;
        bool answer;
        // For a Yes/No/Cancel question; a Yes/No one answers Yes or No.
        PromptSink::Answer choice = PromptSink::Answer::No;
    };

    ScriptedPrompt();
    ~ScriptedPrompt();
    ScriptedPrompt(const ScriptedPrompt&) = delete;
    ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

    // The answer to the next question (true: Yes).
    void answer(bool yes);
    // The answer to the next question; Cancel answers a Yes/No question No.
    void answer(PromptSink::Answer choice);
    QList<Box> boxes() const;
    QStringList texts() const;
    int remainingAnswers() const;
    // Questions asked with no scripted answer left.
    int unanswered() const;
    void clear();

    struct State
    {
        mutable QMutex mutex;
        QList<Box> boxes;
        QQueue<PromptSink::Answer> answers;
        int unanswered = 0;
    };

private:
    std::shared_ptr<State> m_state;
};
