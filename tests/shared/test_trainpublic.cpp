/*
 * Tests TTrainPublic's message boxes: each kind must reach the prompt sink with its standard
 * caption. Questions must return the scripted answers in order and pass on whether No is the
 * default. A ScriptedPrompt in scope receives and records each box; with none in scope, Sink() is
 * empty and the text goes to the day's log file instead.
 */
#include "FileOper.h"
#include "Gbk.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TrainPublic.h"

#include <QFile>
#include <QTest>

// Lets PromptSink::Kind be used as a QTest data column.
Q_DECLARE_METATYPE(PromptSink::Kind)

class TestTrainPublic : public QObject
{
    Q_OBJECT
private slots:
    void standardBoxes_data();
    void standardBoxes();
    void questionTakesScriptedAnswers();
    void questionPassesNoDefault();
    void unscriptedQuestionFailsAndAnswersNo();
    void boxWithOwnCaption();
    void askBoxTakesScriptedAnswer();
    void withoutSinkTextGoesToLog();
};

namespace {

// Routes each kind through its own convenience call; WarningQuestion has none, so it goes through
// AskBox with the caption the table expects for it.
void showByKind(PromptSink::Kind kind, const QString& text)
{
    switch (kind) {
    case PromptSink::Kind::Info:
        TTrainPublic::ShowInfo(text);
        break;
    case PromptSink::Kind::Error:
        TTrainPublic::ShowError(text);
        break;
    case PromptSink::Kind::Warning:
        TTrainPublic::ShowWarning(text);
        break;
    case PromptSink::Kind::Question:
        TTrainPublic::ShowQuestion(text);
        break;
    case PromptSink::Kind::WarningQuestion:
        TTrainPublic::AskBox(kind, QStringLiteral("提示"), text);
        break;
    }
}

QString todaysLog()
{
    QFile file(TFileOper::LogFilePath());
    // A missing log file reads as an empty string, so the contains checks fail with the log
    // printed.
    return file.open(QIODevice::ReadOnly) ? Gbk::decode(file.readAll()) : QString();
}

} // namespace

void TestTrainPublic::standardBoxes_data()
{
    QTest::addColumn<PromptSink::Kind>("kind");
    QTest::addColumn<QString>("caption");
    // Information boxes carry Kestrel, error and warning boxes 错误, and both question kinds 提示.
    QTest::newRow("information") << PromptSink::Kind::Info << QStringLiteral("Kestrel");
    QTest::newRow("error") << PromptSink::Kind::Error << QStringLiteral("错误");
    QTest::newRow("warning") << PromptSink::Kind::Warning << QStringLiteral("错误");
    QTest::newRow("question") << PromptSink::Kind::Question << QStringLiteral("提示");
    QTest::newRow("question with a warning icon") << PromptSink::Kind::WarningQuestion << QStringLiteral("提示");
}

void TestTrainPublic::standardBoxes()
{
    QFETCH(PromptSink::Kind, kind);
    QFETCH(QString, caption);
    ScriptedPrompt prompts;
    // One answer is queued so the question kinds get answered; the other kinds leave it unused.
    prompts.answer(true);
    showByKind(kind, QStringLiteral("读卡失败"));
    QCOMPARE(prompts.boxes().size(), 1);
    const auto box = prompts.boxes().first();
    QCOMPARE(box.kind, kind);
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, QStringLiteral("读卡失败"));
}

void TestTrainPublic::questionTakesScriptedAnswers()
{
    ScriptedPrompt prompts;
    prompts.answer(true);
    prompts.answer(false);
    // Answers are consumed in the order queued, and each question is recorded as a box.
    QCOMPARE(TTrainPublic::ShowQuestion(QStringLiteral("是否退出系统?")), true);
    QCOMPARE(TTrainPublic::ShowQuestion(QStringLiteral("是否退出系统?")), false);
    QCOMPARE(prompts.remainingAnswers(), 0);
    QCOMPARE(prompts.boxes().size(), 2);
}

void TestTrainPublic::questionPassesNoDefault()
{
    ScriptedPrompt prompts;
    prompts.answer(false);
    prompts.answer(false);
    // The second argument sets noIsDefault; leaving it out passes false.
    TTrainPublic::ShowQuestion(QStringLiteral("删除?"), true);
    TTrainPublic::ShowQuestion(QStringLiteral("保存?"));
    QCOMPARE(prompts.boxes().at(0).noIsDefault, true);
    QCOMPARE(prompts.boxes().at(1).noIsDefault, false);
}

void TestTrainPublic::unscriptedQuestionFailsAndAnswersNo()
{
    ScriptedPrompt prompts;
    // The unanswered question registers a test failure; QEXPECT_FAIL with Continue marks it as
    // expected, so the checks below still run.
    QEXPECT_FAIL("", "a question without a scripted answer fails the test", Continue);
    const bool answer = TTrainPublic::ShowQuestion(QStringLiteral("是否删除?"));
    QCOMPARE(answer, false);
    QCOMPARE(prompts.unanswered(), 1);
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral("是否删除?")});
}

void TestTrainPublic::boxWithOwnCaption()
{
    ScriptedPrompt prompts;
    TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"), QStringLiteral("请输入姓名"));
    // value(0) yields an empty box when nothing was recorded, so the comparisons fail rather than
    // index past the list. No answer is queued because a warning box asks nothing.
    const auto box = prompts.boxes().value(0);
    QCOMPARE(box.kind, PromptSink::Kind::Warning);
    QCOMPARE(box.caption, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("请输入姓名"));
}

void TestTrainPublic::askBoxTakesScriptedAnswer()
{
    ScriptedPrompt prompts;
    prompts.answer(true);
    QCOMPARE(TTrainPublic::AskBox(PromptSink::Kind::WarningQuestion, QStringLiteral("警告"),
                                  QStringLiteral("是否删除?"), true),
             true);
    const auto box = prompts.boxes().value(0);
    QCOMPARE(box.caption, QStringLiteral("警告"));
    QCOMPARE(box.noIsDefault, true);
}

void TestTrainPublic::withoutSinkTextGoesToLog()
{
    TestHome home;
    QVERIFY(!TTrainPublic::Sink());
    // With no sink, the error and the question go to the log with their caption in brackets, and
    // the question answers false.
    TTrainPublic::ShowError(QStringLiteral("数据库连接失败"));
    QCOMPARE(TTrainPublic::ShowQuestion(QStringLiteral("是否重试?")), false);
    const QString log = todaysLog();
    QVERIFY2(log.contains(QStringLiteral("[错误] 数据库连接失败")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("[提示] 是否重试?")), qPrintable(log));
}

QTEST_GUILESS_MAIN(TestTrainPublic)
#include "test_trainpublic.moc"
