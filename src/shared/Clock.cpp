/*
 * Serves the process-wide time: Clock::now() asks the installed clock when one is set, else a
 * static system clock, and setInstance replaces the owned instance.
 */
#include "Clock.h"

#include <memory>

namespace {
class SystemClock : public Clock
{
public:
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }
};

std::unique_ptr<Clock>& instance()
{
    static std::unique_ptr<Clock> clock;
    return clock;
}
} // namespace

Clock::~Clock() = default;

QDateTime Clock::now()
{
    static SystemClock system;
    const auto& installed = instance();
    return installed ? installed->currentDateTime() : system.currentDateTime();
}

void Clock::setInstance(Clock* clock)
{
    instance().reset(clock);
}
