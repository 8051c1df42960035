// The searches of TBlankOper behind the control-list screens.
#include "BlankOper.h"

#include "DbSession.h"
#include "IDCardCheck.h"

// The count and the page share one WHERE text and one list of bound values. So total counts every
// match, while rows holds at most limit of them.
bool TBlankOper::Func_QueryBlankList(const TBlankFilter& filter, int limit, QList<TBlankRow>& rows, int& total)
{
    rows.clear();
    total = 0;
    // The constant 1=1 lets every condition be appended as "AND ...".
    QString where = QStringLiteral(" WHERE 1=1 ");
    QVariantList values;
    // A filled text becomes a LIKE with % on both sides after trimming. A blank or whitespace-only
    // field adds nothing.
    const auto contains = [&](const char* column, const QString& text) {
        if (text.trimmed().isEmpty())
            return;
        where += QStringLiteral(" AND ") + QLatin1String(column) + QStringLiteral(" LIKE ?");
        values << QLatin1Char('%') + text.trimmed() + QLatin1Char('%');
    };
    contains("F_RYLB", filter.RYLB);
    contains("F_Name", filter.Name);
    // The number is upper-cased before matching, as numbers are stored.
    contains("F_CardNum", filter.CardNum.toUpper());
    if (!filter.Sex.isEmpty()) {
        where += QStringLiteral(" AND F_Sex = ?");
        values << filter.Sex;
    }
    // F_AddTime is fixed-width "yyyyMMddHHmmss" text. Appending 000000 and 235959 to the day makes
    // the text comparison take in the whole first and last day.
    if (filter.AddedFrom.isValid()) {
        where += QStringLiteral(" AND F_AddTime >= ?");
        values << filter.AddedFrom.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("000000");
    }
    if (filter.AddedTo.isValid()) {
        where += QStringLiteral(" AND F_AddTime <= ?");
        values << filter.AddedTo.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("235959");
    }
    const QString failed = QStringLiteral("获取临控人员信息失败,BlankManage->GetBlankList中错误:");
    SqlCall count(m_connection);
    // rows is still empty when the count fails or yields no row.
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM T_LKRY_JBXX") + where, values) || !count.next()) {
        count.logFailure(failed);
        return false;
    }
    total = count.value(0).toInt();
    SqlCall call(m_connection);
    // Entries changed at the same F_OperTime are ordered by F_ID descending. The limit is put into
    // the text as a number, not bound.
    if (!call.exec(QStringLiteral("SELECT F_ID,F_Name,F_CardNum,F_Nation,F_Sex,F_Region,F_RegionAddress,F_NowRegion,"
                                  "F_NowAddress,F_RYLB,F_AQJJ,F_Note,F_AddTime FROM T_LKRY_JBXX") +
                       where + QStringLiteral(" ORDER BY F_OperTime DESC, F_ID DESC LIMIT ") + QString::number(limit),
                   values)) {
        call.logFailure(failed);
        return false;
    }
    while (call.next()) {
        TBlankRow row;
        // TBlankInfo's field order matches the first twelve selected columns.
        row.Info = {call.text(0), call.text(1), call.text(2), call.text(3), call.text(4),  call.text(5),
                    call.text(6), call.text(7), call.text(8), call.text(9), call.text(10), call.text(11)};
        row.AddTime = call.text(12);
        rows << row;
    }
    return true;
}

bool TBlankOper::Func_CardNumTaken(const QString& cardNum, const QString& exceptId, bool& taken)
{
    // taken starts false, so a failed check also reports false. Any one row of another entry makes
    // it true.
    taken = false;
    const QString number = cardNum.trimmed().toUpper();
    SqlCall call(m_connection);
    if (!call.exec(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX WHERE F_CardNum = ? AND F_ID <> ?"),
                   {number, exceptId.trimmed()})) {
        call.logFailure(QStringLiteral("验证身份证号:") + TIDCardCheck::MaskedNumber(number) +
                        QStringLiteral("是否存在时失败,错误原因:"));
        return false;
    }
    taken = call.next();
    return true;
}
