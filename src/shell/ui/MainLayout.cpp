/*
 * Builds the main window's widgets and its fixed timers, and places its title-bar buttons.
 * buildLayout stacks three bands vertically. The first is the title panel with the logo, the title
 * picture and sixteen tool buttons that float over it at absolute positions. The second is the
 * client panel, where the notes, the collection panel and the lock cover share one grid cell. The
 * third is the bottom bar with the user, the upload text, four health marks and the maker line.
 * addButton records each button by name in m_buttons, which button() looks up; placeButtons moves
 * the buttons named in m_rightOffsets to a distance from the title panel's current right edge.
 */
#include "Main.h"

#include "ShellResources.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// One of the super administrator's notes: 28-pixel bold text, coloured red through the label's own
// palette and given an object name so it can be found by name.
QLabel* redNote(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setPixelSize(28);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    return label;
}
} // namespace

// The sixteen button names from the rightmost to the leftmost, the reverse of the order in which
// buildLayout adds them. The list is a function-local static, built once on the first call and
// shared by every later call.
const QStringList& TFrm_Main::ArrangeOrder()
{
    static const QStringList order = {
        QStringLiteral("Sbt_Exit"),       QStringLiteral("Sbt_About"),       QStringLiteral("Sbt_MidfiyPwd"),
        QStringLiteral("Sbt_Lock"),       QStringLiteral("Sbt_Login"),       QStringLiteral("Sbt_SoftWareRepair"),
        QStringLiteral("Sbt_StatPerson"), QStringLiteral("Sbt_QueryInfo"),   QStringLiteral("Sbt_AlarmQuery"),
        QStringLiteral("Sbt_OtherAlarm"), QStringLiteral("Sbt_BlankManage"), QStringLiteral("Sbt_UserInfo"),
        QStringLiteral("Sbt_Manual"),     QStringLiteral("Sbt_TimeQuery"),   QStringLiteral("Sbt_LogQuery"),
        QStringLiteral("Sbt_SysConjfig"),
    };
    return order;
}

