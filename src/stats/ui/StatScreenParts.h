#pragma once

#include <QDate>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QString>
#include <QtConcurrent>

#include "DbSession.h"

class QDateEdit;
class QHBoxLayout;
class QWidget;

// Pieces the statistics and log screens share.
namespace StatScreenParts {
// A date (or date-and-time) field with a calendar picker beside it; picking a day writes it
// with suffix (" 00:00", " 23:59" or nothing).
QHBoxLayout* DateField(QWidget* parent, QLineEdit* field, const char* pickerName, const QString& suffix);

// Runs work on a pool thread with a connection of its own and hands its result to done on
// the watcher's thread, so the screen never waits for the database.
template <typename Result, typename Work, typename Done>
void RunInBackground(QObject* owner, const QString& connection, Work work, Done done)
{
    auto* watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, owner, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([connection, work] {
        DbThreadConnection db(connection);
        return work(db);
    }));
}
} // namespace StatScreenParts
