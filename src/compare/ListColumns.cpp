/*
 * Each list's column order and base64 set are built once, as function-local statics, and returned
 * by reference, so every caller shares the same copy. Positions in these lists are positions in a
 * stored row, so reordering a list moves where each value is written. SurveillanceStored extends
 * Surveillance rather than repeating it. Joined turns any list into the column part of a
 * statement.
 */
#include "ListColumns.h"

namespace ListColumns {

const QStringList& Fugitive()
{
    // The order here is the order of values in a row written to the table, and the index of RYID
    // is the key position callers look up.
    static const QStringList columns = {
        "RYID",    "RYBH",    "JRYBH",   "XM",         "XB_DM",   "CSRQ_SX",    "CSRQ_XX",  "SFZH",     "MZ_DM",
        "SG",      "KY_DM",   "ZY_DM",   "HJD_QH",     "HJD_XZ",  "XZD_QH",     "XZD_XZ",   "JG_QH",    "JG_XZ",
        "ZWBH",    "DNA",     "RYFJXX",  "AJBH",       "AJLB_DM", "ZTLX_DM",    "JJ",       "JYAQ",     "TPRQ",
        "TPFX_QH", "LASJ",    "LA_DWQH", "LA_DWDM",    "LA_DWXC", "LA_DWXT_DM", "ZB_DWQH",  "ZB_DWDM",  "ZB_DWXC",
        "ZB_LXR",  "ZB_LXFS", "DJ_TBR",  "DJ_RQ",      "DJ_SPR",  "DBJB_DM",    "TJLBH",    "BLYY",     "BLBS",
        "SP",      "SPYY",    "LR_DWDM", "LRR",        "LRSJ",    "XG_DWDM",    "XGR",      "XGSJ",     "SC_DWDM",
        "SCR",     "SCSJ",    "SC_DWXC", "SC_DWXT_DM", "SC_SPR",  "ZKBZ",       "RBKSJ_DJ", "RBKSJ_CX", "RBKSJ_SC",
        "SY_DWDM", "SBSJ",    "SFZH18"};
    // The static lives for the whole program, so the returned reference never dangles.
    return columns;
}

const QStringList& Surveillance()
{
    static const QStringList columns = {
        "F_ID",          "F_NAME",         "F_AGNAME",      "F_SEX",        "F_BIRTHDAYMIN",
        "F_BIRTHDAYMAX", "F_CARDID",       "F_NATIONALITY", "F_HOMEREGION", "F_HOMEADDRESS",
        "F_NOWREGION",   "F_NOWADDRESS",   "F_CARDKIND1",   "F_CARDID1",    "F_CARDKIND2",
        "F_CARDID2",     "F_STATURE",      "F_CASEKIND",    "F_PRIZE",      "F_DIRECTORGREGION",
        "F_ORGID",       "F_DIRECTOR",     "F_LINKWAY",     "F_NOTE",       "F_ISRELIEVE",
        "F_SCHEMENUM",   "F_AFFECTREGION", "F_DEADLINE",    "F_CARDID18",   "F_ALARMMETHOD",
        "F_INPUTPERSON", "F_INPUTTIME",    "F_OPEPERSON",   "F_OPETIME",    "F_INPUTORGID",
        "F_DIRECTORTEL", "F_GSORGID",      "F_ZDRYLX"};
    return columns;
}

const QStringList& SurveillanceStored()
{
    // Built from Surveillance() on first use, so the 38 shared columns keep their order and
    // F_ZDRYLXDM always comes last, at index 38; a column added to Surveillance moves it along.
    static const QStringList columns = Surveillance() + QStringList{QStringLiteral("F_ZDRYLXDM")};
    return columns;
}

const QStringList& Local()
{
    static const QStringList columns = {"F_ID",         "F_Name",      "F_CardNum",       "F_Nation",
                                        "F_Sex",        "F_Region",    "F_RegionAddress", "F_NowRegion",
                                        "F_NowAddress", "F_RYLB",      "F_AQJJ",          "F_Note",
                                        "F_AddTime",    "F_AddPerson", "F_OperTime",      "F_OperPerson"};
    return columns;
}

const QSet<QString>& FugitiveBase64()
{
    // Only membership matters here, not order; names must match the column names exactly, case
    // included, for a lookup to find them.
    static const QSet<QString> columns = {"SFZH",    "SFZH18",  "XM",     "XB_DM",   "CSRQ_SX",
                                          "CSRQ_XX", "MZ_DM",   "HJD_QH", "HJD_XZ",  "XZD_QH",
                                          "XZD_XZ",  "ZB_DWXC", "ZB_LXR", "ZB_LXFS", "JYAQ"};
    return columns;
}

const QSet<QString>& SurveillanceBase64()
{
    // F_ZDRYLX is coded here but F_ZDRYLXDM, present only in SurveillanceStored, is not, so the
    // extra column stays plain.
    static const QSet<QString> columns = {"F_ZDRYLX",     "F_CARDID",      "F_CARDID18",    "F_NAME",
                                          "F_SEX",        "F_BIRTHDAYMIN", "F_BIRTHDAYMAX", "F_NATIONALITY",
                                          "F_HOMEREGION", "F_HOMEADDRESS", "F_NOWREGION",   "F_NOWADDRESS",
                                          "F_ORGID",      "F_DIRECTOR",    "F_LINKWAY",     "F_NOTE"};
    return columns;
}

QString Joined(const QStringList& columns)
{
    // No quoting is added, so each name goes into the text as it is; an empty list gives an empty
    // string.
    return columns.join(QLatin1Char(','));
}

} // namespace ListColumns