void TFrm_Main::buildLayout()
{
    // The pictures below come from the library's compiled-in resources, so they must be registered
    // before the first QPixmap or QIcon reads them.
    InitShellResources();
    setObjectName(QStringLiteral("Frm_Main"));
    setWindowTitle(ApplicationTitle);
    QFont formFont = font();
    // The first family found on the system is used, so the Chinese captions still render where the
    // first font is missing.
    formFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                          QStringLiteral("Noto Sans CJK SC")});
    setFont(formFont);
    resize(1024, 768);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Pnl_Title = new QWidget(this);
    Pnl_Title->setObjectName(QStringLiteral("Pnl_Title"));
    // The panel's height is fixed at TitleHeight (63), the value addButton uses to centre the
    // 57-pixel buttons vertically.
    Pnl_Title->setFixedHeight(TitleHeight);
    auto* titleLayout = new QHBoxLayout(Pnl_Title);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    Img_Logo = new QLabel(Pnl_Title);
    Img_Logo->setObjectName(QStringLiteral("Img_Logo"));
    Img_Logo->setFixedWidth(LogoWidth);
    // The logo is stretched to the fixed 300-pixel width; the title picture takes the remaining
    // width through stretch factor 1, and its minimum width of 1 lets it shrink below its
    // picture's size.
    Img_Logo->setScaledContents(true);
    Img_Logo->setPixmap(QPixmap(QStringLiteral(":/main/MainLogo.png")));
    Img_Title = new QLabel(Pnl_Title);
    Img_Title->setObjectName(QStringLiteral("Img_Title"));
    Img_Title->setScaledContents(true);
    Img_Title->setMinimumWidth(1);
    Img_Title->setPixmap(QPixmap(QStringLiteral(":/main/Title.jpg")));
    titleLayout->addWidget(Img_Logo);
    titleLayout->addWidget(Img_Title, 1);
    // Sends the title panel's events to this window's eventFilter before the panel handles them.
    Pnl_Title->installEventFilter(this);
    layout->addWidget(Pnl_Title);

    // The buttons are children of the title panel but not part of its layout; they all start at x
    // 0 and are spread out only by placeButtons.
    addButton(QStringLiteral("Sbt_SysConjfig"), QStringLiteral("系统配置"));
    addButton(QStringLiteral("Sbt_LogQuery"), QStringLiteral("日志查询"));
    addButton(QStringLiteral("Sbt_TimeQuery"), QStringLiteral("实时查询"));
    addButton(QStringLiteral("Sbt_Manual"), QStringLiteral("手工录入"));
    addButton(QStringLiteral("Sbt_UserInfo"), QStringLiteral("用户管理"));
    addButton(QStringLiteral("Sbt_BlankManage"), QStringLiteral("临控管理"));
    addButton(QStringLiteral("Sbt_OtherAlarm"), QStringLiteral("高危人员"));
    addButton(QStringLiteral("Sbt_AlarmQuery"), QStringLiteral("预警查询"));
    addButton(QStringLiteral("Sbt_QueryInfo"), QStringLiteral("人员查询"));
    addButton(QStringLiteral("Sbt_StatPerson"), QStringLiteral("信息统计"));
    addButton(QStringLiteral("Sbt_SoftWareRepair"), QStringLiteral("一键报修"));
    addButton(QStringLiteral("Sbt_Login"), QStringLiteral("交 接 班"));
    addButton(QStringLiteral("Sbt_Lock"), QStringLiteral("锁屏离开"));
    addButton(QStringLiteral("Sbt_MidfiyPwd"), QStringLiteral("修改密码"));
    addButton(QStringLiteral("Sbt_About"), QStringLiteral("关于系统"));
    addButton(QStringLiteral("Sbt_Exit"), QStringLiteral("退出系统"));

    // The notes lie under the collection panel and show while it is hidden.
    Pnl_Client = new QWidget(this);
    Pnl_Client->setObjectName(QStringLiteral("Pnl_Client"));
    auto* clientLayout = new QGridLayout(Pnl_Client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    auto* notes = new QWidget(Pnl_Client);
    auto* notesLayout = new QVBoxLayout(notes);
    notesLayout->setContentsMargins(40, 40, 40, 40);
    notesLayout->setSpacing(24);
    Label1 = redNote(notes, "Label1", QStringLiteral("1、管理员不能登记人员信息！"));
    Label3 = redNote(notes, "Label3", QStringLiteral("2、请在【用户管理】中添加操作员信息！"));
    Label2 = redNote(notes, "Label2", QStringLiteral("3、使用操作员登录后可以登记人员信息!"));
    notesLayout->addWidget(Label1);
    notesLayout->addWidget(Label3);
    notesLayout->addWidget(Label2);
    notesLayout->addStretch(1);
    Pnl_Main = new QWidget(Pnl_Client);
    Pnl_Main->setObjectName(QStringLiteral("Pnl_Main"));
    Pnl_Main->setAutoFillBackground(true);
    auto* mainLayout = new QVBoxLayout(Pnl_Main);
    mainLayout->setContentsMargins(1, 0, 1, 0);
    Pnl_Cover = new QWidget(Pnl_Client);
    Pnl_Cover->setObjectName(QStringLiteral("Pnl_Cover"));
    Pnl_Cover->setAutoFillBackground(true);
    Pnl_Cover->hide();
    // All three widgets share cell (0,0), and each later one lies on top. Pnl_Main fills its
    // background and so hides the notes while it is shown; Pnl_Cover, hidden here, covers Pnl_Main
    // whenever it is shown.
    clientLayout->addWidget(notes, 0, 0);
    clientLayout->addWidget(Pnl_Main, 0, 0);
    clientLayout->addWidget(Pnl_Cover, 0, 0);
    layout->addWidget(Pnl_Client, 1);

    Pnl_Login = new QWidget(this);
    Pnl_Login->setObjectName(QStringLiteral("Pnl_Login"));
    Pnl_Login->setFixedHeight(32);
    auto* loginLayout = new QHBoxLayout(Pnl_Login);
    loginLayout->setContentsMargins(8, 0, 8, 0);
    Lb_Login = new QLabel(Pnl_Login);
    Lb_Login->setObjectName(QStringLiteral("Lb_Login"));
    Lb_Upload = new QLabel(Pnl_Login);
    Lb_Upload->setObjectName(QStringLiteral("Lb_Upload"));
    QPalette uploadPalette = Lb_Upload->palette();
    uploadPalette.setColor(QPalette::WindowText, Qt::blue);
    Lb_Upload->setPalette(uploadPalette);
    Lb_Maker = new QLabel(QStringLiteral("Kestrel 实名验证工作站"), Pnl_Login);
    Lb_Maker->setObjectName(QStringLiteral("Lb_Maker"));
    loginLayout->addWidget(Lb_Login);
    loginLayout->addSpacing(40);
    loginLayout->addWidget(Lb_Upload, 1);
    // Small coloured marks, one per part; the tooltip says what the colour means.
    for (const auto part : {TStationHealth::Part::Reader, TStationHealth::Part::Database,
                            TStationHealth::Part::RemoteCheck, TStationHealth::Part::Lists}) {
        // Each mark starts hidden and can be found by the object name that HealthMarkName gives
        // its part; ShowHealth decides when it appears.
        auto* mark = new QLabel(QStringLiteral("●"), Pnl_Login);
        mark->setObjectName(HealthMarkName(part));
        mark->hide();
        m_healthMarks.insert(part, mark);
        loginLayout->addWidget(mark);
    }
    loginLayout->addSpacing(16);
    loginLayout->addWidget(Lb_Maker);
    layout->addWidget(Pnl_Login);

    Timer_Clear = new QTimer(this);
    Timer_Clear->setObjectName(QStringLiteral("Timer_Clear"));
    // 7,200,000 ms is two hours; the timer is only configured here and is not started.
    Timer_Clear->setInterval(7200000);
    connect(Timer_Clear, &QTimer::timeout, this, &TFrm_Main::Timer_ClearTimer);

    TStationHealth& health = TStationHealth::Instance();
    connect(&health, &TStationHealth::changed, this, &TFrm_Main::ShowHealth);
    // Shows the board's current state for every part straight away, so the marks do not wait for
    // the first changed signal.
    for (auto it = m_healthMarks.cbegin(); it != m_healthMarks.cend(); ++it)
        ShowHealth(it.key());
    Timer_Health = new QTimer(this);
    Timer_Health->setObjectName(QStringLiteral("Timer_Health"));
    Timer_Health->setInterval(60000);
    // Every minute the board recomputes the lists' age; any change that results comes back through
    // the changed connection above.
    connect(Timer_Health, &QTimer::timeout, &health, &TStationHealth::RefreshListAge);
    Timer_Health->start();
}

