#pragma once

#include <QString>

// One door-open setting of a gate: a row of T_GATEWAY_CONFIG.
struct TGateWayInfo
{
    QString ConfigId;    // F_ID, given by the database
    QString ClientId;    // gate number
    QString PartTime;    // "HHmm-HHmm"
    QString OpenTime;    // milliseconds
    QString TerminalNum; // the workstation that saved it
};
