#pragma once

#include "ConfigDataModule.h"
#include "TestHome.h"

#include <QFile>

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
} // namespace GateRoad
