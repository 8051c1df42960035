#pragma once

#include <QString>
#include <QTextStream>

// What kestrel-admin reads from the terminal: secrets without echo (never from the command
// line, where every user of the machine could read them) and confirmations.
namespace TerminalInput {
// Whether standard input is a terminal that a person types on.
bool IsInteractive();
// One line typed with the terminal's echo off.
QString ReadHiddenLine(const QString& label, QTextStream& err);
// The value of the environment variable when it is set, else one hidden line typed on the
// terminal; false when there is neither.
bool Secret(const char* variable, const QString& label, QString& value, QTextStream& err);
// Asks on the terminal; true only for the typed answer "yes".
bool Confirm(const QString& question, QTextStream& err);
} // namespace TerminalInput
