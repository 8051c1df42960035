/*
 * Turns a domestic or foreign registration into the name-to-text map that a report dataset
 * exposes, then puts that map and a few free variables into an HTML template. Both field builders
 * use addCommon for the fields the two info types share, and each adds its own. Each raw code is
 * paired with an F_Temp display text, looked up in the caller's TCodeNameCache. Fill does not
 * depend on the builders and only needs the finished maps.
 */
#include "PersonSheet.h"

#include "CodeNames.h"
#include "DateOper.h"
#include "PersonQueryStore.h"

#include <QRegularExpression>

namespace {
// Works for any info type with these members. The F_Temp keys carry display text beside the raw
// values. The upload time shows only once the record is uploaded; before that, the upload status
// text takes its place.
template <typename Info> void addCommon(QMap<QString, QString>& f, const Info& info, TCodeNameCache& names)
{
    f[QStringLiteral("F_PersonId")] = info.PersonId;
    f[QStringLiteral("F_Sex")] = info.Sex;
    f[QStringLiteral("F_Birthday")] = info.BirthDay;
    f[QStringLiteral("F_CardType")] = info.CardType;
    f[QStringLiteral("F_CardNum")] = info.CardNum;
    f[QStringLiteral("F_RegPerson")] = info.RegPerson;
    f[QStringLiteral("F_RegTime")] = info.RegTime;
    f[QStringLiteral("F_UploadTime")] = info.UploadTime;
    f[QStringLiteral("F_IsUpload")] = info.IsUpload;
    f[QStringLiteral("F_TempSex")] = names.Name(QStringLiteral("001"), info.Sex);
    f[QStringLiteral("F_TempBirthday")] = PersonTexts::DateText(info.BirthDay, false);
    f[QStringLiteral("F_TempRegTime")] = PersonTexts::DateText(info.RegTime, true);
    f[QStringLiteral("F_TempUploadTime")] = PersonTexts::IsUploaded(info.IsUpload)
                                                ? PersonTexts::DateText(info.UploadTime, true)
                                                : PersonTexts::UploadText(info.IsUpload);
}
} // namespace

QMap<QString, QString> PersonSheet::DomesticFields(const TLPersonInfo& info, TCodeNameCache& names)
{
    QMap<QString, QString> f;
    addCommon(f, info, names);
    f[QStringLiteral("F_Name")] = info.Name;
    f[QStringLiteral("F_Nation")] = info.Nation;
    f[QStringLiteral("F_Region")] = info.Region;
    f[QStringLiteral("F_Address")] = info.Address;
    f[QStringLiteral("F_TempCardType")] = names.Name(QStringLiteral("004"), info.CardType);
    f[QStringLiteral("F_TempNation")] = names.Name(QStringLiteral("002"), info.Nation);
    f[QStringLiteral("F_TempRegion")] = names.RegionName(info.Region);
    return f;
}

QMap<QString, QString> PersonSheet::ForeignFields(const TFPersonInfo& info, TCodeNameCache& names)
{
    QMap<QString, QString> f;
    addCommon(f, info, names);
    f[QStringLiteral("F_SurName")] = info.SurName;
    f[QStringLiteral("F_EngName")] = info.EngName;
    f[QStringLiteral("F_Nationality")] = info.Nationality;
    f[QStringLiteral("F_TempCardType")] = names.Name(QStringLiteral("005"), info.CardType);
    f[QStringLiteral("F_TempNationality")] = names.Name(QStringLiteral("003"), info.Nationality);
    return f;
}

QString PersonSheet::Fill(const QString& html, const QString& dataset, const QMap<QString, QString>& fields,
                          const QMap<QString, QString>& variables)
{
    // Matches [Name] or [Set."Field"], with group 1 holding the dataset and left empty for a
    // variable. With variables {CompanyName: A}, dataset OUT_LDB and F_Name "<B>", the text
    // "[CompanyName] [OUT_LDB."F_Name"] [x]" becomes "A &lt;B&gt; [x]".
    static const QRegularExpression templateField(QStringLiteral(R"re(\[(?:(\w+)\.")?(\w+)"?\])re"));
    QString out;
    qsizetype last = 0;
    auto it = templateField.globalMatch(html);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString set = match.captured(1);
        const QString name = match.captured(2);
        QString value;
        // Skipping leaves last unchanged, so an unmatched placeholder is copied as it stands along
        // with the text after it. A dataset field missing from the map becomes empty.
        if (set.isEmpty() && variables.contains(name))
            value = variables.value(name);
        else if (!set.isEmpty() && set == dataset)
            value = fields.value(name);
        else
            continue;
        out += html.mid(last, match.capturedStart() - last);
        out += value.toHtmlEscaped();
        last = match.capturedEnd();
    }
    out += html.mid(last);
    return out;
}
