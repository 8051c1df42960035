/*
 * Implements the floating code list. ShowFor places it under a line edit. showEvent resets it and
 * either fills the grid from rows cached per ListKey or starts a background read, and loaded puts
 * the arrived rows in the grid if the same list is still open. Typing reruns narrow, which hides
 * rows that do not match and makes the first visible row current; eventFilter catches Enter, Down,
 * Escape and the mouse wheel on the filter edit and the grid. pick writes the chosen name into the
 * target, closes, then emits Picked, while subclasses only supply the list key, its reader and
 * whether showing is possible.
 */
#include "CodePicker.h"

#include "DbWorker.h"
#include "ScreenPlace.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <atomic>
#include <utility>

namespace {
// Colours the filter edit while it has keyboard focus.
const QString FocusStyle = QStringLiteral("QLineEdit:focus { background-color: aqua; }");
// Connection names are the program's, one per thread.
std::atomic<int> workerCount{0};

// Carries the reader's success flag and rows from the worker thread back to loaded.
struct ReadRows
{
    bool ok = false;
    QList<TCodeRow> rows;
};
} // namespace

TCodePicker::TCodePicker(const QString& caption, int codeColumnWidth, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(caption);
    Pnl_Query = new QWidget(this);
    Pnl_Query->setObjectName(QStringLiteral("Pnl_Query"));
    Lb_Query = new QLabel(QStringLiteral("过滤条件:"), Pnl_Query);
    Lb_Query->setObjectName(QStringLiteral("Lb_Query"));
    Ed_QueryFilter = new QLineEdit(Pnl_Query);
    Ed_QueryFilter->setObjectName(QStringLiteral("Ed_QueryFilter"));
    Ed_QueryFilter->setStyleSheet(FocusStyle);
    Btn_Close = new QPushButton(QStringLiteral("关闭"), Pnl_Query);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    auto* top = new QHBoxLayout(Pnl_Query);
    top->setContentsMargins(5, 3, 5, 3);
    top->addWidget(Lb_Query);
    top->addWidget(Ed_QueryFilter, 1);
    top->addWidget(Btn_Close);
    Lb_State = new QLabel(this);
    Lb_State->setObjectName(QStringLiteral("Lb_State"));
    Lb_State->setContentsMargins(8, 4, 8, 4);
    Lb_State->hide();

    DBGrid_Code = new QTableWidget(0, 2, this);
    DBGrid_Code->setObjectName(QStringLiteral("DBGrid_Code"));
    DBGrid_Code->setHorizontalHeaderLabels({QStringLiteral("代码"), QStringLiteral("名称")});
    DBGrid_Code->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_Code->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_Code->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_Code->verticalHeader()->hide();
    DBGrid_Code->setColumnWidth(0, codeColumnWidth);
    DBGrid_Code->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Pnl_Query);
    layout->addWidget(Lb_State);
    layout->addWidget(DBGrid_Code, 1);

    connect(Ed_QueryFilter, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Letters are forced to upper case as they are typed.
        const int cursor = Ed_QueryFilter->cursorPosition();
        // setText does not emit textEdited, so this lambda does not run again, but it does emit
        // textChanged and so runs narrow. setText also moves the cursor to the end, which is why
        // the saved position is restored.
        Ed_QueryFilter->setText(text.toUpper());
        Ed_QueryFilter->setCursorPosition(cursor);
    });
    connect(Ed_QueryFilter, &QLineEdit::textChanged, this, [this] { narrow(); });
    connect(Btn_Close, &QPushButton::clicked, this, &TCodePicker::cancel);
    connect(DBGrid_Code, &QTableWidget::cellDoubleClicked, this, &TCodePicker::pick);
    // The filter edit, the grid and the grid's viewport all send keys and wheel events through
    // eventFilter.
    Ed_QueryFilter->installEventFilter(this);
    DBGrid_Code->installEventFilter(this);
    DBGrid_Code->viewport()->installEventFilter(this);
}

TCodePicker::~TCodePicker() = default;

