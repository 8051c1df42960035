#pragma once

#include "MainScreens.h"

class TFrm_Main;
class TOnlineCheckThread;

// What GateStation assembles around its main window, in one place so that the tests that
// drive the road of a card use exactly the program's wiring.
namespace GateStationWiring {
// The screens of the other subsystems: the collection screen, the system configuration and
// about dialogs, both alarm pop-ups, the alarm watcher and how to wake it at exit, how to stop
// the card reading.
TMainScreens Screens();
// Every domestic registration of the process is compared with the control lists.
void InstallComparison();
// Undoes InstallComparison (at exit, after the workers stopped).
void RemoveComparison();
// The remote key-person check's thread that InstallComparison started; null without it.
TOnlineCheckThread* OnlineCheck();

// Refuses to start, with a box and a log line naming the file, while Config/Install.ini or the
// SQLite file can be read by other users of the machine.
bool FilesArePrivate();
// GateStation's start around its main window, in order: the message server (a second start
// and the list feed reach the program while it still starts), the start-up (splash,
// configuration), the comparison. False when the start-up ended the program (it said why).
// The login follows when the window is shown.
bool Start(TFrm_Main& window);
// The end, in order: card reading, the registrations still being saved and compared, the
// alarm watcher and the clean-up (TFrm_Main::StopWorkers), then the comparison.
void Stop(TFrm_Main& window);
} // namespace GateStationWiring
