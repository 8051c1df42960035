#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

// One subcommand of kestrel-admin ("cipher", "init", "user" …). Each command
// file registers its commands with a static AdminCommandRegistration.
struct AdminCommand
{
    QString name;
    QString usage;
    // Arguments after the command name; returns the process exit code.
    std::function<int(const QStringList& args, QTextStream& out, QTextStream& err)> run;
};

class AdminCommands
{
public:
    static void add(AdminCommand command);
    static const AdminCommand* find(const QString& name);
    static QList<AdminCommand> all();
};

struct AdminCommandRegistration
{
    explicit AdminCommandRegistration(AdminCommand command) { AdminCommands::add(std::move(command)); }
};

// "lists import": the control-list spreadsheet import (ListsImportCommand.cpp).
int runListsImport(const QStringList& args, QTextStream& out, QTextStream& err);
// Tells a running GateStation of this home that the control lists changed; none running is no error.
void announceListsChanged(QTextStream& out);
