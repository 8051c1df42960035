/*
 * Produces one column-to-value map per call to next() for a fugitive, surveillance or local list,
 * in the column names of that kind. Hit numbers come first, trimmed and upper-cased; later entries
 * take a synthetic 18-character number from the kind's own index range. Names, cases, units and
 * officers cycle through fixed pools by entry index, so an index always yields the same values.
 * Keys share a per-generator prefix, and local keys advance through TBlankOper::NextBlankId.
 */
#include "ListGenerator.h"

#include "BlankOper.h"
#include "Clock.h"
#include "IDCardCheck.h"

#include <QDate>
#include <QUuid>

#include <iterator>

namespace {
// Region codes of the synthetic numbers; with 20 000 birth days and 1 000 serials per code
// each code gives 20 million distinct numbers.
const char* const Regions[] = {"110101", "310104", "440305", "510107", "650102", "420106", "330106", "210102"};
constexpr qint64 PerRegion = 20000000;
// Index ranges of the synthetic numbers: each list and the unlisted numbers have their own.
constexpr qint64 KindOffset = 40000000;

const char* const Surnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄",
                                "周", "吴", "徐", "孙", "马", "朱", "胡", "郭"};
const char* const GivenNames[] = {"伟", "芳", "娜", "敏", "静", "强",   "磊",   "军",   "洋",   "勇",
                                  "艳", "杰", "涛", "明", "超", "秀英", "建华", "国庆", "海燕", "志强"};
const char* const Cases[] = {"涉嫌盗窃案", "涉嫌诈骗案",     "涉嫌故意伤害案",
                             "涉嫌抢劫案", "涉嫌非法拘禁案", "涉嫌寻衅滋事案"};
const char* const Units[] = {"市公安局刑侦支队", "区公安分局经侦大队", "县公安局治安大队", "市公安局禁毒支队"};
const char* const Officers[] = {"张警官", "李警官", "王警官", "赵警官"};
const char* const CategoryNames[] = {"涉恐人员", "其他人员", "肇事肇祸精神病人", "涉稳人员", "涉毒人员",
                                     "上访人员", "涉枪人员", "涉爆人员",         "非访人员", "布控人员"};
const char* const DefaultPersonTypes[] = {"重点关注人员", "涉稳人员", "涉毒人员", "刑满释放人员", "其他人员"};

// The index wraps around the pool, so any index picks an entry, e.g. index 10 in the four-entry
// Units gives Units[2].
template <std::size_t N> QString pick(const char* const (&pool)[N], qint64 index)
{
    return QString::fromUtf8(pool[std::size_t(index) % N]);
}

QString personName(qint64 i)
{
    // Separate multipliers vary surname and given name independently; with pools of 16 and 20 the
    // pair repeats every 80 indices, e.g. i = 0 gives Surnames[3] + GivenNames[5].
    return pick(Surnames, i * 7 + 3) + pick(GivenNames, i * 13 + 5);
}
} // namespace

