#pragma once

#include "WindowMessage.h"

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QTimer;
class TInitThread;

// "系统初始化": the borderless splash shown modally before the main window. A moment after it
// appears it starts the initialisation thread and shows the thread's progress; it closes with
// InitOk when every step is done, or tells the failure (with the customer-service telephone)
// and closes without it, which ends the program.
class TFrm_InitInfo : public QDialog, public TMessageTarget
{
    Q_OBJECT

public:
    static constexpr QSize FormSize{552, 374};

    // FormCreate: picture, CompanyTel.
    explicit TFrm_InitInfo(QWidget* parent = nullptr);
    ~TFrm_InitInfo() override;

    // Time between showing and starting the thread (1 s by default).
    void setStartDelay(int ms);

    void WndProc(TMessage& message) override;

    bool InitOk = false;
    QString CompanyTel;

public slots:
    // Only the thread's last message closes the splash.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Timer_InitTimer();
    void Timer_GifTimer();
    void finish(bool ok);
    QString withTel(const QString& text) const;

    QLabel* Img_Init;
    QLabel* Lb_Info;
    QProgressBar* ProgressBar;
    QTimer* Timer_Init;
    QTimer* Timer_Gif;
    std::unique_ptr<TInitThread> m_thread;
    bool m_finishing = false;
};
