/*
 * A modal dialog with two tabs: the gates' open-time configurations and the two alarm sounds. The
 * gate tab checks typed values through TDoorConfigOper::CheckTyped, adds or deletes rows through
 * TDoorConfigOper and reloads the list after each change. The fixed-open-time checkbox writes
 * through TSystemConfigOper and mirrors DM_Config->C0008. The sound tab shows the files named in
 * DM_Config, lets the user pick others, previews them through the shared SoundPlayer and saves
 * them through TSystemConfigOper. At most one preview plays at a time: m_playing holds its button,
 * Timer_Play polls the player until it falls silent, and StopPlaying ends it on close and on
 * destruction.
 */
#include "SystemConfig.h"

#include "ConfigDataModule.h"
#include "DoorConfig.h"
#include "FileOper.h"
#include "SoundPlayer.h"
#include "SystemConfigOper.h"
#include "TrainPublic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QIcon playIcon(const QWidget* w)
{
    return w->style()->standardIcon(QStyle::SP_MediaPlay);
}

QIcon stopIcon(const QWidget* w)
{
    return w->style()->standardIcon(QStyle::SP_MediaStop);
}
} // namespace

TFrm_SystemConfig::TFrm_SystemConfig(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_SystemConfig"));
    setWindowTitle(QStringLiteral("系统配置"));
    // The file chooser is held as a callable; by default it opens the standard open-file dialog in
    // the default directory, which returns an empty string when cancelled.
    m_chooseFile = [](QWidget* owner, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, title, QString(), filter);
    };
    Pc_Config = new QTabWidget(this);
    Pc_Config->setObjectName(QStringLiteral("Pc_Config"));
    Pc_Config->addTab(buildGateTab(), QStringLiteral("闸机配置"));
    Pc_Config->addTab(buildSoundTab(), QStringLiteral("报警声音配置"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pc_Config);
    resize(560, 420);

    // Polls five times a second while a preview plays; it runs only from a successful PlayClick
    // until playback ends.
    Timer_Play = new QTimer(this);
    Timer_Play->setObjectName(QStringLiteral("Timer_Play"));
    Timer_Play->setInterval(200);
    connect(Timer_Play, &QTimer::timeout, this, &TFrm_SystemConfig::Timer_PlayTimer);

    // These must run after the tabs are built, since they fill the tabs' widgets.
    ShowSoundFiles();
    LoadZJList();
    LoadConfigList();
}

TFrm_SystemConfig::~TFrm_SystemConfig()
{
    // Stops a preview that is still running when the dialog is destroyed without passing through
    // reject.
    StopPlaying();
}

QWidget* TFrm_SystemConfig::buildGateTab()
{
    // Created without a parent; addTab makes the tab widget its owner.
    auto* tab = new QWidget;
    Cb_ZJList = new QComboBox(tab);
    Cb_ZJList->setObjectName(QStringLiteral("Cb_ZJList"));
    MEd_StartTime = edit(tab, "MEd_StartTime");
    MEd_EndTime = edit(tab, "MEd_EndTime");
    for (QLineEdit* time : {MEd_StartTime, MEd_EndTime}) {
        // In the mask "90:00;_", the first hour digit is optional and the other three digits are
        // required, with blanks shown as underscores; the text is not checked as a real time here.
        time->setInputMask(QStringLiteral("90:00;_"));
        time->setText(QStringLiteral("00:00"));
    }
    Ed_OpenTime = edit(tab, "Ed_OpenTime");
    // Lets through only digits and dots, so "1.2.3" can still be typed; whether the text is a
    // number is left to CheckTyped.
    Ed_OpenTime->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), tab));
    Ed_OpenTime->setText(QStringLiteral("3"));
    Btn_SaveZJ = button(tab, "Btn_SaveZJ", QStringLiteral("保 存"));
    Lv_ConfigList = new QTreeWidget(tab);
    Lv_ConfigList->setObjectName(QStringLiteral("Lv_ConfigList"));
    Lv_ConfigList->setRootIsDecorated(false);
    Lv_ConfigList->setSelectionBehavior(QAbstractItemView::SelectRows);
    Lv_ConfigList->setHeaderLabels(
        {QStringLiteral("闸机编号"), QStringLiteral("时间段"), QStringLiteral("开门时长"), QStringLiteral("配置编号")});
    // The hidden fourth column keeps each row's ConfigId, which Btn_DeleteConfigClick passes to
    // the delete.
    Lv_ConfigList->setColumnHidden(3, true);
    Btn_DeleteConfig = button(tab, "Btn_DeleteConfig", QStringLiteral("删 除"));
    Cb_IsStart = new QCheckBox(QStringLiteral("开启配置(开门时长固定,不使用红外感应!)"), tab);
    Cb_IsStart->setObjectName(QStringLiteral("Cb_IsStart"));
    BitBtn2 = button(tab, "BitBtn2", QStringLiteral("关 闭"));

    auto* grid = new QGridLayout(tab);
    grid->addWidget(new QLabel(QStringLiteral("闸机"), tab), 0, 0);
    grid->addWidget(Cb_ZJList, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("时间段"), tab), 1, 0);
    grid->addWidget(MEd_StartTime, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("至"), tab), 1, 2);
    grid->addWidget(MEd_EndTime, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("开门时长"), tab), 2, 0);
    grid->addWidget(Ed_OpenTime, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("秒"), tab), 2, 2);
    grid->addWidget(Btn_SaveZJ, 2, 3);
    grid->addWidget(Lv_ConfigList, 3, 0, 1, 4);
    grid->addWidget(Btn_DeleteConfig, 4, 3);
    grid->addWidget(Cb_IsStart, 5, 0, 1, 3);
    grid->addWidget(BitBtn2, 5, 3);

    connect(Btn_SaveZJ, &QPushButton::clicked, this, &TFrm_SystemConfig::Btn_SaveZJClick);
    connect(Btn_DeleteConfig, &QPushButton::clicked, this, &TFrm_SystemConfig::Btn_DeleteConfigClick);
    connect(Cb_IsStart, &QCheckBox::clicked, this, &TFrm_SystemConfig::Cb_IsStartClick);
    // Closing goes through the overridden reject, so a playing preview stops.
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_SystemConfig::reject);
    return tab;
}

