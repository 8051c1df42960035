#pragma once

#include "FPersonInfo.h"
#include "PersonStoreContext.h"

#include <QImage>
#include <QString>

// Writes and reads foreign registrations (T_FPerson, T_PersonPhoto "F", V_FPerson).
class TFPersonOper
{
public:
    TFPersonOper();
    explicit TFPersonOper(const TPersonStoreContext& context);
    ~TFPersonOper();
    TFPersonOper(const TFPersonOper&) = delete;
    TFPersonOper& operator=(const TFPersonOper&) = delete;

    // Next "F" identifier after the context's LastFPersonId; the caller stores it.
    bool Func_GetNewGuestNum(QString& personId);
    // One foreign registration; no photo, no comparison.
    bool Func_AddPersonInfo(const TFPersonInfo& info);
    bool Func_GetPersonDetail(const QString& personId, TFPersonInfo& info);
    bool Func_GetPersonPhoto(const QString& personId, const QString& flag, QImage& image);
    QByteArray Func_GetPersonPhotoData(const QString& personId, const QString& flag);
    bool Func_GetPersonInfoByIDCard(const QString& cardType, const QString& cardNum, TFPersonInfo& info);

    const TPersonStoreContext& context() const { return m_context; }

private:
    TPersonStoreContext m_context;
};