ListGenerator::ListGenerator(TListFeed::Kind kind, const QStringList& hits, const QString& firstLocalId,
                             QStringList personTypes, qint64 firstNumber)
    : m_kind(kind), m_hits(hits), m_localId(firstLocalId), m_personTypes(std::move(personTypes)),
      m_today(Clock::now().toString(QStringLiteral("yyyyMMdd"))),
      m_now(Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"))), m_firstNumber(firstNumber)
{
    // The local list picks F_RYLB by i modulo this list's size, so it must not stay empty.
    if (m_personTypes.isEmpty()) {
        for (const char* type : DefaultPersonTypes)
            m_personTypes << QString::fromUtf8(type);
    }
    // Keys in ascending order keep the primary key's inserts at the end of its index; the
    // time and a random part keep the keys of two runs apart.
    m_keyPrefix = QStringLiteral("G") + m_now + QUuid::createUuid().toString(QUuid::Id128).left(4).toUpper();
}

qint64 ListGenerator::RangeStart(TListFeed::Kind kind)
{
    // Any kind other than Fugitive and Surveillance maps to the third range, starting at 80 000
    // 000.
    return kind == TListFeed::Kind::Fugitive ? 0 : kind == TListFeed::Kind::Surveillance ? KindOffset : 2 * KindOffset;
}

qint64 ListGenerator::UnlistedStart()
{
    return 3 * KindOffset;
}

QString ListGenerator::SyntheticNumber(qint64 n)
{
    const qint64 region = (n / PerRegion) % qint64(std::size(Regions));
    const qint64 inRegion = n % PerRegion;
    // Example: n = 40 000 123 gives region index 2, inRegion 123, day 0 (1950-01-01) and serial
    // 123; n = 25 001 gives 1950-01-26 and serial 001.
    const QDate birth = QDate(1950, 1, 1).addDays(inRegion / 1000);
    const QString first17 = QString::fromLatin1(Regions[region]) + birth.toString(QStringLiteral("yyyyMMdd")) +
                            QStringLiteral("%1").arg(inRegion % 1000, 3, 10, QLatin1Char('0'));
    // The 18th character is the check character computed from the first 17.
    return first17 + TIDCardCheck::CheckCharOf(first17);
}

QHash<QString, QString> ListGenerator::next()
{
    const qint64 i = m_index++;
    const QString number =
        i < m_hits.size() ? m_hits.at(i).trimmed().toUpper() : SyntheticNumber(RangeStart(m_kind) + m_firstNumber + i);
    // Zero-padding to 10 digits keeps string order equal to index order.
    const QString key = m_keyPrefix + QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'));
    const QString name = personName(i);
    const QString region = number.left(6);
    // A number that is not 18 characters is read as the 15-digit form, whose 6-digit birth date
    // lacks the century.
    const QString birth = number.size() == 18 ? number.mid(6, 8) : QStringLiteral("19") + number.mid(6, 6);
    // The parity of the sequence digit gives the sex, odd "1" and even "2"; the 15-digit form has
    // it at index 14 instead of 16.
    const QString sex = (number.size() == 18 ? number.at(16) : number.at(14)).digitValue() % 2 ? "1" : "2";
    QHash<QString, QString> plain;
    switch (m_kind) {
    case TListFeed::Kind::Fugitive:
        plain = {{"RYID", key},
                 {"RYBH", QStringLiteral("T") + number},
                 {"XM", name},
                 {"XB_DM", sex},
                 {"CSRQ_SX", birth},
                 {"CSRQ_XX", birth},
                 {"SFZH", number},
                 {"SFZH18", number.size() == 18 ? number : QString()},
                 {"MZ_DM", QStringLiteral("01")},
                 {"HJD_QH", region},
                 {"HJD_XZ", QStringLiteral("户籍地址") + region},
                 {"AJLB_DM", QStringLiteral("050")},
                 {"JYAQ", pick(Cases, i)},
                 {"ZB_DWXC", pick(Units, i)},
                 {"ZB_LXR", pick(Officers, i)},
                 {"ZB_LXFS", QStringLiteral("0101234%1").arg(i % 10000, 4, 10, QLatin1Char('0'))},
                 {"DJ_RQ", m_today},
                 {"LRSJ", m_now}};
        break;
    case TListFeed::Kind::Surveillance: {
        // Ten categories match the ten CategoryNames, so F_ZDRYLXDM is the index of F_ZDRYLX in
        // that pool.
        const qint64 category = i % 10;
        // Chosen numbers are always in force; of the others one in ten is relieved.
        const bool inForce = i < m_hits.size() || i % 10 != 9;
        plain = {{"F_ID", key},
                 {"F_NAME", name},
                 {"F_SEX", sex},
                 {"F_BIRTHDAYMIN", birth},
                 {"F_BIRTHDAYMAX", birth},
                 {"F_CARDID", number},
                 {"F_CARDID18", number.size() == 18 ? number : QString()},
                 {"F_NATIONALITY", QStringLiteral("01")},
                 {"F_HOMEREGION", region},
                 {"F_HOMEADDRESS", QStringLiteral("户籍地址") + region},
                 {"F_ORGID", pick(Units, i)},
                 {"F_DIRECTOR", pick(Officers, i)},
                 {"F_LINKWAY", QStringLiteral("0101234%1").arg(i % 10000, 4, 10, QLatin1Char('0'))},
                 {"F_NOTE", pick(Cases, i)},
                 {"F_ISRELIEVE", inForce ? QStringLiteral("0") : QStringLiteral("1")},
                 {"F_DEADLINE", QStringLiteral("20991231")},
                 {"F_INPUTTIME", m_now},
                 {"F_ZDRYLX", pick(CategoryNames, category)},
                 {"F_ZDRYLXDM", QString::number(category)}};
        break;
    }
    case TListFeed::Kind::Local:
        plain = {{"F_ID", m_localId},
                 {"F_Name", name},
                 {"F_CardNum", number},
                 {"F_Nation", QStringLiteral("01")},
                 {"F_Sex", sex},
                 {"F_Region", region},
                 {"F_RegionAddress", QStringLiteral("户籍地址") + region},
                 {"F_RYLB", m_personTypes.at(i % m_personTypes.size())},
                 {"F_AQJJ", pick(Cases, i)},
                 {"F_AddTime", m_now},
                 {"F_AddPerson", QStringLiteral("kestrel-admin")},
                 {"F_OperTime", m_now},
                 {"F_OperPerson", QStringLiteral("kestrel-admin")}};
        // Each local entry uses the current id and then advances it for the next call.
        m_localId = TBlankOper::NextBlankId(m_localId);
        break;
    }
    return plain;
}
