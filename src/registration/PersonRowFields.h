#pragma once

#include <QString>
#include <QVariantMap>

// The registration columns that domestic and foreign persons share, read and bound by name.
namespace PersonRowFields {

// field(column) gives the column's trimmed text.
template <typename Info, typename Field> void ReadRegistration(Info& info, const Field& field)
{
    info.RegPerson = field("F_RegPerson");
    info.RegTime = field("F_RegTime");
    info.RegLinkType = field("F_RegLinkType");
    info.IsUpload = field("F_IsUpload");
    info.UploadTime = field("F_UploadTime");
    info.CompanyNum = field("F_CompanyNum");
    info.TerminalNum = field("F_TerminalNum");
    info.Version = field("F_Version");
}

template <typename Info> void BindRegistration(const Info& info, QVariantMap& values)
{
    values.insert(QStringLiteral("F_RegPerson"), info.RegPerson);
    values.insert(QStringLiteral("F_RegTime"), info.RegTime);
    values.insert(QStringLiteral("F_RegLinkType"), info.RegLinkType);
    values.insert(QStringLiteral("F_IsUpload"), info.IsUpload);
    values.insert(QStringLiteral("F_UploadTime"), info.UploadTime);
    values.insert(QStringLiteral("F_CompanyNum"), info.CompanyNum);
    values.insert(QStringLiteral("F_TerminalNum"), info.TerminalNum);
    values.insert(QStringLiteral("F_Version"), info.Version);
}

} // namespace PersonRowFields
