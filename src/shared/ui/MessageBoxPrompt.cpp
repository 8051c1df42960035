/*
 * Builds QMessageBox dialogs for the PromptSink interface and shows them modally with exec().
 * build() picks icon and buttons by kind: the two question kinds get Yes and No with a selectable
 * default, every other kind a single Ok. buildYesNoCancel starts from build() and swaps in three
 * buttons. Each builder renames the buttons in Chinese after its last change to them.
 */
#include "MessageBoxPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace {
// The operators read Chinese only; Qt's own captions would be English.
void nameButtons(QMessageBox& box)
{
    const std::pair<QMessageBox::StandardButton, const char*> names[] = {
        {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}};
    for (const auto& [button, text] : names) {
        // Buttons the box does not have are skipped, since button() then returns null.
        if (QAbstractButton* b = box.button(button))
            b->setText(QString::fromUtf8(text));
    }
}
} // namespace

std::unique_ptr<QMessageBox> MessageBoxPrompt::build(Kind kind, const QString& caption, const QString& text,
                                                     bool noIsDefault)
{
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    box->setWindowTitle(caption);
    box->setText(text);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    switch (kind) {
    case Kind::Info:
        box->setIcon(QMessageBox::Information);
        break;
    case Kind::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    case Kind::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case Kind::Question:
    case Kind::WarningQuestion:
        box->setIcon(kind == Kind::Question ? QMessageBox::Question : QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(noIsDefault ? QMessageBox::No : QMessageBox::Yes);
        // Escape answers No, so a dismissed question does not count as Yes.
        box->setEscapeButton(QMessageBox::No);
        nameButtons(*box);
        return box;
    }
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    nameButtons(*box);
    return box;
}

bool MessageBoxPrompt::prompt(Kind kind, const QString& caption, const QString& text, bool noIsDefault)
{
    const auto box = build(kind, caption, text, noIsDefault);
    // Ok boxes return Ok, never Yes, so Info, Error and Warning always give false; only Yes on a
    // question kind gives true.
    return box->exec() == QMessageBox::Yes && isQuestion(kind);
}

std::unique_ptr<QMessageBox> MessageBoxPrompt::buildYesNoCancel(const QString& caption, const QString& text)
{
    auto box = build(Kind::Question, caption, text, false);
    // setStandardButtons replaces the buttons that build() had named, hence the second nameButtons
    // call below.
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::Cancel);
    nameButtons(*box);
    return box;
}

PromptSink::Answer MessageBoxPrompt::promptYesNoCancel(const QString& caption, const QString& text)
{
    const auto box = buildYesNoCancel(caption, text);
    switch (box->exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Cancel, Escape and any other exec() result all answer Cancel.
    default:
        return Answer::Cancel;
    }
}
