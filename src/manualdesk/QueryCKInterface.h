#pragma once

#include "LPersonInfo.h"
#include "ManualDataModule.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QNetworkAccessManager;

// What the population service answered about one identity number. The values go into the
// person's own fields; the texts the screen shows beside them are kept apart.
struct TCKQueryResult
{
    TLPersonInfo Person; // Name, Sex ("1", "2" or empty), Nation, BirthDay, Region, Address, CardPhoto
    QString NationName;  // the ethnic group's name as the service gave it
    QString RegionName;  // name of Region in T_REGION
    QString BirthText;   // csrq as received
    QString QueryMsg = QStringLiteral("查询全国常口库错误");
};

namespace QueryCKInterface {
// The population ("常口") service client: one HTTP POST of a form body, answered by a JSON
// object. Asynchronous, so the window that asks stays alive and can cancel; a silent
// service ends with the time-out. Scoped by its unit: the key-person client of the same
// name (QueryZdryInterface.h) is linked into the same program.
class TQueryCKInterface : public QObject
{
    Q_OBJECT

public:
    using RegionLookup = std::function<QString(const QString& regionCode)>;

    explicit TQueryCKInterface(const TPopulationSettings& settings, RegionLookup regionName = {},
                               QObject* parent = nullptr);
    ~TQueryCKInterface() override;

    // The form body: CardId, password, regionid, queryip, each value percent-encoded in the
    // local (GBK) code page, so that an "&" or "%" of the password cannot change the form.
    static QByteArray RequestBody(const QString& cardNum, const TPopulationSettings& settings);
    // Fills result from the answer; true only for an answer with IsSuccess true. A refusal's
    // Msg goes to QueryMsg; an unreadable answer keeps the default QueryMsg (logged).
    static bool Func_ParseQueryResult(const QByteArray& answer, TCKQueryResult& result,
                                      const RegionLookup& regionName = {});

    // Starts the query of one number; Finished follows once, also after Cancel().
    void Func_QueryPersonInfo(const QString& cardNum);
    void Cancel();
    bool IsRunning() const { return m_reply != nullptr; }

    bool QueryOk() const { return m_ok; }
    const TCKQueryResult& Result() const { return m_result; }

signals:
    void Finished(bool ok);

private:
    void onReplyFinished();
    void finish(bool ok);

    TPopulationSettings m_settings;
    RegionLookup m_regionName;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timeout;
    bool m_timedOut = false;
    bool m_cancelled = false;
    bool m_ok = false;
    TCKQueryResult m_result;
};
} // namespace QueryCKInterface
