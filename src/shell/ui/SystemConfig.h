#pragma once

#include "GateWayInfo.h"

#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;

// "系统配置": the gates' door-open time slots (T_GATEWAY_CONFIG, the gate list of
// Config/ZJList.txt, the fixed open-time switch C0008) and the two alarm sounds (C0004, C0005).
class TFrm_SystemConfig : public QDialog
{
    Q_OBJECT

public:
    // Asks for a sound file (title, filter); empty when none was chosen.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

    explicit TFrm_SystemConfig(QWidget* parent = nullptr);
    ~TFrm_SystemConfig() override;

    // Tests choose files without a dialog.
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QWidget* buildGateTab();
    QWidget* buildSoundTab();
    void ShowSoundFiles();
    void LoadZJList();
    void LoadConfigList();
    void Btn_SaveZJClick();
    void Btn_DeleteConfigClick();
    void Cb_IsStartClick();
    void ChooseSound(QLineEdit* field, QToolButton* play);
    void PlayClick(QToolButton* button, QLineEdit* field);
    void Timer_PlayTimer();
    void StopPlaying();
    void EnablePlayButtons();
    void Btn_SaveClick();

    FileChooser m_chooseFile;
    QList<TGateWayInfo> m_configs;
    QToolButton* m_playing = nullptr;

    QTabWidget* Pc_Config;
    QComboBox* Cb_ZJList;
    QLineEdit* MEd_StartTime;
    QLineEdit* MEd_EndTime;
    QLineEdit* Ed_OpenTime;
    QPushButton* Btn_SaveZJ;
    QTreeWidget* Lv_ConfigList;
    QPushButton* Btn_DeleteConfig;
    QCheckBox* Cb_IsStart;
    QPushButton* BitBtn2;
    QLineEdit* Ed_ZtrySound;
    QLineEdit* Ed_OtherSound;
    QToolButton* Sbt_PlayZtrySound;
    QToolButton* Sbt_PlayOtherSound;
    QPushButton* Btn_ViewZtrySound;
    QPushButton* Btn_ViewOtherSound;
    QPushButton* Btn_Save;
    QPushButton* Btn_Cancel;
    QTimer* Timer_Play;
};
