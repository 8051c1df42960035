#pragma once

#include <QString>
#include <QVariantMap>

#include <array>
#include <utility>

// The registration columns that domestic and foreign persons share, read and bound by name,
// and the person columns that the domestic table and the alarm tables share: the one mapping
// of a registration to its columns.
namespace PersonRowFields {

// The person of a domestic registration (TLPersonInfo): T_LPerson, T_AlarmInfo, T_AlarmGWRY.
template <typename Info> const auto& PersonColumns()
{
    static const std::array<std::pair<const char*, QString Info::*>, 11> columns{{
        {"F_PersonId", &Info::PersonId},
        {"F_Name", &Info::Name},
        {"F_Name_PY", &Info::Name_PY},
        {"F_Sex", &Info::Sex},
        {"F_Nation", &Info::Nation},
        {"F_BirthDay", &Info::BirthDay},
        {"F_CardType", &Info::CardType},
        {"F_CardNum", &Info::CardNum},
        {"F_Region", &Info::Region},
        {"F_Address", &Info::Address},
        {"F_CollectType", &Info::CollectType},
    }};
    return columns;
}

template <typename Info> void BindPerson(const Info& info, QVariantMap& values)
{
    for (const auto& [column, member] : PersonColumns<Info>())
        values.insert(QLatin1String(column), info.*member);
}

// field(column) gives the column's trimmed text.
template <typename Info, typename Field> void ReadPerson(Info& info, const Field& field)
{
    for (const auto& [column, member] : PersonColumns<Info>())
        info.*member = field(column);
}

// What an alarm keeps of the registration besides the person: when and where it was made.
template <typename Info> void BindAlarmRegistration(const Info& info, QVariantMap& values)
{
    values.insert(QStringLiteral("F_RegTime"), info.RegTime);
    values.insert(QStringLiteral("F_CompanyNum"), info.CompanyNum);
    values.insert(QStringLiteral("F_TerminalNum"), info.TerminalNum);
}

// The registration columns of both kinds of person (TLPersonInfo, TFPersonInfo).
template <typename Info> const auto& RegistrationColumns()
{
    static const std::array<std::pair<const char*, QString Info::*>, 8> columns{{
        {"F_RegPerson", &Info::RegPerson},
        {"F_RegTime", &Info::RegTime},
        {"F_RegLinkType", &Info::RegLinkType},
        {"F_IsUpload", &Info::IsUpload},
        {"F_UploadTime", &Info::UploadTime},
        {"F_CompanyNum", &Info::CompanyNum},
        {"F_TerminalNum", &Info::TerminalNum},
        {"F_Version", &Info::Version},
    }};
    return columns;
}

template <typename Info, typename Field> void ReadRegistration(Info& info, const Field& field)
{
    for (const auto& [column, member] : RegistrationColumns<Info>())
        info.*member = field(column);
}

template <typename Info> void BindRegistration(const Info& info, QVariantMap& values)
{
    for (const auto& [column, member] : RegistrationColumns<Info>())
        values.insert(QLatin1String(column), info.*member);
}

} // namespace PersonRowFields
