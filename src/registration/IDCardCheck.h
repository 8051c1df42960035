#pragma once

#include <QDate>
#include <QString>

#include <functional>

// Takes a resident identity number (GB 11643-1999, 18 characters, or the older
// 15-digit form) apart into region, birth date and sex, and checks it. One
// instance checks one number. Callers pass the number trimmed.
class TIDCardCheck
{
public:
    // Region name with fallback to the xxxx00 and xx0000 levels (TDM_Config::GetRegionNameEx).
    using RegionLookup = std::function<QString(const QString& regionCode)>;

    explicit TIDCardCheck(RegionLookup regionLookup = {});

    QString IDNumber;
    QString CheckChar; // 18th character; empty for 15 digits
    int IDLength = 0;
    QString ErrorMsg;     // text of the last failed check
    QString SexCode;      // "1" male, "0" female
    QString SexText;      // "男性" / "女性"
    QString BirthCompact; // "yyyymmdd"
    QString BirthDate;    // "yyyy-mm-dd"
    QString RegionCode;   // first 6 characters
    QString RegionName;

    bool ParseIDCard(const QString& number);

    bool CheckLength();
    bool CheckBirthDate();
    bool CheckRegion();
    bool CheckSum();
    bool CheckSexAndBirth(const QString& sexText, const QString& birthText);

    // Decomposes and runs every check, showing the first failure.
    bool CheckIDCard(const QString& number);
    // Decomposes and checks at the strictness of item S0001 (0 to 3; any
    // other value is 3); doubtful numbers ask the operator to confirm.
    bool CheckIDCardByLevel(const QString& number, const QString& sexText, const QString& birthText, int level);

    // What a number read from a card's chip fails of the national check, empty when it passes:
    // its form (a chip carries 18 characters), region, birth date (a real day, not after today)
    // or check character. Shows nothing; the card is registered all the same. checkRegion false:
    // the region could not be looked up, so it is not held against the card.
    QString CardNumberFault(const QString& number, const QDate& today, bool checkRegion = true);
    // The number as it may stand in the log: region and last four characters only.
    static QString MaskedNumber(const QString& number);

    // The check character (ISO 7064 MOD 11-2) of 17 digits; empty if they are not 17 digits.
    static QString CheckCharOf(const QString& first17);

private:
    bool Fail(const QString& text, const QString& close = QStringLiteral("】"));
    void ShowWarningBox() const;
    bool AskConfirmation() const;

    RegionLookup m_regionLookup;
};
