#pragma once

#include "QueryCKInterface.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The small waiting form of one population query: "正在查询人员信息,请稍候..." while the
// query runs without holding up the event loop, a cancel button, closed by the answer, the
// cancel or the time-out. The caller reads QueryOk() and Result() after exec().
class TFrm_QueryNetData : public QDialog
{
    Q_OBJECT

public:
    TFrm_QueryNetData(const TPopulationSettings& settings, const QString& cardNum,
                      QueryCKInterface::TQueryCKInterface::RegionLookup regionName, QWidget* parent = nullptr);
    ~TFrm_QueryNetData() override;

    bool QueryOk() const { return m_query.QueryOk(); }
    const TCKQueryResult& Result() const { return m_query.Result(); }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QueryCKInterface::TQueryCKInterface m_query;
    QString m_cardNum;
    bool m_started = false;
    QLabel* Lb_Info;
    QPushButton* Btn_Cancel;
};