void TCodePicker::ShowFor(QLineEdit* field)
{
    // Closing first makes the following show run showEvent again, so all state is reset for the
    // new field.
    if (isVisible())
        close();
    m_target = field;
    resize(field->width() + 2, height());
    const QPoint bottomLeft = field->mapToGlobal(QPoint(0, field->height()));
    QPoint at(bottomLeft.x() - 3, bottomLeft.y() - 2);
    // Near the bottom of the screen (ManualDesk sits in its corner) the list opens above the
    // field, so that its rows stay in sight.
    if (const QScreen* screen = field->screen()) {
        const QRect area = screen->availableGeometry();
        // above is the top edge that puts the list's bottom 2 pixels below the field's top.
        // Example: field top at y 1000, field height 22, list height 259, screen bottom 1039. Then
        // at.y is 1020, and 1020 + 259 passes 1040. above is 743, which is on screen, so the list
        // opens above the field.
        const int above = field->mapToGlobal(QPoint(0, 0)).y() + 2 - height();
        if (at.y() + height() > area.bottom() + 1 && above >= area.top())
            at.setY(above);
        at = ScreenPlace::Inside(area, at, size());
    }
    move(at);
    show();
}

void TCodePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every opening starts unselected, with an empty filter and no rows. m_loaded stays false
    // until a list is in the grid.
    m_selected = false;
    m_pendingEnters = 0;
    Ed_QueryFilter->clear();
    m_rows.clear();
    m_loaded = false;
    // m_showing stays false on this path, so Loading reports false and a later loaded result is
    // not displayed.
    if (!CanShow()) {
        fill({});
        showState(QString());
        return;
    }
    m_showing = true;
    const QString key = ListKey();
    const auto kept = m_lists.constFind(key);
    // A list this picker read earlier is shown at once. Nothing here removes a cached list, so
    // each key is read successfully at most once.
    if (kept != m_lists.constEnd()) {
        m_loaded = true;
        fill(kept.value());
        showState(QString());
    } else {
        fill({});
        showState(QStringLiteral("正在读取代码,请稍候..."));
        load(key);
    }
    Ed_QueryFilter->setFocus();
}

void TCodePicker::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Ed_QueryFilter->clear();
    m_showing = false;
    m_pendingEnters = 0;
}

void TCodePicker::load(const QString& key)
{
    // A read already running for this key will deliver to loaded, so a second one is not started
    // and this opening waits for the first.
    if (m_loadsRunning.contains(key))
        return;
    m_loadsRunning.insert(key);
    // The worker is created on demand and shared by every read until none are waiting.
    if (!m_worker)
        m_worker = new TDbWorker(QStringLiteral("codepicker") + QString::number(++workerCount), this);
    m_worker->Run<ReadRows>(
        [reader = RowReader()] {
            ReadRows read;
            read.ok = reader(read.rows);
            return read;
        },
        [this, key](const ReadRows& read) { loaded(key, read.ok, read.rows); });
}

void TCodePicker::loaded(const QString& key, bool ok, const QList<TCodeRow>& rows)
{
    // Only a successful read is cached, so a failed list is read again at the next opening.
    m_loadsRunning.remove(key);
    if (ok)
        m_lists.insert(key, rows);
    if (m_worker->Waiting() == 0) {
        // The thread and its connection are not kept for a list that is read once.
        m_worker->deleteLater();
        m_worker = nullptr;
    }
    // The result is not displayed when the picker was closed or now offers another list, such as a
    // different code type. A successful result is still cached above.
    if (!m_showing || key != ListKey())
        return;
    m_loaded = ok;
    fill(ok ? rows : QList<TCodeRow>());
    narrow();
    showState(ok ? QString() : QStringLiteral("读取代码失败,请关闭后重新打开"));
    // Enter pressed while reading: into the list, a second one takes the row.
    const int enters = std::exchange(m_pendingEnters, 0);
    if (ok && enters > 0 && visibleRows() > 0) {
        DBGrid_Code->setFocus();
        if (enters > 1)
            pick();
    }
}

void TCodePicker::showState(const QString& text)
{
    Lb_State->setText(text);
    Lb_State->setVisible(!text.isEmpty());
}

void TCodePicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Column 0 keeps its constructor width. Column 1 is set to the grid width less 120, at least
    // 40; for a grid 472 wide that is 352.
    DBGrid_Code->setColumnWidth(1, std::max(40, DBGrid_Code->width() - 120));
}

void TCodePicker::fill(const QList<TCodeRow>& rows)
{
    m_rows = rows;
    // Setting the count to zero first deletes every old item before the new rows are created.
    DBGrid_Code->setRowCount(0);
    DBGrid_Code->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        DBGrid_Code->setItem(r, 0, new QTableWidgetItem(rows[r].Code));
        DBGrid_Code->setItem(r, 1, new QTableWidgetItem(rows[r].Name));
    }
    // The first row becomes current, so Enter in the grid has something to pick.
    if (!rows.isEmpty())
        DBGrid_Code->setCurrentCell(0, 0);
}

