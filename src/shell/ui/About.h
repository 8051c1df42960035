#pragma once

#include <QDialog>

class QLabel;

// "关于系统": the version and the customer-service telephone, instant-messaging numbers and
// web addresses; a click on an address opens it when it is a web address.
class TFrm_About : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_About(QWidget* parent = nullptr);

    QLabel* Img_About = nullptr;
    QLabel* Lb_Version = nullptr;
    QLabel* Lb_ServTel = nullptr;
    QLabel* Lb_ServQQ = nullptr;
    QLabel* Lb_CompanyStie = nullptr;
    QLabel* Lb_ServStie = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
};
