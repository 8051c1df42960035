#pragma once

#include "ConfigDataModule.h"
#include "GateStationWiring.h"
#include "Main.h"
#include "MainDataModule.h"
#include "TestHome.h"

#include <QFile>

#include <memory>

// What the card-to-pop-up road tests set up alike: the home's alarm sounds and the
// station's settings for the stand-in reader with an operator at the gate.
namespace GateRoad {
inline bool installAlarmSounds(const TestHome& home)
{
    for (const char* name : {"ZTAlarm.wav", "Alarm.wav"}) {
        QFile sound(TestHome::sourceDir() + QStringLiteral("/resources/sounds/") + QLatin1String(name));
        if (!sound.open(QIODevice::ReadOnly))
            return false;
        home.write(QStringLiteral("AlarmSound/") + QLatin1String(name), sound.readAll());
    }
    return true;
}

// The stand-in reader's port, a quick reading pause, a watcher that only the test wakes.
inline void useStandInReader()
{
    DM_Config->ReaderPort = 1001;
    DM_Config->ReaderBaud = 115200;
    DM_Config->S0024 = 100;
    DM_Config->S0030 = 3600000;
    DM_Config->CurrentUser.UserName = QStringLiteral("演示操作员");
}

// GateStation's own wiring and start (a line lost there fails the road here), without the
// start-up pauses; the window is not shown, so nobody logs in. The start-up read the
// configuration again: the stand-in reader's settings go back in.
inline bool startStation(TMainScreens& screens, std::unique_ptr<TFrm_Main>& window)
{
    screens = GateStationWiring::Screens();
    window = std::make_unique<TFrm_Main>(screens);
    window->setInitStartDelay(0);
    window->setAlarmSoundPause(0);
    if (!GateStationWiring::Start(*window))
        return false;
    useStandInReader();
    DM_Main->MainWindowHandle = window.get();
    return true;
}
} // namespace GateRoad
