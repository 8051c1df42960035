/*
 * Routes TTrainPublic's message boxes to a ScriptedSink while a ScriptedPrompt lives. The test
 * queues answers with answer(); the sink takes one per question in first-in, first-out order,
 * whichever prompt method asks, and records every box. Both sides share one State through a
 * shared_ptr and lock its mutex on each access. clear() resets boxes, unused answers and the
 * unanswered count together.
 */
#include "ScriptedPrompt.h"

#include <QTest>

namespace {

class ScriptedSink : public PromptSink
{
public:
    explicit ScriptedSink(std::shared_ptr<ScriptedPrompt::State> state) : m_state(std::move(state)) {}

    bool prompt(Kind kind, const QString& caption, const QString& text, bool noIsDefault) override
    {
        QMutexLocker lock(&m_state->mutex);
        // Only kinds for which isQuestion holds take a scripted answer; any other box answers No
        // without touching the queue. A scripted Cancel reaching a Yes/No question is recorded and
        // returned as No.
        const Answer choice = isQuestion(kind) ? next(text, Answer::No) : Answer::No;
        const bool answer = choice == Answer::Yes;
        m_state->boxes.append({kind, caption, text, noIsDefault, answer, answer ? Answer::Yes : Answer::No});
        return answer;
    }

    Answer promptYesNoCancel(const QString& caption, const QString& text) override
    {
        QMutexLocker lock(&m_state->mutex);
        // Unscripted, this three-way question answers Cancel, not No.
        const Answer choice = next(text, Answer::Cancel);
        m_state->boxes.append({Kind::Question, caption, text, false, choice == Answer::Yes, choice});
        return choice;
    }

private:
    // The scripted answer; without one a test failure and the unscripted answer.
    Answer next(const QString& text, Answer unscripted)
    {
        if (!m_state->answers.isEmpty())
            return m_state->answers.dequeue();
        ++m_state->unanswered;
        const QByteArray message = "question without a scripted answer: " + text.toUtf8();
        // qFail marks the test failed and returns here, so the caller still gets the unscripted
        // answer.
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        return unscripted;
    }

    std::shared_ptr<ScriptedPrompt::State> m_state;
};

} // namespace

ScriptedPrompt::ScriptedPrompt() : m_state(std::make_shared<State>())
{
    TTrainPublic::SetPromptSink(new ScriptedSink(m_state));
}

ScriptedPrompt::~ScriptedPrompt()
{
    TTrainPublic::SetPromptSink(nullptr);
}

void ScriptedPrompt::answer(bool yes)
{
    answer(yes ? PromptSink::Answer::Yes : PromptSink::Answer::No);
}

void ScriptedPrompt::answer(PromptSink::Answer choice)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->answers.enqueue(choice);
}

QList<ScriptedPrompt::Box> ScriptedPrompt::boxes() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->boxes;
}

QStringList ScriptedPrompt::texts() const
{
    // Built from a copy taken under the lock, so the mutex is not held while looping.
    QStringList result;
    for (const Box& box : boxes())
        result.append(box.text);
    return result;
}

int ScriptedPrompt::remainingAnswers() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->answers.size());
}

int ScriptedPrompt::unanswered() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->unanswered;
}

void ScriptedPrompt::clear()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->boxes.clear();
    // Unused queued answers are dropped too, so a leftover answer from one step cannot answer a
    // later question.
    m_state->answers.clear();
    m_state->unanswered = 0;
}
