#pragma once

#include <QtGlobal>

// The pictures compiled into this static library are registered by hand before first use.
inline void InitShellResources()
{
    Q_INIT_RESOURCE(shell_ui);
}
