/*
 * Reads from the terminal for kestrel-admin: lines typed with echo off, secrets taken from the
 * environment before the terminal, and yes/no confirmations. All reading goes through readLine on
 * standard input. ReadHiddenLine wraps that read in an EchoOff object, so the echo comes back as
 * soon as the line has been read, even when input ends early.
 */
#include "TerminalInput.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
// Turns the terminal's echo off while it lives.
class EchoOff
{
public:
    EchoOff()
    {
        // When standard input is not a terminal, tcgetattr fails and nothing is changed, so the
        // destructor restores nothing either.
        m_active = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_active)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH drops input that was typed but not yet read, so keys pressed before the prompt
        // do not end up in the hidden line.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

QString readLine()
{
    std::string line;
    // Reads up to the newline, which is dropped, or to end of input; an empty result means either
    // an empty line or no input at all.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line.push_back(char(c));
    return QString::fromLocal8Bit(line.c_str());
}
} // namespace

bool TerminalInput::IsInteractive()
{
    return isatty(STDIN_FILENO);
}

QString TerminalInput::ReadHiddenLine(const QString& label, QTextStream& err)
{
    err << label << Qt::flush;
    QString line;
    {
        EchoOff quiet;
        line = readLine();
    }
    err << "\n" << Qt::flush;
    return line;
}

bool TerminalInput::Secret(const char* variable, const QString& label, QString& value, QTextStream& err)
{
    if (qEnvironmentVariableIsSet(variable)) {
        value = qEnvironmentVariable(variable);
        return true;
    }
    if (!IsInteractive())
        return false;
    value = ReadHiddenLine(label, err);
    return true;
}

bool TerminalInput::Confirm(const QString& question, QTextStream& err)
{
    if (!IsInteractive())
        return false;
    err << question << " (yes/no) " << Qt::flush;
    // Only "yes", with surrounding spaces trimmed, confirms. Without a terminal the answer is
    // always no, and nothing is asked.
    return readLine().trimmed() == QLatin1String("yes");
}
