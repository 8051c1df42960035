#pragma once

#include "DbSession.h"
#include "LPersonInfo.h"
#include "PersonStoreContext.h"

#include <QImage>
#include <QString>

#include <functional>

// Writes and reads domestic registrations (T_LPerson, T_PersonPhoto "L", V_LPerson).
// Created by its caller for one operation, on the user-interface thread.
class TLPersonOper
{
public:
    // The control-list comparison of a stored domestic registration. The comparison library
    // depends on this one, so the program plugs it in here instead of being linked in.
    using CompareHook = std::function<void(const TLPersonInfo&)>;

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
    // Row, photos (info.CardPhoto flag "0", info.ScenePhoto flag "1" in GateStation) and the
    // day's count in T_PersonStat (collection type info.CollectType) stand or fall together;
    // then, with a document number and S0041 not "NNN", the comparison.
    bool Func_AddPersionInfo(const TLPersonInfo& info);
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
    std::function<void()> m_afterRow;
    SqlCall::Failure m_failure = SqlCall::Failure::None;
    QString m_failureColumn;
};