QToolButton* TFrm_Main::addButton(const QString& name, const QString& caption)
{
    auto* b = new QToolButton(Pnl_Title);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(QIcon(QStringLiteral(":/main/Glyph/") + name + QStringLiteral(".png")));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFixedSize(ButtonSize);
    b->setCursor(Qt::PointingHandCursor);
    // With TitleHeight 63 and a button height of 57, the button sits at y = (63 - 57) / 2 = 3.
    b->move(0, (TitleHeight - ButtonSize.height()) / 2);
    // Raised above the logo and title labels that share the panel.
    b->raise();
    // The name is captured by value, so each button reports its own name to buttonClicked.
    connect(b, &QToolButton::clicked, this, [this, name] { buttonClicked(name); });
    m_buttons.insert(name, b);
    return b;
}

QToolButton* TFrm_Main::button(const QString& name) const
{
    // Returns null for a name that was never added.
    return m_buttons.value(name);
}

void TFrm_Main::placeButtons()
{
    // Each offset is measured from the panel's right edge to the button's left edge: with a width
    // of 1024 and an offset of 73, a button goes to x 951 and keeps its y. Names that have no
    // button are skipped.
    const int width = Pnl_Title->width();
    for (auto it = m_rightOffsets.cbegin(); it != m_rightOffsets.cend(); ++it) {
        if (QToolButton* b = button(it.key()))
            b->move(width - it.value(), b->y());
    }
}
