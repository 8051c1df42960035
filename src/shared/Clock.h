#pragma once

#include <QDateTime>

// "Now" for the whole process. Tests install their own clock; production code
// only ever calls Clock::now().
class Clock
{
public:
    virtual ~Clock();
    static QDateTime now();
    // Takes ownership; nullptr restores the system clock.
    static void setInstance(Clock* clock);

    virtual QDateTime currentDateTime() const = 0;
};
