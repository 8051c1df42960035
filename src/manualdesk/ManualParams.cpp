/*
 * Turns ManualDesk's positional command line into TManualParams, keeping the first argument as the
 * message-server name only when it has the expected form.
 */
#include "ManualParams.h"

#include <QRegularExpression>

bool TManualParams::IsServerName(const QString& name)
{
    // Anchored at both ends, so only a whole-name match counts; being static, the pattern is
    // compiled once.
    static const QRegularExpression pattern(QStringLiteral("^kestrel-[A-Za-z]+-[0-9a-f]{16}$"));
    return pattern.match(name).hasMatch();
}

bool TManualParams::Parse(const QStringList& arguments, TManualParams& params, QString& error, QStringList& warnings)
{
    params = TManualParams();
    warnings.clear();
    if (arguments.isEmpty()) {
        error = QStringLiteral("没有运行参数");
        return false;
    }
    // Positions are 1-based and read empty past the end, e.g. with 4 arguments at(5) to at(10) are
    // empty.
    const auto at = [&](int position) { return position <= arguments.size() ? arguments[position - 1] : QString(); };
    const QString handle = at(1).trimmed();
    if (IsServerName(handle))
        params.GateWindowHandle = handle;
    else
        warnings << QStringLiteral("主程序窗口参数不是本系统的消息服务名,不向主程序注册:") + handle.left(64);
    params.CompanyType = at(2).trimmed();
    params.CompanyNum = at(3).trimmed();
    params.CompanyId = at(4).trimmed();
    params.InstallId = at(5).trimmed();
    params.UserId = at(6).trimmed();
    params.JobNum = at(7).trimmed();
    params.UserName = at(8).trimmed();
    params.UserPhone = at(9).trimmed();
    // Only presence is checked; the value itself is neither stored nor logged.
    if (!at(10).isEmpty())
        warnings << QStringLiteral("命令行第10个参数(数据库密码)不再使用,已忽略;密码从Config/Install.ini读取");
    if (arguments.size() > 10)
        warnings << QStringLiteral("命令行多余的参数已忽略:") + QString::number(arguments.size() - 10) +
                        QStringLiteral("个");
    return true;
}
