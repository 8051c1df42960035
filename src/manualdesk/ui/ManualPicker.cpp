/*
 * A popup frame with a filter line above a list of names. ShowFor loads the names, clears the
 * filter and places the frame under the target field. Typing in the filter calls narrow, which
 * hides the names that do not contain the text. Enter or an activated item calls pick, which
 * writes the current name into the target and closes the frame. Arrow keys are caught on the
 * filter, so the selection moves while focus stays in the filter. m_target is a QPointer, so a
 * target destroyed while the list is open reads as null and pick writes nothing.
 */
#include "ManualPicker.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

// The Qt::Popup flag makes the frame close when the user clicks outside it.
TManualPicker::TManualPicker(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("TManualPicker"));
    setFrameShape(QFrame::Box);
    Ed_QueryFilter = new QLineEdit(this);
    Ed_QueryFilter->setObjectName(QStringLiteral("Ed_QueryFilter"));
    Ed_QueryFilter->setPlaceholderText(QStringLiteral("输入名称过滤"));
    DBGrid_Code = new QListWidget(this);
    DBGrid_Code->setObjectName(QStringLiteral("DBGrid_Code"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(Ed_QueryFilter);
    layout->addWidget(DBGrid_Code);
    resize(200, 240);
    Ed_QueryFilter->installEventFilter(this);
    connect(Ed_QueryFilter, &QLineEdit::textChanged, this, &TManualPicker::narrow);
    connect(DBGrid_Code, &QListWidget::itemActivated, this, &TManualPicker::pick);
}

void TManualPicker::ShowFor(QLineEdit* field, const QStringList& names)
{
    m_target = field;
    DBGrid_Code->clear();
    DBGrid_Code->addItems(names);
    Ed_QueryFilter->clear();
    // narrow is called by hand because clearing an already empty filter emits no textChanged, and
    // the new list still needs a current item.
    narrow();
    // The offset places the list 3 pixels left of the field and 2 pixels above its bottom edge.
    // For a field 24 pixels high, the top of the list is 22 pixels below the top of the field.
    const QPoint below = field->mapToGlobal(QPoint(-3, field->height() - 2));
    // The width is the field width plus 2, matching the 3-pixel left shift. height() keeps the 240
    // pixels set in the constructor.
    setGeometry(below.x(), below.y(), field->width() + 2, height());
    show();
    Ed_QueryFilter->setFocus();
}

void TManualPicker::narrow()
{
    const QString text = Ed_QueryFilter->text().trimmed();
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < DBGrid_Code->count(); ++i) {
        QListWidgetItem* item = DBGrid_Code->item(i);
        // The match is case-sensitive, and an empty filter shows every name.
        const bool shown = text.isEmpty() || item->text().contains(text);
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    // When nothing matches, first stays null and the list has no current item, so Enter then
    // writes nothing.
    DBGrid_Code->setCurrentItem(first);
}

void TManualPicker::pick()
{
    QListWidgetItem* item = DBGrid_Code->currentItem();
    if (item && !item->isHidden() && m_target) {
        m_target->setText(item->text());
        m_target->setFocus();
    }
    // The frame closes whether or not a name was written.
    close();
}

bool TManualPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Ed_QueryFilter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pick();
            return true;
        }
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            int row = DBGrid_Code->currentRow();
            const int step = key == Qt::Key_Down ? 1 : -1;
            // The search starts one row past the current row and skips hidden rows. With no
            // current row (-1), Down starts at row 0, while Up starts at -2 and the loop never
            // runs. At either end the selection stays where it is, and the key is still eaten so
            // the filter's cursor does not move.
            for (row += step; row >= 0 && row < DBGrid_Code->count(); row += step) {
                if (!DBGrid_Code->item(row)->isHidden()) {
                    DBGrid_Code->setCurrentRow(row);
                    break;
                }
            }
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
