/*
 * Takes an identity number apart into region, birth date, sex and check character, and checks
 * these parts. ParseIDCard must run first, because every check reads the fields it fills. Each
 * failing check stores its message in ErrorMsg through Fail. CheckIDCard and CheckIDCardByLevel
 * parse, chain the checks and show an error, a warning box or a yes/no confirmation.
 * CardNumberFault uses the same checks silently and returns a short reason instead.
 */
#include "IDCardCheck.h"

#include "CardText.h"
#include "StrOper.h"
#include "TrainPublic.h"

#include <QDate>

namespace {
const QString BoxCaption = QStringLiteral("公安机关提醒您");
const QString ConfirmChoices = QStringLiteral("【是】确认一致，登记入站。   【否】返回修改身份证号码。");
const QString FormatError = QStringLiteral("您输入的【身份证号】格式不正确,请检查【身份证号】");
const QString Male = QStringLiteral("男性");
const QString Female = QStringLiteral("女性");

// Weight of position i (1-based) is 2^(18 - i) mod 11.
int weightOf(int position)
{
    // Doubles modulo 11 once for each position after this one: position 18 gives 1, 17 gives 2,
    // and 1 gives 2^17 mod 11 = 7.
    int weight = 1;
    for (int i = position; i < 18; ++i)
        weight = weight * 2 % 11;
    return weight;
}
} // namespace

TIDCardCheck::TIDCardCheck(RegionLookup regionLookup) : m_regionLookup(std::move(regionLookup)) {}

bool TIDCardCheck::ParseIDCard(const QString& number)
{
    const QString id = number.trimmed();
    // A number that fails keeps nothing of the one checked before.
    for (QString* field :
         {&CheckChar, &ErrorMsg, &SexCode, &SexText, &BirthCompact, &BirthDate, &RegionCode, &RegionName})
        field->clear();
    // IDNumber keeps the input as given, for messages; the parts are taken from the trimmed copy.
    IDNumber = number;
    IDLength = int(id.size());
    // On a wrong length the fields stay cleared, but IDNumber and IDLength are already set.
    if (IDLength != 15 && IDLength != 18)
        return false;

    // The sex digits come right after the birth date in both forms.
    const bool longForm = IDLength == 18;
    // The 15-digit form has a two-digit year at index 6, so "850312" becomes "19850312".
    const QString birth = longForm ? id.mid(6, 8) : QStringLiteral("19") + id.mid(6, 6);
    // The three digits are at indexes 14 to 16 (before the check character) in the long form and
    // 12 to 14 (the last three) in the short form.
    const QString sexDigits = id.mid(longForm ? 14 : 12, 3);
    // Only these digits are checked here; region and birth date are judged by the later checks.
    if (!CardText::IsDigits(sexDigits))
        return false;
    RegionCode = id.left(6);
    // Without a lookup, RegionName stays empty and CheckRegion fails.
    RegionName = m_regionLookup ? m_regionLookup(RegionCode) : QString();
    BirthCompact = birth;
    // Not validated here: "19850312" becomes "1985-03-12" even when the day does not exist.
    BirthDate = birth.left(4) + QLatin1Char('-') + birth.mid(4, 2) + QLatin1Char('-') + birth.mid(6, 2);
    // An odd sequence number means male.
    const bool male = sexDigits.toInt() % 2 == 1;
    SexCode = male ? QStringLiteral("1") : QStringLiteral("0");
    SexText = male ? Male : Female;
    CheckChar = longForm ? id.right(1) : QString();
    return true;
}

bool TIDCardCheck::Fail(const QString& text, const QString& close)
{
    // The close defaults to "】"; CheckSum passes "】!" when the first 17 characters are not digits.
    ErrorMsg = text + QStringLiteral("身份证号【") + IDNumber + close;
    return false;
}

bool TIDCardCheck::CheckLength()
{
    // Fail always answers false, so "||" yields true or records the message and yields false.
    return IDLength == 15 || IDLength == 18 || Fail(QStringLiteral("您输入的【身份证号】长度不正确!\r"));
}

bool TIDCardCheck::CheckBirthDate()
{
    // A failed parse leaves BirthDate empty, which does not parse either.
    return QDate::fromString(BirthDate, QStringLiteral("yyyy-MM-dd")).isValid() ||
           Fail(QStringLiteral("您输入的【身份证号】中【出生日期】不正确!\r"));
}

