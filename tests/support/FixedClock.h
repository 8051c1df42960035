#pragma once

#include "Clock.h"

// Installs a clock that always answers `at`; the system clock returns when it goes.
class FixedClock : public Clock
{
public:
    explicit FixedClock(const QDateTime& at) : m_at(at) {}
    QDateTime currentDateTime() const override { return m_at; }

private:
    QDateTime m_at;
};

struct FixedClockScope
{
    explicit FixedClockScope(const QDateTime& at) { Clock::setInstance(new FixedClock(at)); }
    ~FixedClockScope() { Clock::setInstance(nullptr); }
    FixedClockScope(const FixedClockScope&) = delete;
    FixedClockScope& operator=(const FixedClockScope&) = delete;
};
