#pragma once

#include "Clock.h"

// The tests' one fake clock: always answers `at` until set() moves it. Install it with
// Clock::setInstance (which takes it over) or for a scope with FixedClockScope.
class FixedClock : public Clock
{
public:
    explicit FixedClock(const QDateTime& at) : m_at(at) {}
    QDateTime currentDateTime() const override { return m_at; }
    void set(const QDateTime& at) { m_at = at; }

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
