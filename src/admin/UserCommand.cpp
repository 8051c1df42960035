/*
 * Adds and lists operator accounts from the command line, and supplies three installation steps:
 * the super administrator's password hash, the demo operator and the window pictures. runUser
 * dispatches to addUser or listUsers. addUser checks the options with checkAccount and obtains the
 * password with newPassword. It then opens the home's database with openHome. Finally addAccount
 * refuses a taken job number before it creates the account under a new user id. The installation
 * steps reuse addAccount and newPassword and report failures in context.error through fail.
 */
#include "AdminCommand.h"

#include "DbSession.h"
#include "FileOper.h"
#include "HomeInstaller.h"
#include "MainDataModule.h"
#include "PasswordHash.h"
#include "StrOper.h"
#include "TerminalInput.h"
#include "UserOper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString Usage =
    QStringLiteral("user add --job-num N --name NAME --phone PHONE [--home DIR] | user list [--home DIR]"
                   "  (password: KESTREL_USER_PASSWORD or prompt)");
// Fixed demo credentials: the admin password is used by writeAdminPassword under --demo, and the
// others by addDemoOperator. They match the texts of the step registrations below.
const QString DemoAdminPassword = QStringLiteral("Admin123");
const QString DemoJobNum = QStringLiteral("1001");
const QString DemoOperatorName = QStringLiteral("演示操作员");
const QString DemoOperatorPassword = QStringLiteral("Oper123");
const QString DemoOperatorPhone = QStringLiteral("13800000000");
const QString PasswordRule = QStringLiteral("密码只能是1到10位数字和英文字母");

// A new password from the environment variable, else typed twice on the terminal; never
// from the command line, where every user of the machine could read it.
bool newPassword(const char* variable, const QString& who, QString& password, QTextStream& err)
{
    // A set environment variable is used before any prompt, so a scripted run needs no terminal.
    if (qEnvironmentVariableIsSet(variable)) {
        password = qEnvironmentVariable(variable);
    } else if (TerminalInput::IsInteractive()) {
        password = TerminalInput::ReadHiddenLine(who + QStringLiteral("密码: "), err);
        // The second hidden entry must equal the first exactly; a mismatch fails at once, with no
        // second attempt.
        if (TerminalInput::ReadHiddenLine(QStringLiteral("再输入一次: "), err) != password) {
            err << "两次输入的密码不一致\n";
            return false;
        }
    } else {
        err << who << "密码: 请设置环境变量 " << variable << ",或在终端中运行\n";
        return false;
    }
    // Checked after either source, so a value from the environment has to meet the same rule as a
    // typed one.
    if (!TPasswordHash::IsLettersAndDigits(password)) {
        err << who << PasswordRule << "\n";
        return false;
    }
    return true;
}

// "--name value" pairs after the subcommand; --home sets the program directory.
bool parseOptions(const QStringList& args, const QStringList& allowed, QMap<QString, QString>& values, QTextStream& err)
{
    // Walks the words two at a time, so every option must be followed by its value; for example,
    // "--name Li --phone 1" gives {name: Li, phone: 1}. A repeated option keeps its last value,
    // because insert replaces.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString name = args[i].startsWith(QLatin1String("--")) ? args[i].mid(2) : QString();
        // home is accepted for every subcommand in addition to the allowed names; a word without
        // "--" is refused as unknown.
        if (name.isEmpty() || (name != QLatin1String("home") && !allowed.contains(name))) {
            err << "user: 未知参数 " << args[i] << "\n";
            return false;
        }
        if (i + 1 >= args.size()) {
            err << "user: " << args[i] << " 缺少值\n";
            return false;
        }
        values.insert(name, args[i + 1]);
    }
    // The home goes into KESTREL_HOME as given, during parsing and so before openHome runs.
    if (values.contains(QStringLiteral("home")))
        qputenv("KESTREL_HOME", QFile::encodeName(values.value(QStringLiteral("home"))));
    return true;
}

bool openHome(TDM_Main& dm, QTextStream& err)
{
    // Install information must be read before connecting. Each failure names the log file that
    // holds the details.
    if (!dm.ReadInstallInfo()) {
        err << "user: 读取安装信息失败,详见 " << TFileOper::LogFilePath() << "\n";
        return false;
    }
    if (!dm.GetConnectionDB()) {
        err << "user: 连接数据库失败(Config/Config.ini 的 DBConn),详见 " << TFileOper::LogFilePath() << "\n";
        return false;
    }
    return true;
}

