#pragma once

#include "FPersonInfo.h"
#include "LPersonInfo.h"

#include <QMap>
#include <QString>

class TCodeNameCache;

// The printed person sheet: the fields of the report datasets ("OUT_LDB" domestic, "OUT_FDB"
// foreign) computed from a registration, and the template filled with them. A template is
// HTML under Report/ with [Variable] and [OUT_LDB."F_Field"] placeholders; every value goes
// in HTML-escaped, so a name with "<" or "&" prints as typed.
namespace PersonSheet {
inline const QString DomesticDataset = QStringLiteral("OUT_LDB");
inline const QString ForeignDataset = QStringLiteral("OUT_FDB");
inline const QString DomesticTemplate = QStringLiteral("Report/LPersonInfo.html");
inline const QString ForeignTemplate = QStringLiteral("Report/FPersonInfo.html");
// The picture's name in the template (<img src="LPicture">).
inline const QString DomesticPicture = QStringLiteral("LPicture");
inline const QString ForeignPicture = QStringLiteral("FPicture");

QMap<QString, QString> DomesticFields(const TLPersonInfo& info, TCodeNameCache& names);
QMap<QString, QString> ForeignFields(const TFPersonInfo& info, TCodeNameCache& names);

// Replaces [Name] of a given variable and every [dataset."Field"] of the dataset (empty for a
// field without a value); other bracketed text stays.
QString Fill(const QString& html, const QString& dataset, const QMap<QString, QString>& fields,
             const QMap<QString, QString>& variables);
} // namespace PersonSheet
