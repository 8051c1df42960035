#pragma once

#include <QString>
#include <QThread>
#include <QVariantList>

// What one clean-up run needs, taken on the creating thread so the worker reads no shared field.
struct TClearDataSettings
{
    QString Mode;        // S0017: "2" by number, anything else by age
    int DaysKept = 0;    // S0018: days kept by age; outside 1..30 it is 5
    int RowsKept = 0;    // S0019: rows kept per person kind by number
    QString TerminalNum; // this workstation's rows only

    // From DM_Config's items and DM_Main's installation values.
    static TClearDataSettings FromConfig();
};

// Deletes this terminal's old history registrations (T_Old_LPerson, T_Old_FPerson) with their
// photos, by age or by number, on the clean-up connection that the thread opens for itself.
// One run per object; it deletes itself when the run has ended. The creator connects
// QThread::finished (to re-arm its timer) before calling start().
class TClearDataThread : public QThread
{
    Q_OBJECT

public:
    explicit TClearDataThread(const TClearDataSettings& settings = TClearDataSettings::FromConfig(),
                              QObject* parent = nullptr);
    ~TClearDataThread() override;

    // The age boundary for `days` (normalised) before `today`: "yyyyMMdd" + "2359".
    static QString AgeBoundary(const QDate& today, int days);

    // The steps of a run; they use the thread's own connection and so run inside run() only.
    void ClearDataBaseDay();
    void ClearDataByNum(const QString& kind);
    // The keep-th newest person identifier of this terminal; empty with fewer rows.
    QString GetClearPersonID(int keep, const QString& table);
    bool ExecuteInfo(const QString& statement, const QVariantList& values);
    // Rows of the statement, counted by the database; 0 on failure (ok false).
    int GetRecordCount(const QString& statement, const QVariantList& values, bool* ok = nullptr);

protected:
    void run() override;

private:
    // Photos and their rows of one person kind: deleted together or not at all.
    bool deleteWithPhotos(const QString& photoSql, const QString& rowSql, const QVariantList& photoValues,
                          const QVariantList& rowValues, int* rowsDeleted);
    bool stopping() const;

    TClearDataSettings m_settings;
};
