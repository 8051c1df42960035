#pragma once

#include <QString>

// A trigger that makes the database refuse one kind of write on a table while the object lives,
// so that a test sees a statement fail after others of the same unit of work succeeded.
class RefusingTrigger
{
public:
    // event: "INSERT" or "DELETE"; condition: SQL on NEW (insert) or OLD (delete) rows.
    RefusingTrigger(const QString& table, const QString& event, const QString& condition, const QString& message);
    ~RefusingTrigger();
    RefusingTrigger(const RefusingTrigger&) = delete;
    RefusingTrigger& operator=(const RefusingTrigger&) = delete;

    bool isReady() const { return m_ready; }

private:
    QString m_table;
    bool m_postgres = false;
    bool m_ready = false;
};
