#pragma once

#include "DbSession.h"
#include "LPersonInfo.h"
#include "PersonStoreContext.h"

#include <QImage>
#include <QString>

#include <functional>

// How a stored registration is compared: at its save, or late, when it was kept in the outbox
// while the central database was away and has now been written there.
struct TCompareOccasion
{
    bool Late = false;
    // F_AlarmTime of its alarms ("yyyyMMddHHmmss"); empty: now.
    QString AlarmTime;
    // The row was already stored before this replay (one cut short between its commit and
    // the outbox's removal): compared only when no alarm of the person exists yet.
    bool MayBeCompared = false;
};

// Writes and reads domestic registrations (T_LPerson, T_PersonPhoto "L", V_LPerson).
// Created by its caller for one operation, on the user-interface thread.
class TLPersonOper
{
public:
    // The control-list comparison of a stored domestic registration. The comparison library
    // depends on this one, so the program plugs it in here instead of being linked in.
    using CompareHook = std::function<void(const TLPersonInfo&, const TCompareOccasion&)>;

    // GateStation: TPersonStoreContext::GateStation().
    TLPersonOper();
    explicit TLPersonOper(const TPersonStoreContext& context);
    ~TLPersonOper();
    TLPersonOper(const TLPersonOper&) = delete;
    TLPersonOper& operator=(const TLPersonOper&) = delete;

    // Program-wide comparison, installed once at start-up; every new object takes it.
    static void SetCompareHook(CompareHook hook);
    // This object's comparison only (an empty hook switches it off).
    void setCompareHook(CompareHook hook);

    // Next identifier of the program's domestic kind ("L" or "M") after the context's last
    // one. Does not store it: the caller does. Empty (and logged) on failure.
    bool Func_GetNewGuestNum(QString& personId);
    // The same for a context, without a connection (the identifier needs no database).
    static bool NewGuestNum(const TPersonStoreContext& context, QString& personId);
    // Row, photos (info.CardPhoto flag "0", info.ScenePhoto flag "1" in GateStation) and the
    // day's count in T_PersonStat (collection type info.CollectType) stand or fall together;
    // then, with a document number and S0041 not "NNN", the comparison.
    bool Func_AddPersionInfo(const TLPersonInfo& info);
    // The comparison that follows a stored registration (also a replayed one whose row was
    // already there); nothing without a document number or with S0041 "NNN".
    void Func_ComparePerson(const TLPersonInfo& info);
    // How Func_AddPersionInfo and Func_ComparePerson compare (default: at the save).
    void setCompareOccasion(const TCompareOccasion& occasion) { m_occasion = occasion; }
    // Whether T_LPerson holds the identifier; false (logged, failure set) when it cannot be read.
    bool Func_PersonStored(const QString& personId, bool& stored);
    // Test seam: runs right after the row is inserted, inside the transaction (a test ends
    // the process there to show that nothing half-written survives).
    void setAfterRowHook(std::function<void()> hook) { m_afterRow = std::move(hook); }
    // Why the last Func_AddPersionInfo failed (None after a success), and for a value too
    // long the column when known.
    SqlCall::Failure LastFailure() const { return m_failure; }
    QString LastFailureColumn() const { return m_failureColumn; }
    // What the collection screen says about a failed save: the designed text for a lost
    // connection (and causes it cannot name), otherwise the cause, with the field for a value
    // that is too long.
    static QString SaveFailureText(SqlCall::Failure failure, const QString& column);
    bool Func_GetPersonDetail(const QString& personId, TLPersonInfo& info);
    // The photo with the given F_FLAG; false without a row, a null photo or undecodable bytes,
    // and the image is left as it was.
    bool Func_GetPersonPhoto(const QString& personId, const QString& flag, QImage& image);
    // The stored JPEG bytes of the photo; empty when none.
    QByteArray Func_GetPersonPhotoData(const QString& personId, const QString& flag);
    // ManualDesk: the latest earlier registration of the same document.
    bool Func_GetPersonInfoByIDCard(const QString& cardType, const QString& cardNum, TLPersonInfo& info);

    const TPersonStoreContext& context() const { return m_context; }

private:
    TPersonStoreContext m_context;
    CompareHook m_compare;
    TCompareOccasion m_occasion;
    std::function<void()> m_afterRow;
    SqlCall::Failure m_failure = SqlCall::Failure::None;
    QString m_failureColumn;
};
