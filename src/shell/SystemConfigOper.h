#pragma once

#include <QString>

// The station settings of the configuration screen that live in configuration items: the two
// alarm sounds (C0004, C0005) and the fixed door-open switch (C0008). Each save also updates
// DM_Config's value; each returns an empty text on success, else the text to show.
class TSystemConfigOper
{
public:
    static QString SoundFolder(); // AppDir + "AlarmSound/"

    // Copies each chosen file into AlarmSound/ when it lies elsewhere and stores its name.
    // A file never replaces the other alarm's sound: a name the other alarm uses for another
    // file gets a free "_2", "_3" … name instead.
    static QString SaveSounds(const QString& fugitivePath, const QString& otherPath);
    static QString SetFixedOpenTime(bool on);

    // The name the chosen file takes in AlarmSound/, keeping clear of protectedName.
    static QString TargetName(const QString& chosenPath, const QString& protectedName);
};
