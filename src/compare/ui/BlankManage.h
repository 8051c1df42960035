#pragma once

#include "BlankInfo.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTableWidget;
class QToolButton;
class TBlankOper;
class TFrm_QueryBlank;
class TFrm_RegionFilter;

// "重点人员管理": the checkpoint's own control list. Browse (newest change first), add, edit,
// delete, search and import entries. The household and the present region come from the
// region picker ("地区代码过滤"), the household one also from the identity number; the code
// travels with the name (stored), the name is shown.
class TFrm_BlankManage : public QDialog
{
    Q_OBJECT

public:
    enum class Mode
    {
        Browse,
        Add,
        Edit
    };
    // The list shows at most this many entries; the status names how many match in all.
    static constexpr int ListLimit = 1000;
    // Asks for the spreadsheet to import; empty when none was chosen.
    using FileChooser = std::function<QString(QWidget* parent)>;

    explicit TFrm_BlankManage(QWidget* parent = nullptr);
    ~TFrm_BlankManage() override;

    Mode mode() const { return m_mode; }
    // Tests choose files without a dialog.
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDetail(QWidget* panel);
    void Tbt_QueryClick();
    void Tbt_ImportExcelClick();
    void Tbt_AddClick();
    void Tbt_EditClick();
    void Tbt_DeleteClick();
    void Tbt_SaveClick();
    void Tbt_CancelClick();

    void GetBlankList();
    void SetMode(Mode mode);
    void ShowCurrentRow();
    void clearDetail();
    bool CheckFields();
    bool checkFailed(const QString& text, QWidget* focus);
    void Ed_IDCardExit();
    void LoadPersonTypes();
    int currentRow() const;
    void openRegionPicker(QLineEdit* field, bool always);

    std::unique_ptr<TBlankOper> m_blankOper;
    TFrm_QueryBlank* m_queryBlank;
    TFrm_RegionFilter* m_regionPicker;
    FileChooser m_chooseFile;
    Mode m_mode = Mode::Browse;
    TBlankFilter m_filter;
    QList<TBlankRow> m_rows;
    QString m_regionCode;
    QString m_nowRegionCode;

    QToolButton* Tbt_Query;
    QToolButton* Tbt_ImportExcel;
    QToolButton* Tbt_Add;
    QToolButton* Tbt_Edit;
    QToolButton* Tbt_Delete;
    QToolButton* Tbt_Save;
    QToolButton* Tbt_Cancel;
    QToolButton* Tbt_Close;
    QComboBox* Cb_PersonType;
    QLineEdit* Ed_Name;
    QLineEdit* Ed_IDCard;
    QRadioButton* Rbt_Nan;
    QRadioButton* Rbt_Nv;
    QLineEdit* Ed_Region;
    QLineEdit* Ed_RegionAddress;
    QLineEdit* Ed_NowRegion;
    QLineEdit* Ed_NowAddress;
    QPlainTextEdit* Me_AQJJ;
    QPlainTextEdit* Me_Note;
    QTableWidget* DBGrid_Info;
    QLabel* Sb_Status;
};
