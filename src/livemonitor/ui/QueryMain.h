#pragma once

#include "LiveChoice.h"
#include "LiveQuery.h"
#include "WindowMessage.h"

#include <QThread>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QStatusBar;
class QTableWidget;
class QTimer;
class TDM;
struct TCardPicture;

// LiveMonitor's window: the counts and the ten newest registrations of the chosen terminals,
// the newest on the card picture with both photos. The query runs on TLiveQueryWorker's
// thread; the window only shows what each tick found.
class TFrm_QueryMain : public QWidget, public TMessageTarget
{
    Q_OBJECT

public:
    static inline const QString Caption = QStringLiteral("Kestrel-实时查询终端");

    // intervalMs: the refresh period (one second; tests may go faster).
    explicit TFrm_QueryMain(TDM& dm, int intervalMs = 1000, QWidget* parent = nullptr);
    ~TFrm_QueryMain() override;

    void WndProc(TMessage& message) override;
    // The choice the boxes and the list make now.
    TLiveChoice CurrentChoice() const;
    // Where a window of frame size opens: the saved place (none: 0, 0) kept on the screen that
    // holds it, else left 20 and 20 above the bottom of the first screen's work area. areas: the
    // screens' work areas, the first screen's first.
    static QPoint OpeningPlace(const QList<QRect>& areas, const QPoint& saved, const QSize& frame);

    QLabel* Lb_CountPerson = nullptr;
    QLabel* Lb_DayCountPerson = nullptr;
    QLabel* Lb_ServerTel = nullptr;
    QLabel* Lb_State = nullptr;
    QCheckBox* Chb_TopShow = nullptr;
    QListWidget* Cb_ZJList = nullptr;
    QCheckBox* Chb_Rdz = nullptr;
    QCheckBox* Chb_IsManual = nullptr;
    QLabel* Img_Head = nullptr;
    QTableWidget* DBGrid_Info = nullptr;

signals:
    // After the window showed a tick's result (tests wait for it).
    void Shown(const TLiveSnapshot& snapshot);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void FormShow();
    // Opens the window where OpeningPlace says for the frame as it is now; after it is shown
    // (when the window manager has put its frame round it) again for the frame's real size,
    // as long as the user has not moved it.
    void Place();
    QList<QRect> WorkAreas() const;
    void LoadTerminalList();
    void SaveTerminalList();
    void Chb_TopShowClick();
    void OnConnected(bool ok, const QString& error);
    void ShowSnapshot(const TLiveSnapshot& snapshot);
    void ShowNewest(const TLiveSnapshot& snapshot);

    TDM& m_dm;
    std::unique_ptr<TCardPicture> m_card;
    QThread m_thread;
    TLiveQueryWorker* m_worker = nullptr;
    QTimer* m_placeTimer = nullptr;
    bool m_shown = false;
    bool m_loading = false;
    // Where the program put the window; only a place the user chose is saved.
    QPoint m_placedAt;
    bool m_userMoved = false;
};
