/*
 * Builds the shared query dialog: a filter grid, a button row that subclasses extend through
 * addButton, a single-selection grid and a pager. QueryAlarmList copies the controls into m_filter
 * and asks for page 1 with a count. The pager reuses the saved filter and total without counting
 * again. request hands copies of everything it needs to the TDbWorker, and its answer callback
 * applies only while its serial is still the newest. The first showing starts the query, and the
 * mouse wheel over the grid moves the selected row instead of scrolling.
 */
#include "AlarmQueryBase.h"

#include "Clock.h"
#include "DbWorker.h"
#include "TrainPublic.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// Must agree with the input mask "9999-99-99 99:99" and with the texts that the pickers write into
// the masks.
const QString MaskFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// Sets the object name and returns the widget, so that creation and naming fit in one expression.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

TAlarmQueryBase::TAlarmQueryBase(TAlarmQueryOper::Table table, const QString& caption, QSize size, QWidget* parent)
    : QDialog(parent), m_oper(table), m_worker(new TDbWorker(QStringLiteral("alarmquery"), this))
{
    setWindowTitle(caption);
    resize(size);
    auto* root = new QVBoxLayout(this);
    auto* filterBox = new QWidget(this);
    m_filters = new QGridLayout(filterBox);
    m_filters->setContentsMargins(0, 0, 0, 0);
    Ed_Name = named(new QLineEdit(filterBox), "Ed_Name");
    Ed_Name->setMaxLength(30);
    Ed_CardNum = named(new QLineEdit(filterBox), "Ed_CardNum");
    Ed_CardNum->setMaxLength(18);
    MEd_StartTime = named(new QLineEdit(filterBox), "MEd_StartTime");
    MEd_EndTime = named(new QLineEdit(filterBox), "MEd_EndTime");
    const QDate today = Clock::now().date();
    Dtp_StartTime = named(new QDateEdit(today, filterBox), "Dtp_StartTime");
    DTP_EndTime = named(new QDateEdit(today, filterBox), "DTP_EndTime");
    // The mask admits digits only. A partly typed or impossible date fails parsing in maskValue.
    for (QLineEdit* mask : {MEd_StartTime, MEd_EndTime})
        mask->setInputMask(QStringLiteral("9999-99-99 99:99"));
    for (QDateEdit* picker : {Dtp_StartTime, DTP_EndTime})
        picker->setCalendarPopup(true);
    // The list opens on today, as the pickers say: a bounded period even with millions of alarms.
    MEd_StartTime->setText(today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00"));
    MEd_EndTime->setText(today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59"));
    // userDateChanged fires only on user edits. Picking a date rewrites the mask to the whole day,
    // 00:00 for the start and 23:59 for the end. Typing in a mask never moves the picker.
    connect(Dtp_StartTime, &QDateEdit::userDateChanged, this, [this](QDate date) {
        MEd_StartTime->setText(date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00"));
    });
    connect(DTP_EndTime, &QDateEdit::userDateChanged, this, [this](QDate date) {
        MEd_EndTime->setText(date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59"));
    });
    m_filters->addWidget(new QLabel(QStringLiteral("人员姓名"), filterBox), 0, 0);
    m_filters->addWidget(Ed_Name, 0, 1);
    m_filters->addWidget(new QLabel(QStringLiteral("证件号码"), filterBox), 0, 2);
    m_filters->addWidget(Ed_CardNum, 0, 3);
    m_filters->addWidget(new QLabel(QStringLiteral("预警时间"), filterBox), 1, 0);
    auto* times = new QHBoxLayout;
    times->addWidget(MEd_StartTime);
    times->addWidget(Dtp_StartTime);
    times->addWidget(new QLabel(QStringLiteral("到"), filterBox));
    times->addWidget(MEd_EndTime);
    times->addWidget(DTP_EndTime);
    // The time row spans columns 1 to 3 of row 1. Row 2 is left for the groups from
    // addChoiceGroup.
    m_filters->addLayout(times, 1, 1, 1, 3);
    root->addWidget(filterBox);

    m_buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The stretch comes first, so buttons added later line up on the right in the order they were
    // added.
    buttons->addStretch();
    root->addWidget(m_buttons);
    Btn_ViewAlarm = addButton(QStringLiteral("Btn_ViewAlarm"), QStringLiteral("查看详情"));
    Btn_QueryAlarm = addButton(QStringLiteral("Btn_QueryAlarm"), QStringLiteral("查 询"));
    Btn_Clear = addButton(QStringLiteral("Btn_Clear"), QStringLiteral("清 空"));
    Btn_Close = addButton(QStringLiteral("Btn_Close"), QStringLiteral("退 出"));
    connect(Btn_ViewAlarm, &QPushButton::clicked, this, &TAlarmQueryBase::Btn_ViewAlarmClick);
    connect(Btn_QueryAlarm, &QPushButton::clicked, this, &TAlarmQueryBase::QueryAlarmList);
    connect(Btn_Clear, &QPushButton::clicked, this, &TAlarmQueryBase::Btn_ClearClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);

    DBGrid_Info = named(new QTableWidget(this), "DBGrid_Info");
    // The grid is read-only with whole-row single selection, so its current row indexes m_rows
    // directly.
    DBGrid_Info->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_Info->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_Info->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_Info->verticalHeader()->hide();
    DBGrid_Info->horizontalHeader()->setStretchLastSection(true);
    // Wheel events on the viewport reach eventFilter before the grid scrolls.
    DBGrid_Info->viewport()->installEventFilter(this);
    // A double click acts as 查看详情, warnings included.
    connect(DBGrid_Info, &QTableWidget::cellDoubleClicked, this, [this] { Btn_ViewAlarmClick(); });
    root->addWidget(DBGrid_Info, 1);

    auto* bottom = new QHBoxLayout;
    StatusBar = named(new QLabel(this), "StatusBar");
    Btn_PrevPage = named(new QPushButton(QStringLiteral("上一页"), this), "Btn_PrevPage");
    Btn_NextPage = named(new QPushButton(QStringLiteral("下一页"), this), "Btn_NextPage");
    Lb_Page = named(new QLabel(this), "Lb_Page");
    bottom->addWidget(StatusBar, 1);
    bottom->addWidget(Btn_PrevPage);
    bottom->addWidget(Lb_Page);
    bottom->addWidget(Btn_NextPage);
    root->addLayout(bottom);
    // request clamps an out-of-range page, so page 0 becomes 1.
    connect(Btn_PrevPage, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(Btn_NextPage, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    // Each change in the worker's waiting count refreshes the grid's busy state.
    connect(m_worker, &TDbWorker::waitingChanged, this, &TAlarmQueryBase::updateBusy);
}

QPushButton* TAlarmQueryBase::addButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, m_buttons);
    button->setObjectName(name);
    // A button added here does not become the dialog's default when it takes focus.
    button->setAutoDefault(false);
    // This is the QHBoxLayout the constructor set on m_buttons.
    static_cast<QHBoxLayout*>(m_buttons->layout())->addWidget(button);
    return button;
}

QButtonGroup* TAlarmQueryBase::addChoiceGroup(const QString& caption)
{
    auto* box = new QGroupBox(caption, this);
    new QHBoxLayout(box);
    // Each group box takes two columns of filter row 2, placed left to right: columns 0 to 1, then
    // 2 to 3.
    m_filters->addWidget(box, 2, m_choiceColumn, 1, 2);
    m_choiceColumn += 2;
    // The group's parent is the box, and addChoice relies on that to find where to place its
    // button.
    auto* group = new QButtonGroup(box);
    return group;
}

QRadioButton* TAlarmQueryBase::addChoice(QButtonGroup* group, const QString& name, const QString& text, int id)
{
    // Valid only for groups made by addChoiceGroup, whose parent is a QGroupBox with a layout.
    auto* box = static_cast<QGroupBox*>(group->parent());
    auto* button = new QRadioButton(text, box);
    button->setObjectName(name);
    box->layout()->addWidget(button);
    group->addButton(button, id);
    // The first button of a group starts checked, so a fresh dialog has every group set.
    if (group->buttons().size() == 1)
        button->setChecked(true);
    return button;
}

void TAlarmQueryBase::setColumns(const QStringList& captions)
{
    DBGrid_Info->setColumnCount(int(captions.size()));
    DBGrid_Info->setHorizontalHeaderLabels(captions);
}

QString TAlarmQueryBase::maskValue(const QLineEdit* mask)
{
    // The parse is strict: an emptied or partly typed mask gives an invalid value, and the result
    // is then empty.
    const QDateTime value = QDateTime::fromString(mask->text(), MaskFormat);
    return value.isValid() ? value.toString(QStringLiteral("yyyyMMddHHmm")) : QString();
}

void TAlarmQueryBase::QueryAlarmList()
{
    // The reset keeps fields that fillFilter leaves alone from carrying over from the previous
    // query.
    m_filter = TAlarmFilter();
    m_filter.Name = Ed_Name->text();
    m_filter.CardNum = Ed_CardNum->text();
    m_filter.StartTime = maskValue(MEd_StartTime);
    m_filter.EndTime = maskValue(MEd_EndTime);
    fillFilter(m_filter);
    // Only a new query counts; paging reuses m_filter and m_total.
    request(1, true);
}

void TAlarmQueryBase::showPage(int page)
{
    request(page, false);
}

namespace {
struct AlarmPage
{
    bool ok = false;
    int total = 0;
    int page = 1;
    QList<TAlarmRow> rows;
};
} // namespace

void TAlarmQueryBase::request(int page, bool count)
{
    // Each request takes a new serial, so the answer callback can drop answers to older requests.
    const quint64 serial = ++m_serial;
    // Copies are made on the user-interface thread, so the worker lambda reads no members.
    TAlarmQueryOper oper = m_oper;
    const TAlarmFilter filter = m_filter;
    const int known = m_total;
    const bool opened = m_opened;
    m_worker->Run<AlarmPage>(
        [=]() mutable {
            AlarmPage answer;
            // When paging without a count, the known total is reused and ok is whether the last
            // read succeeded. After a failed count, no page is read.
            answer.total = count ? 0 : known;
            answer.ok = count ? oper.Count(filter, answer.total) : opened;
            // There is always at least one page. For example, a total of 120 gives (120 + 49) / 50
            // = 3 pages; page 5 clamps to 3 and reads from offset 100.
            const int pages = std::max(1, (answer.total + PageSize - 1) / PageSize);
            answer.page = std::clamp(page, 1, pages);
            // A zero total or a failed count leaves rows empty without reading a page.
            if (answer.ok && answer.total > 0)
                answer.ok = oper.Page(filter, (answer.page - 1) * PageSize, PageSize, answer.rows);
            return answer;
        },
        [this, serial](const AlarmPage& answer) {
            // An older query answering late never replaces a newer one.
            if (serial != m_serial)
                return;
            // After a failure m_opened is false, and Btn_ViewAlarmClick then warns instead of
            // opening details.
            m_opened = answer.ok;
            m_total = answer.total;
            m_page = answer.page;
            m_rows = answer.rows;
            const int pages = std::max(1, (m_total + PageSize - 1) / PageSize);
            // The row count follows the answer, so an empty page clears the grid. Items are made
            // anew for every answer.
            DBGrid_Info->setRowCount(int(m_rows.size()));
            for (int r = 0; r < m_rows.size(); ++r) {
                const QStringList texts = rowTexts(m_rows.at(r));
                for (int c = 0; c < texts.size(); ++c) {
                    auto* item = new QTableWidgetItem(texts.at(c));
                    if (c == typeColumn())
                        item->setForeground(typeColour(texts.at(c)));
                    DBGrid_Info->setItem(r, c, item);
                }
            }
            // Selecting the first row gives the detail and handling buttons a current row.
            if (!m_rows.isEmpty())
                DBGrid_Info->selectRow(0);
            StatusBar->setText(QStringLiteral("共查询到【") + QString::number(m_total) + QStringLiteral("】条记录"));
            Lb_Page->setText(QString::number(m_page) + QLatin1Char('/') + QString::number(pages));
            Btn_PrevPage->setEnabled(m_page > 1);
            Btn_NextPage->setEnabled(m_page < pages);
        });
    // The busy state shows at once; the worker's waitingChanged clears it later.
    updateBusy();
}

bool TAlarmQueryBase::Busy() const
{
    return m_worker->Waiting() > 0;
}

void TAlarmQueryBase::updateBusy()
{
    const bool busy = Busy();
    // The disabled viewport takes no user input while busy. The answer callback later replaces the
    // waiting text with the count.
    DBGrid_Info->viewport()->setEnabled(!busy);
    if (busy) {
        DBGrid_Info->viewport()->setCursor(Qt::BusyCursor);
        StatusBar->setText(QStringLiteral("正在查询,请稍候..."));
    } else {
        DBGrid_Info->viewport()->unsetCursor();
    }
}

void TAlarmQueryBase::Btn_ClearClick()
{
    // The masks are emptied, so the next query has no start or end time until a date is picked.
    // Clearing does not rerun the query.
    Ed_Name->clear();
    Ed_CardNum->clear();
    MEd_StartTime->clear();
    MEd_EndTime->clear();
    clearChoices();
}

const TAlarmRow* TAlarmQueryBase::currentRow() const
{
    // A current row of -1 or beyond m_rows gives null.
    const int row = DBGrid_Info->currentRow();
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

QString TAlarmQueryBase::CurrentAlarmId() const
{
    const TAlarmRow* row = currentRow();
    return row ? row->AlarmId : QString();
}

void TAlarmQueryBase::Btn_ViewAlarmClick()
{
    // This warning covers a failed last read and an empty page alike.
    if (!m_opened || m_rows.isEmpty()) {
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"), QStringLiteral("没有预警信息"));
        return;
    }
    const QString alarmId = CurrentAlarmId();
    if (alarmId.isEmpty()) {
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"),
                              QStringLiteral("请选择要查看的预警信息"));
        return;
    }
    openDetail(alarmId);
}

bool TAlarmQueryBase::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel moves the current row: towards the user the next one, away the previous one.
    if (watched == DBGrid_Info->viewport() && event->type() == QEvent::Wheel && !m_rows.isEmpty()) {
        // A negative y, with the wheel turned towards the user, moves down one row; any other
        // value moves up. The clamp keeps row 0 at the top and the last row at the bottom.
        // Returning true keeps the grid from scrolling.
        const int step = static_cast<QWheelEvent*>(event)->angleDelta().y() < 0 ? 1 : -1;
        const int row = std::clamp(DBGrid_Info->currentRow() + step, 0, int(m_rows.size()) - 1);
        DBGrid_Info->selectRow(row);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAlarmQueryBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_shown limits the automatic query to the first showing; later showings keep the current
    // page.
    if (!m_shown) {
        m_shown = true;
        QueryAlarmList();
    }
}