bool TIDCardCheck::CheckRegion()
{
    return (!RegionCode.trimmed().isEmpty() && !RegionName.trimmed().isEmpty()) ||
           Fail(QStringLiteral("您输入的【身份证号】中【户籍地区】不正确!\r"));
}

bool TIDCardCheck::CheckSum()
{
    if (IDLength != 18)
        return true;
    const QString wrong = QStringLiteral("您输入的【身份证号】有误!\r");
    const QString expected = CheckCharOf(IDNumber.trimmed().left(17));
    if (expected.isEmpty())
        return Fail(wrong, QStringLiteral("】!"));
    // The comparison is upper-cased, so a lowercase x passes.
    return CheckChar.toUpper() == expected || Fail(wrong);
}

QString TIDCardCheck::CheckCharOf(const QString& first17)
{
    if (first17.size() != 17 || !CardText::IsDigits(first17))
        return {};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += first17.at(i).digitValue() * weightOf(i + 1);
    // A sum mod 11 of 2 gives 10, shown as "X". A sum mod 11 of 1 gives 11 mod 11 = 0. A sum mod
    // 11 of 0 gives 1.
    const int check = (12 - sum % 11) % 11;
    return check == 10 ? QStringLiteral("X") : QString::number(check);
}

QString TIDCardCheck::CardNumberFault(const QString& number, const QDate& today, bool checkRegion)
{
    // The 15-digit form is rejected here even though ParseIDCard accepts it.
    if (!ParseIDCard(number) || IDLength != 18)
        return QStringLiteral("号码不是18位的居民身份号码");
    if (checkRegion && !CheckRegion())
        return QStringLiteral("户籍地区代码") + RegionCode + QStringLiteral("不存在");
    const QDate birth = QDate::fromString(BirthDate, QStringLiteral("yyyy-MM-dd"));
    // A birth date after today is rejected as well as an invalid date.
    if (!birth.isValid() || birth > today)
        return QStringLiteral("出生日期不可能");
    if (!CheckSum())
        return QStringLiteral("校验码不符");
    return {};
}

QString TIDCardCheck::MaskedNumber(const QString& number)
{
    return TStrOper::MaskedIdNumber(number);
}

bool TIDCardCheck::CheckSexAndBirth(const QString& sexText, const QString& birthText)
{
    // The sex is compared as text, so the caller must pass "男性" or "女性".
    if (SexText.trimmed() != sexText.trimmed())
        return Fail(QStringLiteral("您选择的【性别】和【身份证号】中的性别不符!\r"));
    if (BirthDate.trimmed() != birthText.trimmed())
        return Fail(QStringLiteral("您添写的【出生日期】和【身份证号】中的【出生日期】不符!\r"));
    return true;
}

void TIDCardCheck::ShowWarningBox() const
{
    TTrainPublic::ShowBox(PromptSink::Kind::Warning, BoxCaption, ErrorMsg);
}

bool TIDCardCheck::AskConfirmation() const
{
    return TTrainPublic::AskBox(PromptSink::Kind::WarningQuestion, BoxCaption,
                                ErrorMsg + QStringLiteral("\r\r") + ConfirmChoices);
}

bool TIDCardCheck::CheckIDCard(const QString& number)
{
    if (!ParseIDCard(number)) {
        TTrainPublic::ShowError(FormatError);
        return false;
    }
    if (!CheckLength() || !CheckBirthDate() || !CheckRegion() || (IDLength == 18 && !CheckSum())) {
        ShowWarningBox();
        return false;
    }
    return true;
}

bool TIDCardCheck::CheckIDCardByLevel(const QString& number, const QString& sexText, const QString& birthText,
                                      int level)
{
    if (!ParseIDCard(number)) {
        TTrainPublic::ShowError(FormatError);
        return false;
    }
    // Level 0 checks the length only.
    if (level == 0)
        return CheckLength();
    if (!CheckLength() || !CheckBirthDate() || !CheckRegion()) {
        ShowWarningBox();
        return false;
    }
    if (level == 1)
        return true;
    // Level 2 never runs CheckSum. A sex or birth mismatch only needs the operator's confirmation,
    // and that message is shown in the box.
    if (level == 2)
        return CheckSexAndBirth(sexText, birthText) || AskConfirmation();
    if (!CheckSexAndBirth(sexText, birthText)) {
        ShowWarningBox();
        return false;
    }
    // From level 3 on, sex and birth must match. A wrong check character on 18 digits can still be
    // confirmed by the operator.
    return IDLength != 18 || CheckSum() || AskConfirmation();
}
