/*
 * Attaches small event filters to widgets. One turns Enter into a callback; the other recolours a
 * line edit's background as focus comes and goes, and ApplyRestColour picks the colour shown
 * without focus from the read-only state. Each filter is parented to the widget it watches, so it
 * is deleted with that widget.
 */
#include "EditKeys.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpressionValidator>

namespace {
class EnterFilter : public QObject
{
public:
    EnterFilter(QObject* parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_action();
                // Returning true swallows the key, so neither the widget nor the dialog sees it.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

void setBase(QLineEdit* edit, const QColor& colour)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, colour);
    edit->setPalette(palette);
}

class FocusFilter : public QObject
{
public:
    explicit FocusFilter(QLineEdit* edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A read-only edit keeps its rest colour even while it has the focus.
        if (event->type() == QEvent::FocusIn && !m_edit->isReadOnly())
            setBase(m_edit, TEditKeys::FocusColour());
        else if (event->type() == QEvent::FocusOut)
            TEditKeys::ApplyRestColour(m_edit);
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* m_edit;
};
} // namespace

void TEditKeys::OnEnter(QWidget* widget, std::function<void()> action)
{
    widget->installEventFilter(new EnterFilter(widget, std::move(action)));
}

void TEditKeys::ChainEnter(const QList<QWidget*>& widgets, QWidget* next)
{
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        // For example, with widgets a and b and next c, Enter in a focuses b and Enter in b
        // focuses c.
        QWidget* target = i + 1 < widgets.size() ? widgets[i + 1] : next;
        OnEnter(widgets[i], [target] { target->setFocus(Qt::TabFocusReason); });
    }
}

void TEditKeys::HighlightFocus(QLineEdit* edit)
{
    edit->installEventFilter(new FocusFilter(edit));
    // Colours the edit at once instead of waiting for its first focus change.
    ApplyRestColour(edit);
}

void TEditKeys::ApplyRestColour(QLineEdit* edit)
{
    if (edit->hasFocus() && !edit->isReadOnly())
        setBase(edit, FocusColour());
    else
        setBase(edit, edit->isReadOnly() ? InfoColour() : QApplication::palette(edit).color(QPalette::Base));
}

void TEditKeys::LettersAndDigits(QLineEdit* edit, int maxLength)
{
    edit->setMaxLength(maxLength);
    // The validator is parented to the edit, so it is deleted with it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), edit));
}

QColor TEditKeys::FocusColour()
{
    return QColor(0, 255, 255);
}

QColor TEditKeys::InfoColour()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}
