#pragma once

#include <QDialog>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

// "导入临控人员数据": runs the spreadsheet import on a worker thread with its own database
// connection, shows its progress and lets the operator cancel it (nothing is then written),
// and tells the result when it ends.
class TFrm_ImportData : public QDialog
{
    Q_OBJECT

public:
    TFrm_ImportData(const QString& path, bool overwrite, QWidget* parent = nullptr);
    ~TFrm_ImportData() override;

    // The import's result (1 done, 0 failed or cancelled, -1 no file); 0 before it ends.
    int Result() const { return m_result; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void Start();
    void Progress(int row, int total, const QString& text);
    void Finished(int result, const QString& summary, const QString& error, bool cancelled);

    QString m_path;
    bool m_overwrite;
    int m_result = 0;
    std::atomic<bool> m_cancel{false};
    QThread* m_worker = nullptr;

    QLabel* Lb_Info;
    QProgressBar* Pb_Import;
    QPushButton* Btn_Cancel;
};
