/*
 * Builds and drives the live monitor window: a person panel with counts, a terminal check list and
 * the card picture, plus a five-column grid of the latest rows. The window owns a QThread on which
 * a TLiveQueryWorker runs. The first show requested by the program loads the saved terminal
 * choice, hands it to the worker and queues Start; from then on ShowSnapshot paints each Ticked
 * snapshot. Edits to the choice are saved through TDM and queued to the worker. Placement comes
 * from the saved coordinates and the screens' work areas, and a debounced move timer saves only
 * positions the user chose. Destruction stops the worker on its own thread before the thread
 * quits.
 */
#include "QueryMain.h"

#include "CardPicture.h"
#include "FileOper.h"
#include "Gbk.h"
#include "GridOper.h"
#include "LiveDataModule.h"
#include "MainDataModule.h"
#include "ScreenPlace.h"
#include "TrainPublic.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// This is the minimum cell width; LoadTerminalList widens the cells for longer names.
constexpr int TerminalCellWidth = 66; // four columns across the list
QLabel* countLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    return label;
}

// Empty or undecodable data clears the label, so a previous person's photo is never left beside a
// new person.
void showPhoto(QLabel* label, const QByteArray& jpeg)
{
    QPixmap photo;
    if (!jpeg.isEmpty() && photo.loadFromData(jpeg))
        label->setPixmap(photo);
    else
        label->clear();
}
} // namespace

TFrm_QueryMain::TFrm_QueryMain(TDM& dm, int intervalMs, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("Frm_QueryMain"));
    setWindowTitle(Caption);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildLayout();
    setFixedSize(854, 602);

    m_placeTimer = new QTimer(this);
    m_placeTimer->setSingleShot(true);
    // moveEvent restarts this timer on every move, so it fires 500 ms after the last move of a
    // drag.
    m_placeTimer->setInterval(500);
    // The end of a move by the user: the place is kept for the next start.
    connect(m_placeTimer, &QTimer::timeout, this, [this] {
        // Comparing with m_placedAt keeps moves made by Place from being saved as the user's
        // choice.
        if (pos() != m_placedAt) {
            m_userMoved = true;
            m_dm.SaveFormPlace(x(), y());
        }
    });

    m_worker = new TLiveQueryWorker(intervalMs);
    // The worker has no parent so that it can move to the thread; deleteLater on finished deletes
    // it on its own thread once the loop ends.
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &TLiveQueryWorker::Connected, this, &TFrm_QueryMain::OnConnected);
    connect(m_worker, &TLiveQueryWorker::Ticked, this, &TFrm_QueryMain::ShowSnapshot);
    m_thread.setObjectName(QStringLiteral("LiveQuery"));
    m_thread.start();
}

