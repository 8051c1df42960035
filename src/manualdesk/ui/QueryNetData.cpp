/*
 * A modal, frameless waiting dialog that owns one TQueryCKInterface and queries the population
 * service for m_cardNum. The query is started once, from the first showEvent, after a zero-delay
 * timer. The query's Finished signal closes the dialog with Accepted or Rejected, so exec()
 * returns only after an answer, a cancel or a time-out. The cancel button and Escape both go
 * through reject, which cancels a running query instead of closing at once.
 */
#include "QueryNetData.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TFrm_QueryNetData::TFrm_QueryNetData(const TPopulationSettings& settings, const QString& cardNum,
                                     QueryCKInterface::TQueryCKInterface::RegionLookup regionName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_query(settings, std::move(regionName)),
      m_cardNum(cardNum)
{
    setObjectName(QStringLiteral("TFrm_QueryNetData"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette aqua = palette();
    // The cyan window colour only shows because autoFillBackground was turned on above.
    aqua.setColor(QPalette::Window, QColor(0, 255, 255));
    setPalette(aqua);

    Lb_Info = new QLabel(QStringLiteral("正在查询人员信息,请稍候..."), this);
    Lb_Info->setObjectName(QStringLiteral("Lb_Info"));
    Lb_Info->setAlignment(Qt::AlignCenter);
    QFont font = Lb_Info->font();
    font.setPointSize(14);
    font.setBold(true);
    Lb_Info->setFont(font);
    Lb_Info->setStyleSheet(QStringLiteral("color: red;"));
    Btn_Cancel = new QPushButton(QStringLiteral("取 消"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Lb_Info);
    layout->addLayout(buttons);
    setFixedWidth(362);

    connect(Btn_Cancel, &QPushButton::clicked, this, &TFrm_QueryNetData::reject);
    connect(&m_query, &QueryCKInterface::TQueryCKInterface::Finished, this,
            [this](bool ok) { done(ok ? Accepted : Rejected); });
}

TFrm_QueryNetData::~TFrm_QueryNetData() = default;

void TFrm_QueryNetData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (auto* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    if (m_started)
        return;
    m_started = true;
    // After the form has been painted once.
    QTimer::singleShot(0, this, [this] { m_query.Func_QueryPersonInfo(m_cardNum); });
}

void TFrm_QueryNetData::reject()
{
    // Escape and the cancel button end the query; its Finished closes the form.
    if (m_query.IsRunning()) {
        // Returning here leaves the dialog open. Finished then closes it through done, so it
        // closes exactly once.
        m_query.Cancel();
        return;
    }
    QDialog::reject();
}
