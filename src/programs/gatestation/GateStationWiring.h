#pragma once

#include "MainScreens.h"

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
} // namespace GateStationWiring