// Returns the first problem as a message naming its option, or an empty string when the account is
// acceptable. Lengths are counted in UTF-16 code units, as QString::size counts them.
QString checkAccount(const TUserInfo& user)
{
    if (!TPasswordHash::IsLettersAndDigits(user.JobNum))
        return QStringLiteral("--job-num 只能是1到10位数字和英文字母");
    if (user.UserName.isEmpty() || user.UserName.size() > 15)
        return QStringLiteral("--name 应为1到15个字符");
    if (user.UserPhone.isEmpty() || user.UserPhone.size() > 20)
        return QStringLiteral("--phone 应为1到20个字符");
    // A newline or tab in a name or phone would split a row of the tab-separated list that
    // listUsers prints.
    for (const auto& [option, value] :
         {std::pair{QStringLiteral("--name"), &user.UserName}, std::pair{QStringLiteral("--phone"), &user.UserPhone}}) {
        if (TStrOper::HasControlChar(*value))
            return option + QStringLiteral(" 不能含有换行符等控制字符");
    }
    return {};
}

// Adds the account unless its job number is taken; the reason of a refusal in error.
bool addAccount(TUserInfo user, const QString& password, QString& error)
{
    TUserOper userOper;
    bool checked = false;
    // checked false means the lookup itself failed. That case is reported apart from a taken
    // number, because taken means nothing without a completed check.
    const bool taken = userOper.Func_JobNumExists(user.JobNum, QString(), &checked);
    if (!checked) {
        error = QStringLiteral("检查用户工号失败,详见 ") + TFileOper::LogFilePath();
        return false;
    }
    if (taken) {
        error = QStringLiteral("用户工号 ") + user.JobNum + QStringLiteral(" 已存在,不能重复添加");
        return false;
    }
    // The id is drawn only after the number has proved free, and an empty id counts as a failed
    // save.
    user.UserId = userOper.Func_GetNewUserId();
    if (user.UserId.isEmpty() || !userOper.Func_AddUserInfo(user, password)) {
        error = QStringLiteral("保存用户信息失败,详见 ") + TFileOper::LogFilePath();
        return false;
    }
    return true;
}

int addUser(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QMap<QString, QString> values;
    if (!parseOptions(args, {QStringLiteral("job-num"), QStringLiteral("name"), QStringLiteral("phone")}, values, err))
        return 2;
    TUserInfo user;
    // Values are trimmed before checking, so a missing --name or --phone becomes an empty value
    // and checkAccount rejects it.
    user.JobNum = values.value(QStringLiteral("job-num")).trimmed();
    user.UserName = values.value(QStringLiteral("name")).trimmed();
    user.UserPhone = values.value(QStringLiteral("phone")).trimmed();
    const QString invalid = checkAccount(user);
    if (!invalid.isEmpty()) {
        err << "user: " << invalid << "\n";
        return 2;
    }
    QString password;
    // The password is asked only after the options pass and before the database is opened. Input
    // mistakes exit with 2; database failures exit with 1.
    if (!newPassword("KESTREL_USER_PASSWORD", QStringLiteral("用户"), password, err))
        return 2;
    TDM_Main dm;
    if (!openHome(dm, err))
        return 1;
    QString error;
    if (!addAccount(user, password, error)) {
        err << "user: " << error << "\n";
        return 1;
    }
    out << "user: 已添加用户工号 " << user.JobNum << " (" << user.UserName << ")\n";
    return 0;
}