TFrm_QueryMain::~TFrm_QueryMain()
{
    // The call blocks until Stop has released the query and connection on the worker thread; only
    // then is the thread told to quit and awaited.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->Stop(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TFrm_QueryMain::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 0);

    auto* personGroup = new QGroupBox(QStringLiteral("人员信息"), this);
    auto* person = new QHBoxLayout(personGroup);
    auto* left = new QVBoxLayout;
    Lb_CountPerson = countLabel(personGroup, "Lb_CountPerson");
    Lb_DayCountPerson = countLabel(personGroup, "Lb_DayCountPerson");
    left->addLayout(TCardPicture::CountLine(personGroup, QStringLiteral("当前共采集["), Lb_CountPerson,
                                            QStringLiteral("]条人员信息")));
    left->addLayout(TCardPicture::CountLine(personGroup, QStringLiteral("今日共采集["), Lb_DayCountPerson,
                                            QStringLiteral("]条人员信息")));
    left->addWidget(new QLabel(QStringLiteral("您在使用中如有任何问题,请拨打客服电话:"), personGroup));
    Lb_ServerTel = new QLabel(personGroup);
    Lb_ServerTel->setObjectName(QStringLiteral("Lb_ServerTel"));
    left->addWidget(Lb_ServerTel);
    auto* title = new QLabel(QStringLiteral("当前终端实时显示的信息"), personGroup);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    left->addWidget(title);
    Chb_TopShow = new QCheckBox(QStringLiteral("始终显示在最前面"), personGroup);
    Chb_TopShow->setObjectName(QStringLiteral("Chb_TopShow"));
    Chb_TopShow->setChecked(true);
    left->addWidget(Chb_TopShow);
    Cb_ZJList = new QListWidget(personGroup);
    Cb_ZJList->setObjectName(QStringLiteral("Cb_ZJList"));
    Cb_ZJList->setFlow(QListView::LeftToRight);
    Cb_ZJList->setWrapping(true);
    Cb_ZJList->setResizeMode(QListView::Adjust);
    Cb_ZJList->setGridSize(QSize(TerminalCellWidth, 22));
    left->addWidget(Cb_ZJList, 1);
    Chb_Rdz = new QCheckBox(QStringLiteral("是否显示二代证机读人员"), personGroup);
    Chb_Rdz->setObjectName(QStringLiteral("Chb_Rdz"));
    Chb_Rdz->setChecked(true);
    left->addWidget(Chb_Rdz);
    Chb_IsManual = new QCheckBox(QStringLiteral("是否显示手工录入人员"), personGroup);
    Chb_IsManual->setObjectName(QStringLiteral("Chb_IsManual"));
    Chb_IsManual->setChecked(true);
    left->addWidget(Chb_IsManual);
    person->addLayout(left, 1);

    m_card = std::make_unique<TCardPicture>(personGroup);
    person->addWidget(m_card->Img_Back, 0, Qt::AlignTop);
    Img_Head = new QLabel(personGroup);
    Img_Head->setObjectName(QStringLiteral("Img_Head"));
    Img_Head->setFixedSize(96, 128);
    Img_Head->setScaledContents(true);
    Img_Head->setFrameShape(QFrame::Box);
    person->addWidget(Img_Head, 0, Qt::AlignTop);
    root->addWidget(personGroup);

    Lb_State = new QLabel(this);
    Lb_State->setObjectName(QStringLiteral("Lb_State"));
    Lb_State->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Lb_State->hide();
    root->addWidget(Lb_State);

    auto* listGroup = new QGroupBox(QStringLiteral("人员列表"), this);
    auto* list = new QVBoxLayout(listGroup);
    // The table starts with no rows; ShowSnapshot sets the row count on every tick.
    DBGrid_Info = new QTableWidget(0, 5, listGroup);
    DBGrid_Info->setObjectName(QStringLiteral("DBGrid_Info"));
    DBGrid_Info->setHorizontalHeaderLabels({QStringLiteral("人员姓名"), QStringLiteral("身份证号"),
                                            QStringLiteral("性别"), QStringLiteral("采集时间"),
                                            QStringLiteral("采集终端")});
    const int widths[] = {165, 199, 65, 204, 149};
    for (int i = 0; i < 5; ++i)
        DBGrid_Info->setColumnWidth(i, widths[i]);
    DBGrid_Info->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_Info->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_Info->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_Info->verticalHeader()->hide();
    // The filter sits on the viewport, where wheel events arrive, so MoveRowByWheel can take them
    // over.
    DBGrid_Info->viewport()->installEventFilter(this);
    list->addWidget(DBGrid_Info);
    root->addWidget(listGroup, 1);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->showMessage(
        QStringLiteral("说明:当前列表中只显示最新10条记录，如果要查询其他数据请在主程序中点击【人员查询】菜单!"));
    root->addWidget(status);

    connect(Chb_TopShow, &QCheckBox::clicked, this, &TFrm_QueryMain::Chb_TopShowClick);
    // clicked fires only on user action, so the setChecked calls in LoadTerminalList do not save
    // the choice back.
    connect(Chb_Rdz, &QCheckBox::clicked, this, &TFrm_QueryMain::SaveTerminalList);
    connect(Chb_IsManual, &QCheckBox::clicked, this, &TFrm_QueryMain::SaveTerminalList);
    // itemChanged also fires while items are created and checked during loading; m_loading
    // suppresses saving then.
    connect(Cb_ZJList, &QListWidget::itemChanged, this, [this] {
        if (!m_loading)
            SaveTerminalList();
    });
}

void TFrm_QueryMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show that comes from a show() call runs FormShow; later restores from the
    // window system do not load or start anything again.
    if (!event->spontaneous() && !m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrm_QueryMain::FormShow()
{
    Place();
    // The frame's size is known once the window manager framed the window, a moment after it
    // was shown.
    for (const int ms : {0, 200, 1000})
        QTimer::singleShot(ms, this, [this] {
            if (!m_userMoved && pos() == m_placedAt)
                Place();
        });
    Lb_ServerTel->setText(TDM_Main::ReadConfigIni(QStringLiteral("SysInfo"), QStringLiteral("CompanyTel")));
    LoadTerminalList();
    Chb_TopShowClick();
    // The choice is stored as pending before Start is queued, so Start applies it to the new
    // query.
    m_worker->SetChoice(CurrentChoice());
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->Start(); }, Qt::QueuedConnection);
}