QWidget* TFrm_SystemConfig::buildSoundTab()
{
    auto* tab = new QWidget;
    Ed_ZtrySound = edit(tab, "Ed_ZtrySound");
    Ed_OtherSound = edit(tab, "Ed_OtherSound");
    Sbt_PlayZtrySound = new QToolButton(tab);
    Sbt_PlayZtrySound->setObjectName(QStringLiteral("Sbt_PlayZtrySound"));
    Sbt_PlayOtherSound = new QToolButton(tab);
    Sbt_PlayOtherSound->setObjectName(QStringLiteral("Sbt_PlayOtherSound"));
    Btn_ViewZtrySound = button(tab, "Btn_ViewZtrySound", QStringLiteral("浏览..."));
    Btn_ViewOtherSound = button(tab, "Btn_ViewOtherSound", QStringLiteral("浏览..."));
    Btn_Save = button(tab, "Btn_Save", QStringLiteral("保 存"));
    Btn_Cancel = button(tab, "Btn_Cancel", QStringLiteral("关 闭"));
    auto* grid = new QGridLayout(tab);
    int row = 0;
    // Both sound rows are built the same way: label, read-only path field, play button and browse
    // button in columns 0 to 3.
    for (auto [label, field, play, view] :
         {std::tuple{QStringLiteral("在逃预警声音"), Ed_ZtrySound, Sbt_PlayZtrySound, Btn_ViewZtrySound},
          std::tuple{QStringLiteral("其他预警声音"), Ed_OtherSound, Sbt_PlayOtherSound, Btn_ViewOtherSound}}) {
        field->setReadOnly(true);
        play->setIcon(playIcon(this));
        // Enabled later by ShowSoundFiles or ChooseSound once the field holds a file.
        play->setEnabled(false);
        grid->addWidget(new QLabel(label, tab), row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(play, row, 2);
        grid->addWidget(view, row, 3);
        // The lambdas capture the row's own field and play button, so both rows share ChooseSound
        // and PlayClick.
        connect(view, &QPushButton::clicked, this, [this, field, play] { ChooseSound(field, play); });
        connect(play, &QToolButton::clicked, this, [this, field, play] { PlayClick(play, field); });
        ++row;
    }
    // With two sound rows, the empty row 2 takes the extra height and pushes Save and Close to the
    // bottom, in row 3.
    grid->setRowStretch(row, 1);
    grid->addWidget(Btn_Save, row + 1, 2);
    grid->addWidget(Btn_Cancel, row + 1, 3);
    connect(Btn_Save, &QPushButton::clicked, this, &TFrm_SystemConfig::Btn_SaveClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &TFrm_SystemConfig::reject);
    return tab;
}

void TFrm_SystemConfig::showEvent(QShowEvent* event)
{
    // Read again at every showing, so the box follows the stored setting; without DM_Config the
    // box shows unchecked.
    Cb_IsStart->setChecked(DM_Config && DM_Config->C0008 == QLatin1String("Y"));
    Sbt_PlayZtrySound->setIcon(playIcon(this));
    Sbt_PlayOtherSound->setIcon(playIcon(this));
    QDialog::showEvent(event);
}

void TFrm_SystemConfig::reject()
{
    // Stops playback before the dialog hides, so no preview keeps playing after Close, either
    // tab's close button, or Escape.
    StopPlaying();
    QDialog::reject();
}

void TFrm_SystemConfig::ShowSoundFiles()
{
    // The stored values are file names, resolved against the sound folder by plain string
    // concatenation.
    const QString folder = TSystemConfigOper::SoundFolder();
    for (auto [field, play, name] :
         {std::tuple{Ed_ZtrySound, Sbt_PlayZtrySound, DM_Config ? DM_Config->C0004 : QString()},
          std::tuple{Ed_OtherSound, Sbt_PlayOtherSound, DM_Config ? DM_Config->C0005 : QString()}}) {
        // A row counts as present only with a non-empty name that is an existing regular file.
        // Otherwise its field is cleared and its play button disabled, so a name whose file has
        // been removed shows as empty.
        const bool present = !name.isEmpty() && QFileInfo(folder + name).isFile();
        field->setText(present ? folder + name : QString());
        play->setEnabled(present);
    }
}

void TFrm_SystemConfig::LoadZJList()
{
    Cb_ZJList->clear();
    Cb_ZJList->addItems(TDoorConfigOper::GateList());
    // No gate is selected afterwards, so the current text stays empty until the user picks one,
    // and saving without a pick passes an empty gate to CheckTyped.
    Cb_ZJList->setCurrentIndex(-1);
}

void TFrm_SystemConfig::LoadConfigList()
{
    QList<TGateWayInfo> rows;
    // On failure the error is shown, and both the list and m_configs keep their previous rows.
    if (!TDoorConfigOper().Func_GetConfigList(rows)) {
        TTrainPublic::ShowError(QStringLiteral("加载开门配置列表失败,详见日志"));
        return;
    }
    m_configs = rows;
    Lv_ConfigList->clear();
    for (const TGateWayInfo& row : std::as_const(m_configs)) {
        // The list takes ownership of each new row. The gate column shows the client id with a
        // gate suffix, and TDoorConfigOper formats the slot and the open time.
        new QTreeWidgetItem(Lv_ConfigList,
                            {row.ClientId + QStringLiteral("-闸机"), TDoorConfigOper::ListedSlot(row.PartTime),
                             TDoorConfigOper::ListedOpenTime(row.OpenTime), row.ConfigId});
    }
    // Delete is enabled only while the list has rows.
    Btn_DeleteConfig->setEnabled(!m_configs.isEmpty());
}

void TFrm_SystemConfig::Btn_SaveZJClick()
{
    TGateWayInfo info;
    // An empty string means the inputs were accepted and info has been filled from them; otherwise
    // the string holds the message to show.
    const QString wrong = TDoorConfigOper::CheckTyped(Cb_ZJList->currentText(), MEd_StartTime->text(),
                                                      MEd_EndTime->text(), Ed_OpenTime->text(), info);
    if (!wrong.isEmpty()) {
        TTrainPublic::ShowError(wrong);
        // The field to focus is chosen by the words in the message: a message naming the terminal
        // goes to the gate box, one naming the open duration to its field, one about how the end
        // time was filled to the end field, and any other to the start field.
        if (wrong.contains(QStringLiteral("终端")))
            Cb_ZJList->setFocus();
        else if (wrong.contains(QStringLiteral("开门时长")))
            Ed_OpenTime->setFocus();
        else if (wrong.contains(QStringLiteral("结束时间填写")))
            MEd_EndTime->setFocus();
        else
            MEd_StartTime->setFocus();
        return;
    }
    // A non-empty result is the reason the row was refused, shown as it is.
    const QString refused = TDoorConfigOper().Func_AddConfigInfo(info);
    if (!refused.isEmpty()) {
        TTrainPublic::ShowError(refused);
        MEd_StartTime->setFocus();
        return;
    }
    // The list is reloaded, so it shows the row as saved; only the gate choice is cleared, and the
    // times and open duration stay for the next entry.
    LoadConfigList();
    Cb_ZJList->setCurrentIndex(-1);
    TTrainPublic::ShowInfo(QStringLiteral("保存配置成功"));
}

void TFrm_SystemConfig::Btn_DeleteConfigClick()
{
    QTreeWidgetItem* item = Lv_ConfigList->currentItem();
    // The current item must also be selected; a current item that is not selected gets the same
    // warning.
    if (!item || !item->isSelected()) {
        TTrainPublic::ShowWarning(QStringLiteral("请选择要删除的配置项"));
        return;
    }
    // Nothing changes unless the user confirms.
    if (!TTrainPublic::ShowQuestion(QStringLiteral("确定要删除此配置项吗?")))
        return;
    // Deletes by the hidden ConfigId in column 3 and reloads on success; on failure the list is
    // left as it was.
    if (TDoorConfigOper().Func_DeleteConfigInfo(item->text(3)))
        LoadConfigList();
    else
        TTrainPublic::ShowError(QStringLiteral("删除配置项失败,详见日志"));
}

void TFrm_SystemConfig::Cb_IsStartClick()
{
    // The clicked signal fires after the user's toggle, so this is the new state; setChecked below
    // does not emit clicked, so reverting does not call this handler again.
    const bool on = Cb_IsStart->isChecked();
    const QString question = on ? QStringLiteral("开启后闸机开门时长固定,不再使用红外感应,确定开启吗?")
                                : QStringLiteral("关闭后闸机使用红外感应开门,确定关闭吗?");
    // Declining puts the box back to its previous state without writing anything.
    if (!TTrainPublic::ShowQuestion(question, true)) {
        Cb_IsStart->setChecked(!on);
        return;
    }
    // An empty result means the setting was written; any text is the failure, shown after the box
    // is turned back.
    const QString failed = TSystemConfigOper::SetFixedOpenTime(on);
    if (!failed.isEmpty()) {
        Cb_IsStart->setChecked(!on);
        TTrainPublic::ShowError(failed);
    }
}

void TFrm_SystemConfig::ChooseSound(QLineEdit* field, QToolButton* play)
{
    const QString path =
        m_chooseFile(this, QStringLiteral("请您选择一个音乐文件..."), QStringLiteral("wav声音文件 (*.wav)"));
    // An empty path is a cancelled choice and keeps the old file.
    if (path.isEmpty())
        return;
    field->setText(path);
    // While a preview plays, the play buttons stay as PlayClick left them; EnablePlayButtons
    // enables this one from its text once playback ends.
    if (!m_playing)
        play->setEnabled(true);
}

void TFrm_SystemConfig::PlayClick(QToolButton* button, QLineEdit* field)
{
    SoundPlayer* player = SoundPlayer::instance();
    // Clicking the button of the playing preview stops it, so each play button toggles between
    // play and stop.
    if (m_playing == button) {
        StopPlaying();
        return;
    }
    QFile file(field->text());
    // Nothing happens without a player or with a file that cannot be opened; otherwise the whole
    // file is read into memory and handed over as bytes.
    if (!player || !file.open(QIODevice::ReadOnly))
        return;
    // Only the chosen file: a file that cannot be played plays nothing.
    if (!player->playOnce(file.readAll()))
        return;
    // The dialog enters the playing state only after playback has started: a stop icon on this
    // button, the other play button disabled, and polling begun.
    m_playing = button;
    button->setIcon(stopIcon(this));
    (button == Sbt_PlayZtrySound ? Sbt_PlayOtherSound : Sbt_PlayZtrySound)->setEnabled(false);
    Timer_Play->start();
}

void TFrm_SystemConfig::StopPlaying()
{
    // Does nothing when no preview is playing, so reject followed by the destructor stops playback
    // only once.
    if (!m_playing)
        return;
    if (SoundPlayer* player = SoundPlayer::instance())
        player->stop();
    m_playing->setIcon(playIcon(this));
    m_playing = nullptr;
    Timer_Play->stop();
    // Each play button is enabled again exactly when its field holds a path.
    EnablePlayButtons();
}

void TFrm_SystemConfig::EnablePlayButtons()
{
    Sbt_PlayZtrySound->setEnabled(!Ed_ZtrySound->text().isEmpty());
    Sbt_PlayOtherSound->setEnabled(!Ed_OtherSound->text().isEmpty());
}

void TFrm_SystemConfig::Timer_PlayTimer()
{
    SoundPlayer* player = SoundPlayer::instance();
    // While the player is still playing, keep waiting. Once it is silent, or when there is no
    // player, the dialog returns to the idle state as StopPlaying would, without calling stop on
    // the player.
    if (player && player->isPlaying())
        return;
    if (m_playing)
        m_playing->setIcon(playIcon(this));
    m_playing = nullptr;
    Timer_Play->stop();
    EnablePlayButtons();
}

void TFrm_SystemConfig::Btn_SaveClick()
{
    // The fields hold full paths; an empty result means the sounds were stored.
    const QString failed = TSystemConfigOper::SaveSounds(Ed_ZtrySound->text(), Ed_OtherSound->text());
    if (!failed.isEmpty()) {
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"), failed);
        return;
    }
    // Refills the fields from DM_Config's names, so they show the saved files resolved in the
    // sound folder, and clears any field whose file is not there.
    ShowSoundFiles();
    TTrainPublic::ShowBox(PromptSink::Kind::Info, QStringLiteral("提示"), QStringLiteral("保存信息成功"));
}
