/*
 * Runs a spreadsheet import on a worker thread behind a modal progress dialog. One second after
 * the dialog is first shown, Start launches a QThread that opens its own database connection and
 * calls TBlankOper::Func_ImportBlankInfo. Progress and the final result are posted back to the
 * dialog's thread, each guarded by a QPointer. Cancelling only sets the atomic m_cancel, which the
 * progress callback reports to the import; the dialog closes when Finished arrives. The destructor
 * also sets the flag and waits for the thread.
 */
#include "ImportData.h"

#include "BlankOper.h"
#include "DbSession.h"
#include "FileOper.h"
#include "TrainPublic.h"

#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString ImportConnection = QStringLiteral("import");

// Builds one text for both the log and the message box, with the counts separated by \r.
QString summaryOf(const TBlankOper& oper)
{
    return QStringLiteral("本次共导入【") + QString::number(oper.TotalNum) +
           QStringLiteral("】条临控人员\r导入成功【") + QString::number(oper.SuccessNum) +
           QStringLiteral("】条\r导入失败【") + QString::number(oper.FailNum) + QStringLiteral("】条\r身份证号重复【") +
           QString::number(oper.RepeatNum) + QStringLiteral("】条\r身份证号不合法【") +
           QString::number(oper.IllegalNum) + QStringLiteral("】条\r");
}
} // namespace

TFrm_ImportData::TFrm_ImportData(const QString& path, bool overwrite, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_path(path), m_overwrite(overwrite)
{
    setObjectName(QStringLiteral("Frm_ImportData"));
    setWindowTitle(QStringLiteral("导入临控人员数据"));
    Lb_Info = new QLabel(QStringLiteral("正在导入数据,请稍候...."), this);
    Lb_Info->setObjectName(QStringLiteral("Lb_Info"));
    Lb_Info->setAlignment(Qt::AlignCenter);
    Lb_Info->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    Pb_Import = new QProgressBar(this);
    Pb_Import->setObjectName(QStringLiteral("Pb_Import"));
    // A range of 0 to 0 shows a busy bar until a progress report gives a total.
    Pb_Import->setRange(0, 0);
    Btn_Cancel = new QPushButton(QStringLiteral("取 消"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    // Keeps Enter from triggering cancel.
    Btn_Cancel->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Lb_Info);
    layout->addWidget(Pb_Import);
    layout->addWidget(Btn_Cancel, 0, Qt::AlignRight);
    resize(383, 67);
    connect(Btn_Cancel, &QPushButton::clicked, this, &TFrm_ImportData::reject);
}

// The thread holds a pointer to m_cancel, so it must finish before the dialog's members are
// destroyed.
TFrm_ImportData::~TFrm_ImportData()
{
    if (m_worker) {
        m_cancel = true;
        m_worker->wait();
    }
}

// The delay lets the dialog paint before the work starts; the m_worker test keeps a second show
// from starting again.
void TFrm_ImportData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_worker)
        QTimer::singleShot(1000, this, &TFrm_ImportData::Start);
}

void TFrm_ImportData::reject()
{
    // Escape and the cancel button ask the import to stop; it rolls back and then closes.
    if (m_worker) {
        m_cancel = true;
        Btn_Cancel->setEnabled(false);
        Lb_Info->setText(QStringLiteral("正在取消导入..."));
        return;
    }
    QDialog::reject();
}

// The path and the overwrite flag are copied so the thread reads no dialog members; the cancel
// flag is the only state they share.
void TFrm_ImportData::Start()
{
    if (m_worker)
        return;
    QPointer<TFrm_ImportData> self(this);
    const QString path = m_path;
    const bool overwrite = m_overwrite;
    std::atomic<bool>* cancel = &m_cancel;
    m_worker = QThread::create([self, path, overwrite, cancel] {
        // A database connection may be used only by the thread that made it, so the worker opens
        // its own by name and TBlankOper is bound to it.
        DbThreadConnection connection(ImportConnection);
        TBlankOper oper(ImportConnection);
        int result = 0;
        QString error;
        if (!connection.isOpen())
            error = connection.errorText();
        else if (!oper.IsReady())
            error = oper.ErrorText();
        else
            result = oper.Func_ImportBlankInfo(
                path,
                [self, cancel](int row, int total, const QString& text) {
                    // Runs on the dialog's thread, where self is checked again because the dialog
                    // may be gone by then.
                    QMetaObject::invokeMethod(self, [self, row, total, text] {
                        if (self)
                            self->Progress(row, total, text);
                    });
                    // The return value tells the import whether to go on; it turns false once
                    // cancel is asked for.
                    return !cancel->load();
                },
                overwrite);
        // A connection or setup error takes precedence; otherwise the import's own error is used.
        if (error.isEmpty())
            error = oper.ImportError;
        QString summary = summaryOf(oper);
        // Each problem is written to the log from the worker thread, with its row number.
        for (const TBlankOper::ImportProblem& problem : std::as_const(oper.ImportProblems))
            TFileOper::WriteLog(QStringLiteral("导入临控人员:第") + QString::number(problem.row) +
                                QStringLiteral("行,") + problem.Described(true));
        const bool cancelled = oper.ImportCancelled;
        QMetaObject::invokeMethod(self, [self, result, summary, error, cancelled] {
            if (self)
                self->Finished(result, summary, error, cancelled);
        });
    });
    m_worker->start();
}

void TFrm_ImportData::Progress(int row, int total, const QString& text)
{
    Lb_Info->setText(text);
    if (total > 0) {
        Pb_Import->setRange(0, total);
        Pb_Import->setValue(row);
    }
}

void TFrm_ImportData::Finished(int result, const QString& summary, const QString& error, bool cancelled)
{
    // The thread may still be returning after posting this call, so it is waited on before it is
    // deleted.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_result = result;
    // 1 is success, and its summary is both logged and shown. -1 means the file is missing. Any
    // other result shows either the cancel notice or the error with its detail.
    if (result == 1) {
        TFileOper::WriteLog(summary);
        TTrainPublic::ShowInfo(summary);
    } else if (result == -1) {
        TTrainPublic::ShowWarning(QStringLiteral("文件不存在,无法导入数据"));
    } else if (cancelled) {
        TTrainPublic::ShowInfo(QStringLiteral("导入已取消,未写入任何数据"));
    } else {
        TTrainPublic::ShowError(QStringLiteral("导入数据错误") +
                                (error.isEmpty() ? QString() : QStringLiteral("\r") + error));
    }
    // Closes through the base class; the override would only close now, since m_worker is null.
    QDialog::reject();
}
