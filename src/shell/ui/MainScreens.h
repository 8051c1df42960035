#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class QWidget;

// What the main window opens that comes from other subsystems, handed to it by the program.
// A button whose screen is not given stays hidden; a missing pop-up or watcher is logged
// when it is needed.
struct TMainScreens
{
    using DialogFactory = std::function<std::unique_ptr<QDialog>()>;
    using PopupFactory = std::function<QWidget*(const QString& alarmType)>;

    // The modal screens of the buttons, by button name: "Sbt_SysConjfig", "Sbt_LogQuery",
    // "Sbt_BlankManage", "Sbt_OtherAlarm", "Sbt_AlarmQuery", "Sbt_QueryInfo",
    // "Sbt_StatPerson", "Sbt_About". Each is created for one showing, without an owner.
    QHash<QString, DialogFactory> Dialogs;
    // The collection screen, created inside the given panel; it registers itself as
    // DM_Main->CollectWindowHandle.
    std::function<QWidget*(QWidget* parent)> CollectForm;
    // The alarm pop-ups for an alarm type, created without an owner and not yet shown.
    PopupFactory PopupAlarm;
    PopupFactory NationAlarm;
    // Starts the alarm watcher for the terminal number; it runs until DM_Main->StopFlag.
    std::function<QThread*(const QString& terminalNum)> AlarmWatcher;
    // Cuts the watcher's pause short at exit, so that it sees StopFlag at once.
    std::function<void(QThread* watcher)> WakeAlarmWatcher;
    // Stops card reading and waits until the reading thread has ended and closed its port.
    std::function<void()> StopReading;
    // Waits until the registrations already read are saved and compared (before the
    // comparison is removed at exit).
    std::function<void()> StopSaving;
};
