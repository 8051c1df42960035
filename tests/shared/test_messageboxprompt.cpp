/*
 * Tests MessageBoxPrompt in two ways: the boxes its static builders create, and the answers its
 * prompt methods return once a button is pressed. For the modal cases, a zero-interval QTimer is
 * started before the prompt, so its timeouts run inside the box's modal loop and press a button on
 * the active modal widget. The last case installs Qt's Chinese translations and checks Qt's own
 * edit context menu for Latin letters.
 */
#include "MessageBoxPrompt.h"
#include "QtChinese.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

// Lets PromptSink::Kind be stored in a QTest data column.
Q_DECLARE_METATYPE(PromptSink::Kind)

class TestMessageBoxPrompt : public QObject
{
    Q_OBJECT
private slots:
    void builtBox_data();
    void builtBox();
    void questionReturnsTheChosenButton_data();
    void questionReturnsTheChosenButton();
    void yesNoCancelBox();
    void yesNoCancelReturnsTheChosenButton_data();
    void yesNoCancelReturnsTheChosenButton();
    void qtOwnTextsAreChinese();
};

void TestMessageBoxPrompt::builtBox_data()
{
    // The icon, the standard buttons and the default button are carried as plain ints and compared
    // as ints below.
    QTest::addColumn<PromptSink::Kind>("kind");
    QTest::addColumn<bool>("noIsDefault");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::newRow("information") << PromptSink::Kind::Info << false << int(QMessageBox::Information)
                                 << int(QMessageBox::Ok) << int(QMessageBox::Ok);
    QTest::newRow("error") << PromptSink::Kind::Error << false << int(QMessageBox::Critical) << int(QMessageBox::Ok)
                           << int(QMessageBox::Ok);
    QTest::newRow("warning") << PromptSink::Kind::Warning << false << int(QMessageBox::Warning) << int(QMessageBox::Ok)
                             << int(QMessageBox::Ok);
    QTest::newRow("question") << PromptSink::Kind::Question << false << int(QMessageBox::Question)
                              << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Yes);
    // The two question rows differ only in noIsDefault, which moves the default button from Yes to
    // No.
    QTest::newRow("question, No default") << PromptSink::Kind::Question << true << int(QMessageBox::Question)
                                          << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No);
    QTest::newRow("question with a warning icon")
        << PromptSink::Kind::WarningQuestion << true << int(QMessageBox::Warning)
        << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No);
}

void TestMessageBoxPrompt::builtBox()
{
    QFETCH(PromptSink::Kind, kind);
    QFETCH(bool, noIsDefault);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    const auto box = MessageBoxPrompt::build(kind, QStringLiteral("提示"), QStringLiteral("已保存"), noIsDefault);
    QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
    QCOMPARE(box->text(), QStringLiteral("已保存"));
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(int(box->standardButtons()), buttons);
    // standardButton maps the default push button back to its enum value, so the default is
    // compared as a StandardButton.
    QCOMPARE(int(box->standardButton(box->defaultButton())), defaultButton);
    QStringList captions;
    for (QAbstractButton* b : box->buttons())
        captions << b->text();
    // The captions are sorted so the check does not depend on the order of the buttons. A single
    // Ok button gives 确定; Yes and No give 否 and 是.
    captions.sort();
    QCOMPARE(captions, buttons == int(QMessageBox::Ok) ? QStringList({QStringLiteral("确定")})
                                                       : QStringList({QStringLiteral("否"), QStringLiteral("是")}));
    QVERIFY(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void TestMessageBoxPrompt::questionReturnsTheChosenButton_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("expected");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("No") << int(QMessageBox::No) << false;
}

void TestMessageBoxPrompt::questionReturnsTheChosenButton()
{
    QFETCH(int, button);
    QFETCH(bool, expected);
    // Answers the box as soon as the modal loop shows it.
    QTimer answerer;
    // The timer is not single-shot. With interval 0 it fires on every pass of the event loop, so
    // passes before the box is shown find no modal widget and do nothing.
    connect(&answerer, &QTimer::timeout, this, [button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::StandardButton(button))->click();
    });
    answerer.start(0);
    MessageBoxPrompt prompt;
    // The last argument makes No the default. Even so, pressing Yes must still return true and
    // pressing No false.
    QCOMPARE(prompt.prompt(PromptSink::Kind::Question, QStringLiteral("提示"), QStringLiteral("是否退出?"), true),
             expected);
}

void TestMessageBoxPrompt::yesNoCancelBox()
{
    const auto box = MessageBoxPrompt::buildYesNoCancel(QStringLiteral("提示"), QStringLiteral("是否覆盖?"));
    QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
    QCOMPARE(int(box->icon()), int(QMessageBox::Question));
    QCOMPARE(int(box->standardButtons()), int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel));
    QCOMPARE(box->standardButton(box->defaultButton()), QMessageBox::Yes);
    // Escape is bound to Cancel, and the Escape row below relies on this.
    QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
    QStringList captions;
    for (QAbstractButton* b : box->buttons())
        captions << b->text();
    captions.sort();
    QCOMPARE(captions, (QStringList{QStringLiteral("取消"), QStringLiteral("否"), QStringLiteral("是")}));
}

void TestMessageBoxPrompt::yesNoCancelReturnsTheChosenButton_data()
{
    QTest::addColumn<int>("button"); // 0: Escape
    QTest::addColumn<int>("expected");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << int(PromptSink::Answer::Yes);
    QTest::newRow("No") << int(QMessageBox::No) << int(PromptSink::Answer::No);
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << int(PromptSink::Answer::Cancel);
    QTest::newRow("Escape") << 0 << int(PromptSink::Answer::Cancel);
}

void TestMessageBoxPrompt::yesNoCancelReturnsTheChosenButton()
{
    QFETCH(int, button);
    QFETCH(int, expected);
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Escape is sent as a key click rather than a button press, to check that closing the box
        // this way reads as Cancel.
        if (button == 0)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(QMessageBox::StandardButton(button))->click();
    });
    answerer.start(0);
    MessageBoxPrompt prompt;
    QCOMPARE(int(prompt.promptYesNoCancel(QStringLiteral("提示"), QStringLiteral("是否覆盖?"))), expected);
}

// An edit field's context menu is Qt's own: with the translations it speaks Chinese too.
void TestMessageBoxPrompt::qtOwnTextsAreChinese()
{
    QVERIFY(InstallQtChinese(*qApp));
    QLineEdit edit;
    // createStandardContextMenu hands over a new menu, and the unique_ptr deletes it when the test
    // ends.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)|&"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    int texts = 0;
    for (const QAction* action : menu->actions()) {
        // Only the text before a tab is kept, because the shortcut after it may hold Latin
        // letters. Accelerator markers such as (&U) or a lone & are removed before the Latin
        // check.
        const QString text = action->text().section(QLatin1Char('\t'), 0, 0).remove(accelerator);
        // Separators have empty text and are skipped.
        if (text.isEmpty())
            continue;
        ++texts;
        QVERIFY2(!text.contains(latin), qPrintable(text));
    }
    // At least one text must have been checked, so an empty menu cannot pass.
    QVERIFY(texts > 0);
}

QTEST_MAIN(TestMessageBoxPrompt)
#include "test_messageboxprompt.moc"