QList<QRect> TFrm_QueryMain::WorkAreas() const
{
    QList<QRect> areas;
    // The primary screen's area goes first because OpeningPlace uses the first area for its
    // default place.
    if (const QScreen* primary = QApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (const QScreen* screen : QApplication::screens())
        if (screen != QApplication::primaryScreen())
            areas << screen->availableGeometry();
    return areas;
}

void TFrm_QueryMain::Place()
{
    QSize frame = frameGeometry().size();
    // Before the window manager adds its frame, frameGeometry equals size; with a title bar of,
    // say, 30 the 854×602 window is placed as 854×632.
    if (frame == size()) {
        // Not framed yet: allow for a title bar as the style draws one.
        frame.rheight() += style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    }
    m_placedAt = OpeningPlace(WorkAreas(), QPoint(m_dm.QueryFormLeft, m_dm.QueryFormTop), frame);
    // m_placedAt is set before the move, so the move timer recognises this position as the
    // program's own.
    if (pos() != m_placedAt)
        move(m_placedAt);
}

QPoint TFrm_QueryMain::OpeningPlace(const QList<QRect>& areas, const QPoint& saved, const QSize& frame)
{
    if (!saved.isNull())
        return ScreenPlace::Kept(areas, saved, frame);
    // With no screens the saved point, (0, 0), is returned unchanged.
    if (areas.isEmpty())
        return saved;
    const QRect& area = areas.first();
    // Example: area (0,0) with height 1040 has bottom 1039; for a frame height of 632 the target
    // is x 20, y 1039−20−632 = 387, which ScreenPlace::Inside then fits to the area.
    return ScreenPlace::Inside(area, QPoint(area.left() + 20, area.bottom() - 20 - frame.height()), frame);
}

void TFrm_QueryMain::LoadTerminalList()
{
    // While m_loading is set, the itemChanged handler does not save.
    m_loading = true;
    Cb_ZJList->clear();
    QFile file(m_dm.TerminalListPath());
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            TFileOper::WriteLog(QStringLiteral("加载终端列表失败,错误原因:") + file.errorString());
        } else {
            // The file is read as GBK text and parsed into terminals; the saved choice is then
            // matched against them.
            const QList<TLiveTerminal> terminals = TLiveChoiceOper::ParseTerminalList(Gbk::decodeText(file.readAll()));
            const TLiveChoice saved = m_dm.LoadChoice(terminals);
            Chb_Rdz->setChecked(saved.CardRead);
            Chb_IsManual->setChecked(saved.Manual);
            for (const TLiveTerminal& terminal : terminals) {
                auto* item = new QListWidgetItem(terminal.Text, Cb_ZJList);
                item->setData(Qt::UserRole, terminal.Id);
                item->setToolTip(terminal.Text);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                // A terminal is checked only if its id is in the saved choice; items carry the id
                // in UserRole for CurrentChoice.
                item->setCheckState(saved.Terminals.contains(terminal.Id) ? Qt::Checked : Qt::Unchecked);
            }
            // Four columns while the names fit; a longer name widens every cell rather than
            // running into its neighbour's.
            int widest = 0;
            for (int i = 0; i < Cb_ZJList->count(); ++i)
                widest = std::max(widest, Cb_ZJList->sizeHintForIndex(Cb_ZJList->model()->index(i, 0)).width());
            // Example: the widest name needs 90 px, so cells become 98 wide; at 40 px they stay at
            // 66.
            Cb_ZJList->setGridSize(QSize(std::max(TerminalCellWidth, widest + 8), Cb_ZJList->gridSize().height()));
        }
    } else {
        // Without the file the list stays empty, so the choice holds no terminals.
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"),
                              QStringLiteral("未找到终端列表文件,无法显示实时刷卡信息"));
    }
    m_loading = false;
}

TLiveChoice TFrm_QueryMain::CurrentChoice() const
{
    TLiveChoice choice;
    choice.CardRead = Chb_Rdz->isChecked();
    choice.Manual = Chb_IsManual->isChecked();
    for (int i = 0; i < Cb_ZJList->count(); ++i)
        if (Cb_ZJList->item(i)->checkState() == Qt::Checked)
            choice.Terminals << Cb_ZJList->item(i)->data(Qt::UserRole).toString();
    return choice;
}

void TFrm_QueryMain::SaveTerminalList()
{
    const TLiveChoice choice = CurrentChoice();
    // The choice is saved first, then a copy is captured in the queued call so the worker thread
    // receives its own value.
    m_dm.SaveChoice(choice);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, choice] { w->SetChoice(choice); }, Qt::QueuedConnection);
}

void TFrm_QueryMain::Chb_TopShowClick()
{
    // setWindowFlag hides a visible window, so it is shown again; before the first show nothing is
    // shown early.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, Chb_TopShow->isChecked());
    if (wasVisible)
        show();
}

