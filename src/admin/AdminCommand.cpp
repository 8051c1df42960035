/*
 * Every registered admin command lives in one function-local static list, so registrations made by
 * static objects in other files always find it constructed. Lookup is a linear scan by exact name,
 * and the listing returns a name-sorted copy.
 */
#include "AdminCommand.h"

#include <algorithm>

namespace {
QList<AdminCommand>& registry()
{
    static QList<AdminCommand> commands;
    return commands;
}
} // namespace

void AdminCommands::add(AdminCommand command)
{
    registry().append(std::move(command));
}

const AdminCommand* AdminCommands::find(const QString& name)
{
    const auto& commands = registry();
    auto it = std::find_if(commands.cbegin(), commands.cend(), [&](const AdminCommand& c) { return c.name == name; });
    return it == commands.cend() ? nullptr : &*it;
}

QList<AdminCommand> AdminCommands::all()
{
    auto commands = registry();
    std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return commands;
}
