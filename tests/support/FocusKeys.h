#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// Keys as an operator sends them: to whatever widget has the keyboard focus, never to a widget
// the test picks, so that a key handler sitting on the wrong widget shows.
namespace FocusKeys {
// Brings the window to the front; without an active window no widget has the focus.
inline bool activate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The widget that took the key; null when nothing had the focus.
inline QWidget* press(Qt::Key key)
{
    QWidget* focused = QApplication::focusWidget();
    if (focused)
        QTest::keyClick(focused, key);
    return focused;
}

inline QWidget* type(const QString& text)
{
    QWidget* focused = QApplication::focusWidget();
    if (focused)
        QTest::keyClicks(focused, text);
    return focused;
}
} // namespace FocusKeys