void TCodePicker::narrow()
{
    // The field's text, not the signal's: the upper-casing may already have replaced it.
    const QString text = Ed_QueryFilter->text().trimmed();
    // first ends as the first row that stays visible. When none do, no row is current and pick
    // does nothing.
    int first = -1;
    for (int r = 0; r < m_rows.size(); ++r) {
        const bool shown = text.isEmpty() || m_rows[r].Matches(text);
        DBGrid_Code->setRowHidden(r, !shown);
        if (shown && first < 0)
            first = r;
    }
    if (first >= 0)
        DBGrid_Code->setCurrentCell(first, 0);
    else
        DBGrid_Code->setCurrentItem(nullptr);
}

int TCodePicker::visibleRows() const
{
    int count = 0;
    for (int r = 0; r < DBGrid_Code->rowCount(); ++r)
        count += DBGrid_Code->isRowHidden(r) ? 0 : 1;
    return count;
}

// Steps from the current row over hidden rows in the given direction. At either end the current
// row stays where it is.
void TCodePicker::moveCurrent(int step)
{
    int r = DBGrid_Code->currentRow();
    for (int next = r + step; next >= 0 && next < DBGrid_Code->rowCount(); next += step)
        if (!DBGrid_Code->isRowHidden(next)) {
            DBGrid_Code->setCurrentCell(next, 0);
            return;
        }
}

bool TCodePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Escape cancels from the filter, the grid or its viewport.
        if (key == Qt::Key_Escape) {
            cancel();
            return true;
        }
        if (watched == Ed_QueryFilter && (enter || key == Qt::Key_Down)) {
            if (m_loaded && visibleRows() > 0)
                DBGrid_Code->setFocus();
            else if (enter && Loading())
                m_pendingEnters = std::min(2, m_pendingEnters + 1);
            // Enter and Down are always consumed in the filter. While rows are being read, Enter
            // is counted, at most twice, for loaded to replay.
            return true;
        }
        if (watched == DBGrid_Code && enter) {
            pick();
            return true;
        }
    }
    // The wheel moves the current row by one visible row instead of scrolling the grid, down for a
    // backward turn.
    if (event->type() == QEvent::Wheel && watched == DBGrid_Code->viewport() && m_loaded && visibleRows() > 0) {
        moveCurrent(static_cast<QWheelEvent*>(event)->angleDelta().y() < 0 ? 1 : -1);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TCodePicker::pick()
{
    const int r = DBGrid_Code->currentRow();
    // Nothing is picked when no row is current, the row is hidden or the target field is gone.
    if (r < 0 || r >= m_rows.size() || DBGrid_Code->isRowHidden(r) || !m_target)
        return;
    m_selected = true;
    m_pickedName = m_rows[r].Name;
    m_pickedCode = m_rows[r].Code;
    m_target->setText(m_pickedName);
    // Code and name are copied before close, and Picked is emitted after it. A receiver therefore
    // sees the picker hidden, Selected true and the target already showing the name.
    const QString code = m_pickedCode;
    const QString name = m_pickedName;
    close();
    emit Picked(code, name);
}

void TCodePicker::cancel()
{
    m_selected = false;
    // Closing without a pick leaves Selected false for the owner to check.
    close();
}

TFrm_CodeFilter::TFrm_CodeFilter(QWidget* parent) : TCodePicker(QStringLiteral("代码过滤"), 66, parent)
{
    setObjectName(QStringLiteral("Frm_CodeFilter"));
    resize(472, 259);
}

bool TFrm_CodeFilter::CanShow() const
{
    // Without a code type there is no list to read.
    return !m_codeType.isEmpty() && Target();
}

std::function<bool(QList<TCodeRow>&)> TFrm_CodeFilter::RowReader() const
{
    // The code type is captured by value, so the reader holds its own copy on the worker thread.
    return [codeType = m_codeType](QList<TCodeRow>& rows) { return CodeRows::LoadCodes(codeType, rows); };
}

TFrm_RegionFilter::TFrm_RegionFilter(QWidget* parent) : TCodePicker(QStringLiteral("地区代码过滤"), 80, parent)
{
    setObjectName(QStringLiteral("Frm_RegionFilter"));
    resize(479, 278);
}

std::function<bool(QList<TCodeRow>&)> TFrm_RegionFilter::RowReader() const
{
    // The region list needs no parameters, so its reader captures nothing.
    return [](QList<TCodeRow>& rows) { return CodeRows::LoadRegions(rows); };
}
