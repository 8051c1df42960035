#pragma once

#include <QColor>
#include <QList>

#include <functional>

class QLineEdit;
class QWidget;

// Keyboard and focus habits that the user dialogs share.
class TEditKeys
{
public:
    TEditKeys() = delete;

    // Enter (either key) in widget runs action and goes no further, so that it never
    // reaches a dialog's default button.
    static void OnEnter(QWidget* widget, std::function<void()> action);
    // Enter in each widget moves the focus to the next one of the list; the last moves to next.
    static void ChainEnter(const QList<QWidget*>& widgets, QWidget* next);
    // The edit is aqua while it has the focus and is writable; otherwise InfoColour when it is
    // read-only and the window colour when not.
    static void HighlightFocus(QLineEdit* edit);
    // Sets the colour the edit shows without the focus, from its read-only state.
    static void ApplyRestColour(QLineEdit* edit);
    // Only letters and digits, at most maxLength; other keys and pasted text are refused.
    static void LettersAndDigits(QLineEdit* edit, int maxLength);

    static QColor FocusColour();
    static QColor InfoColour();
};