int listUsers(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QMap<QString, QString> values;
    if (!parseOptions(args, {}, values, err))
        return 2;
    TDM_Main dm;
    if (!openHome(dm, err))
        return 1;
    TUserOper userOper;
    QList<TUserInfo> users;
    bool ok = false;
    // ok separates a failed query from an empty list. The list comes ordered by user id.
    userOper.Func_GetUesrList(TUserOper::ListOrder::ByUserId, users, &ok);
    if (!ok) {
        err << "user: 获取用户列表失败,详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }
    out << "用户编号\t用户工号\t真实姓名\t联系电话\n";
    for (const TUserInfo& user : std::as_const(users))
        out << user.UserId << '\t' << user.JobNum << '\t' << user.UserName << '\t' << user.UserPhone << '\n';
    return 0;
}

int runUser(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // args.value(0) is empty when there are no arguments, and that case falls through to the usage
    // text.
    const QString sub = args.value(0);
    if (sub == QLatin1String("add"))
        return addUser(args.mid(1), out, err);
    if (sub == QLatin1String("list"))
        return listUsers(args.mid(1), out, err);
    err << "usage: kestrel-admin " << Usage << "\n";
    return 2;
}

const AdminCommandRegistration registration({QStringLiteral("user"), Usage, runUser});

bool fail(InitContext& context, const QString& error)
{
    context.error = error;
    return false;
}

// The super administrator's password becomes an Argon2id hash in Config/Install.ini.
bool writeAdminPassword(InitContext& context)
{
    // --admin-name is only required here, not written, and the step fails without it.
    if (context.value(QStringLiteral("admin-name")).trimmed().isEmpty())
        return fail(context, QStringLiteral("需要 --admin-name NAME(超级管理员的登录名)"));
    QString password;
    // With --demo and no KESTREL_ADMIN_PASSWORD set, the fixed demo password is used without
    // asking. A set variable overrides the demo default.
    if (context.options.demo && !qEnvironmentVariableIsSet("KESTREL_ADMIN_PASSWORD")) {
        password = DemoAdminPassword;
    } else {
        QTextStream err(stderr);
        if (!newPassword("KESTREL_ADMIN_PASSWORD", QStringLiteral("超级管理员"), password, err))
            return fail(context, QStringLiteral("没有可用的超级管理员密码"));
    }
    QString error;
    // An empty hash means hashing failed, and error then holds the reason.
    const QString hash = TPasswordHash::Hash(password, &error);
    if (hash.isEmpty())
        return fail(context, error);
    if (!TDM_Main::WriteInstallValue(QStringLiteral("AdminPasswordHash"), hash))
        return fail(context, QStringLiteral("无法写入Config/Install.ini,详见日志"));
    return true;
}

bool addDemoOperator(InitContext& context)
{
    TUserInfo user;
    user.JobNum = DemoJobNum;
    user.UserName = DemoOperatorName;
    user.UserPhone = DemoOperatorPhone;
    QString error;
    // Uses the same job-number check as "user add", so the step fails when job number 1001 already
    // exists.
    if (!addAccount(user, DemoOperatorPassword, error))
        return fail(context, error);
    return true;
}

// The windows' pictures, from resources/Image beside the db/ directory in use. Pictures
// already in the home are the installation's own and stay.
bool copyPictures(InitContext& context)
{
    // The source is resources/Image next to dbDir, resolved to an absolute path. Only .jpg files
    // directly inside it are taken.
    const QString source = QFileInfo(context.options.dbDir + QStringLiteral("/../resources/Image")).absoluteFilePath();
    const QStringList pictures = QDir(source).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    // Having no pictures is not a failure: a note goes to context.out when one is set, and the
    // step succeeds.
    if (pictures.isEmpty()) {
        if (context.out)
            *context.out << "images: " << source << " 中没有图片,窗口将不显示背景图片\n";
        return true;
    }
    const QString target = context.options.home + QStringLiteral("Image/");
    for (const QString& name : pictures) {
        // An existing picture is skipped, so reruns keep the installation's own pictures. The
        // first failed copy stops the step, and pictures already copied stay in place.
        if (QFileInfo::exists(target + name))
            continue;
        if (!QFile::copy(source + QLatin1Char('/') + name, target + name))
            return fail(context, QStringLiteral("无法复制图片到") + target + name);
    }
    return true;
}

const InitStepRegistration adminStep({QStringLiteral("admin-password"),
                                      35,
                                      false,
                                      {},
                                      {},
                                      QStringLiteral("super administrator: --admin-name A, password from "
                                                     "KESTREL_ADMIN_PASSWORD or prompt (--demo: admin / Admin123)"),
                                      writeAdminPassword});
const InitStepRegistration picturesStep({QStringLiteral("images"), 15, false, {}, {}, {}, copyPictures});
const InitStepRegistration demoOperatorStep({QStringLiteral("demo-operator"),
                                             60,
                                             true,
                                             {},
                                             {},
                                             QStringLiteral("--demo adds operator 1001 (演示操作员) / Oper123"),
                                             addDemoOperator,
                                             true});
} // namespace