void TFrm_QueryMain::OnConnected(bool ok, const QString& error)
{
    if (ok)
        return;
    TFileOper::WriteLog(QStringLiteral("数据库连接失败,DM->GetConnectionDB中错误:") + error);
    TTrainPublic::ShowError(QStringLiteral("连接数据库失败,请配置数据库连接"));
    // A failed connection ends the application with exit code 1 after logging and a message.
    QCoreApplication::exit(1);
}

void TFrm_QueryMain::ShowSnapshot(const TLiveSnapshot& snapshot)
{
    using State = TLiveSnapshot::State;
    // On DbDown only the banner changes; counts, grid and card keep the last good content.
    if (snapshot.Status == State::DbDown) {
        Lb_State->setText(QStringLiteral("数据库连接中断,正在自动重新连接...(显示的是中断前的信息)"));
        Lb_State->show();
        emit Shown(snapshot);
        return;
    }
    Lb_State->setVisible(snapshot.Status == State::EmptyChoice);
    if (snapshot.Status == State::EmptyChoice)
        Lb_State->setText(QStringLiteral("未选择终端或人员类型,列表不显示信息"));
    Lb_DayCountPerson->setText(snapshot.DayCount);
    Lb_CountPerson->setText(snapshot.TotalCount);

    // The selection is kept by row index, not by person, so new arrivals move the highlight onto
    // different people.
    const int current = DBGrid_Info->currentRow();
    // setRowCount trims or grows the table; cells that already exist are reused and only their
    // text is replaced.
    DBGrid_Info->setRowCount(int(snapshot.Rows.size()));
    for (int r = 0; r < snapshot.Rows.size(); ++r) {
        const TLiveRow& row = snapshot.Rows[r];
        const QString cells[] = {row.Name, row.CardNum, row.TempSex(), row.TempRegTime(), row.TempCollectType()};
        for (int c = 0; c < 5; ++c) {
            auto* item = DBGrid_Info->item(r, c);
            if (!item)
                DBGrid_Info->setItem(r, c, item = new QTableWidgetItem);
            item->setText(cells[c]);
        }
    }
    if (current >= 0 && current < DBGrid_Info->rowCount())
        DBGrid_Info->selectRow(current);
    if (snapshot.NewestChanged)
        ShowNewest(snapshot);
    emit Shown(snapshot);
}

void TFrm_QueryMain::ShowNewest(const TLiveSnapshot& snapshot)
{
    // Without a row the card keeps what it showed.
    if (snapshot.Rows.isEmpty())
        return;
    const TLiveRow& row = snapshot.Rows.first();
    // One line per newest registration shown: the trace of what the monitor put on screen.
    TFileOper::WriteLog(QStringLiteral("显示最新登记人员,编号:") + row.PersonId);
    m_card->Lb_IDCard->setText(row.CardNum);
    m_card->Lb_Name->setText(row.Name);
    m_card->Lb_Sex->setText(row.TempSex());
    const QString birth = row.BirthDay.trimmed();
    // The year, month and day come from positions 0–3, 4–5 and 6–7; any other length leaves the
    // previous values on the card.
    if (birth.size() == 8) {
        m_card->Lb_Year->setText(birth.left(4));
        m_card->Lb_Month->setText(birth.mid(4, 2));
        m_card->Lb_Day->setText(birth.mid(6, 2));
    }
    // An empty nation code leaves the previous nation text in place.
    if (!row.Nation.isEmpty())
        m_card->Lb_Nation->setText(snapshot.NationName);
    m_card->Lb_Address->setText(row.Address);
    showPhoto(m_card->Img_LPhoto, snapshot.CardPhoto);
    showPhoto(Img_Head, snapshot.ScenePhoto);
}

void TFrm_QueryMain::WndProc(TMessage& message)
{
    // Every other message is ignored; the bring-to-front message restores, raises and activates
    // the window.
    if (message.Msg != WindowMessage::BringToFront)
        return;
    showNormal();
    raise();
    activateWindow();
}

void TFrm_QueryMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moves before the first show are ignored; later ones, the program's included, restart the
    // debounce timer, whose handler sorts them out.
    if (m_shown)
        m_placeTimer->start();
}

bool TFrm_QueryMain::eventFilter(QObject* watched, QEvent* event)
{
    // Only wheel handling on the grid's viewport can consume an event; everything else takes the
    // normal path.
    if (watched == DBGrid_Info->viewport() && TGridOper::MoveRowByWheel(DBGrid_Info, event))
        return true;
    return QWidget::eventFilter(watched, event);
}
