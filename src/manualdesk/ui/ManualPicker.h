#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>

class QListWidget;

// The list under a picker field (ethnic group, nationality, region): typing narrows it,
// Enter or a double click writes the name into the field, Escape closes it.
class TManualPicker : public QFrame
{
    Q_OBJECT

public:
    explicit TManualPicker(QWidget* parent = nullptr);

    // Shows the names directly under the field, as wide as the field + 2.
    void ShowFor(QLineEdit* field, const QStringList& names);
    QLineEdit* Target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void narrow();
    void pick();

    QPointer<QLineEdit> m_target;
    QLineEdit* Ed_QueryFilter;
    QListWidget* DBGrid_Code;
};
