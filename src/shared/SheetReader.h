#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The cell texts of one worksheet of an .xls (FreeXL), .xlsx (libzip and Qt's XML reader) or
// .csv file (UTF-8 when the bytes are valid UTF-8, GBK otherwise), chosen by the file's
// extension. Rows are kept in sheet order; a missing cell reads as empty text.
class TSheetReader
{
public:
    // Reads the first worksheet (.xls) or the workbook's active sheet (.xlsx). False with
    // ErrorText() when the file cannot be read as its kind.
    bool Load(const QString& path);

    QString ErrorText() const { return m_error; }
    int RowCount() const { return int(m_rows.size()); }
    // Row and column count from 1, as in the sheet; empty outside the sheet.
    QString Cell(int row, int column) const;
    const QList<QStringList>& Rows() const { return m_rows; }

    // A cell reference's column ("C12" → 3); 0 when it has no column letters.
    static int ColumnOfReference(QStringView reference);
    // RFC 4180 text: comma separated, double quotes around fields, "" inside them.
    static QList<QStringList> ParseCsv(const QString& text);

private:
    bool loadXls(const QString& path);
    bool loadXlsx(const QString& path);
    bool loadCsv(const QString& path);
    bool fail(const QString& text);

    QList<QStringList> m_rows;
    QString m_error;
};
