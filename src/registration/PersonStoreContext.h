#pragma once

#include <QString>

// What the registering program contributes to the person store. Each process keeps its last
// identifier per kind in its data module; the store reads it from here and never writes it.
struct TPersonStoreContext
{
    enum class Program
    {
        GateStation, // "L" identifiers, card and scene photos
        ManualDesk   // "M" and "F" identifiers, document number upper-cased, card photo only
    };

    Program program = Program::GateStation;
    // The process's main connection; empty: the calling thread's current one.
    QString ConnectionName;
    QString TerminalNum;
    QString LastLPersonId;                           // last "L" (GateStation) or "M" (ManualDesk) identifier
    QString LastFPersonId;                           // ManualDesk: last "F" identifier
    QString CompareSwitches = QStringLiteral("YYY"); // S0041

    QString DomesticKind() const { return program == Program::GateStation ? QStringLiteral("L") : QStringLiteral("M"); }

    // GateStation's values from DM_Main and DM_Config; defaults where a module is missing.
    static TPersonStoreContext GateStation();
};

// Person identifiers: terminal number (13) + "yyyyMMddHHmmss" (14) + kind letter + serial (2).
namespace PersonIds {
// The identifier a registration screen starts from: now, the kind letter and "01".
QString Start(const QString& terminalNum, const QString& kind);
// The one after lastId: serial + 1 within lastId's second, else "01" of now. False when the
// second already used all 99 serials (an identifier stays 30 characters).
bool Next(const QString& terminalNum, const QString& kind, const QString& lastId, QString& personId, QString& error);
} // namespace PersonIds
