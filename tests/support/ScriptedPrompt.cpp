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
        bool answer = false;
        if (isQuestion(kind)) {
            if (!m_state->answers.isEmpty()) {
                answer = m_state->answers.dequeue();
            } else {
                ++m_state->unanswered;
                const QByteArray message = "question without a scripted answer: " + text.toUtf8();
                QTest::qFail(message.constData(), __FILE__, __LINE__);
            }
        }
        m_state->boxes.append({kind, caption, text, noIsDefault, answer});
        return answer;
    }

private:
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
    QMutexLocker lock(&m_state->mutex);
    m_state->answers.enqueue(yes);
}

QList<ScriptedPrompt::Box> ScriptedPrompt::boxes() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->boxes;
}

QStringList ScriptedPrompt::texts() const
{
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
    m_state->answers.clear();
    m_state->unanswered = 0;
}
