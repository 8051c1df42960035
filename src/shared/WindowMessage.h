#pragma once

#include <QtGlobal>

class QObject;

// Every message number of the system. The numbers are the ones the three programs and
// outside programs have always exchanged; names say what each one means.
enum class WindowMessage : int
{
    // Initialisation thread → splash.
    InitDone = 2134,
    InitError = 2135,
    InstallInfoFailed = 3025,
    FetchingServiceConfig = 3044,
    ServiceConfigFetched = 3054,
    DbConnectFailed = 3055,
    ConnectingDb = 3056,
    CheckingDbVersion = 3064,
    DbUpgradeFailed = 3065,

    // Outside programs → GateStation's main window.
    OutsideSignal = 4024,       // WParam OutsideSignalKey, LParam the value
    ControlListsChanged = 4027, // relayed to the collection screen as RefreshListStatus

    // Alarm watcher → main window.
    ControlListAlarm = 4025, // WParam 1 fugitive, 2 surveillance, other local control list
    HighRiskAlarm = 4028,    // WParam 1 nation, 11 region and nation

    // Card reading thread → collection screen.
    CardRead = 5135,
    ReaderPortFailed = 5136,
    CardReadError = 5137,
    CardInfoFailed = 5138, // no sender in the system
    PlaceCard = 5139,
    ReadingCard = 5141,

    // Main window → collection screen.
    RefreshNotUploaded = 6135, // no sender in the system
    StartReading = 6141,
    RefreshListStatus = 6144,
    RefreshHighRiskCount = 6145,

    // Remote key-person check → collection screen: a check did not complete (WParam the
    // number of registrations waiting for the service).
    RemoteCheckIncomplete = 6150,

    // Between GateStation and ManualDesk.
    ManualDeskRegister = 7024,       // WParam ManualDeskRegisterKey, LParam ManualDesk's process id
    SignalValueToManualDesk = 10025, // WParam SignalValueKey, LParam LastSignalValue

    // A second instance → the running one.
    BringToFront = 7026,
};

// The WParam that makes a message what it claims to be; any other is not that message.
inline constexpr qint64 OutsideSignalKey = 4026;
inline constexpr qint64 ManualDeskRegisterKey = 7025;
inline constexpr qint64 SignalValueKey = 10026;

// One message as a window procedure sees it.
struct TMessage
{
    WindowMessage Msg;
    qint64 WParam = 0;
    qint64 LParam = 0;
    qint64 Result = 0;
};

// A window (or other receiver) of the system's messages. Implemented by QObject subclasses:
// the receivers are reached through QObject pointers such as DM_Main->MainWindowHandle.
class TMessageTarget
{
public:
    virtual ~TMessageTarget();
    // Runs on the receiver's thread. Messages it does not know it leaves alone.
    virtual void WndProc(TMessage& message) = 0;
};

// Synchronous send: on the receiver's thread a direct call, from another thread a queued
// call that the sender waits for, so the handler always runs on the receiver's thread.
// The receiver's thread must not itself be waiting for the sender (for example in
// QThread::wait), or both wait for ever. A null receiver, or one that is not a
// TMessageTarget, gets nothing and the result is 0.
qint64 SendMessage(QObject* receiver, WindowMessage message, qint64 wParam = 0, qint64 lParam = 0);
// Asynchronous send: the handler runs later on the receiver's thread and the sender does
// not wait (a receiver gone by then gets nothing). For workers that the receiver's thread
// may itself be waiting for.
void PostMessage(QObject* receiver, WindowMessage message, qint64 wParam = 0, qint64 lParam = 0);
