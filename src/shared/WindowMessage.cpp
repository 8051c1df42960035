/*
 * Delivers a TMessage to a receiver that implements TMessageTarget, on the receiver's own thread.
 * SendMessage returns the handler's Result read from a TMessage the two threads share. PostMessage
 * hands the handler its own copy, and that copy's Result is dropped.
 */
#include "WindowMessage.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

TMessageTarget::~TMessageTarget() = default;

qint64 SendMessage(QObject* receiver, WindowMessage message, qint64 wParam, qint64 lParam)
{
    // dynamic_cast of a null pointer is null, so a null receiver also ends here.
    auto* target = dynamic_cast<TMessageTarget*>(receiver);
    if (!target)
        return 0;
    TMessage m{message, wParam, lParam, 0};
    if (receiver->thread() == QThread::currentThread()) {
        target->WndProc(m);
        return m.Result;
    }
    QMetaObject::invokeMethod(
        receiver, [target, &m] { target->WndProc(m); }, Qt::BlockingQueuedConnection);
    return m.Result;
}

void PostMessage(QObject* receiver, WindowMessage message, qint64 wParam, qint64 lParam)
{
    auto* target = dynamic_cast<TMessageTarget*>(receiver);
    if (!target)
        return;
    QMetaObject::invokeMethod(
        receiver,
        [target, message, wParam, lParam] {
            // A fresh message on the receiver's thread; whatever the handler sets in Result is
            // lost.
            TMessage m{message, wParam, lParam, 0};
            target->WndProc(m);
        },
        Qt::QueuedConnection);
}
