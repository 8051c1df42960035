#pragma once

#include "CodeNames.h"

#include <QHash>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class TDbWorker;

// The floating list under a coded field: narrowing by code, name or pinyin initials, picking
// writes the name into the field and hands the code along with it (names need not be unique,
// so the owner never looks a name up again). The rows of a list are read once per picker on a
// worker thread, so opening never waits for the database; until they are in the list says it is
// reading, typing already narrows, and Enter pressed meanwhile takes effect when they arrive.
class TCodePicker : public QWidget
{
    Q_OBJECT

public:
    ~TCodePicker() override;

    // Closes, places itself under the field (as wide as the field + 2, left edge 3 pixels left
    // of it, top 2 pixels above its bottom edge; above the field where the screen ends too soon,
    // inside the screen always), takes it as target and shows without blocking.
    void ShowFor(QLineEdit* field);

    bool Showing() const { return m_showing; }
    // The list's rows are being read.
    bool Loading() const { return m_showing && !m_loaded && m_loadsRunning.contains(ListKey()); }
    bool Selected() const { return m_selected; }
    QString PickedName() const { return m_pickedName; }
    QString PickedCode() const { return m_pickedCode; }
    QLineEdit* Target() const { return m_target; }
    void SetTarget(QLineEdit* field) { m_target = field; }

signals:
    void Picked(const QString& code, const QString& name);

protected:
    TCodePicker(const QString& caption, int codeColumnWidth, QWidget* parent);
    // Which list is offered now (rows are kept per list).
    virtual QString ListKey() const = 0;
    // What reads the rows of the list offered now. It runs on the worker thread, so it holds
    // copies, never the picker. False (logged by the reader) leaves the list empty; it is read
    // again at the next opening.
    virtual std::function<bool(QList<TCodeRow>&)> RowReader() const = 0;
    // Whether there is anything to show for; a code picker also needs its code table.
    virtual bool CanShow() const { return m_target != nullptr; }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(const QString& key);
    void loaded(const QString& key, bool ok, const QList<TCodeRow>& rows);
    void showState(const QString& text);
    void fill(const QList<TCodeRow>& rows);
    void narrow();
    int visibleRows() const;
    void moveCurrent(int step);
    void pick();
    void cancel();

    QPointer<QLineEdit> m_target;
    QList<TCodeRow> m_rows;
    QHash<QString, QList<TCodeRow>> m_lists;
    QSet<QString> m_loadsRunning;
    TDbWorker* m_worker = nullptr;
    int m_pendingEnters = 0;
    bool m_loaded = false;
    bool m_showing = false;
    bool m_selected = false;
    QString m_pickedName;
    QString m_pickedCode;

    QWidget* Pnl_Query;
    QLabel* Lb_Query;
    QLineEdit* Ed_QueryFilter;
    QPushButton* Btn_Close;
    QLabel* Lb_State;
    QTableWidget* DBGrid_Code;
};

// "代码过滤": one code table of T_CODE (the owner keeps it in the field's tool tip, e.g. "003").
class TFrm_CodeFilter : public TCodePicker
{
    Q_OBJECT

public:
    explicit TFrm_CodeFilter(QWidget* parent = nullptr);
    void SetCodeType(const QString& codeType) { m_codeType = codeType.trimmed(); }
    QString CodeType() const { return m_codeType; }

protected:
    QString ListKey() const override { return m_codeType; }
    std::function<bool(QList<TCodeRow>&)> RowReader() const override;
    bool CanShow() const override;

private:
    QString m_codeType;
};

// "地区代码过滤": the regions of T_REGION.
class TFrm_RegionFilter : public TCodePicker
{
    Q_OBJECT

public:
    explicit TFrm_RegionFilter(QWidget* parent = nullptr);

protected:
    QString ListKey() const override { return QStringLiteral("T_REGION"); }
    std::function<bool(QList<TCodeRow>&)> RowReader() const override;
};
