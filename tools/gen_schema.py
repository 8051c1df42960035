#!/usr/bin/env python3
"""Generate db/schema/sqlite.sql and db/schema/postgresql.sql from one table list.

Both files create the same tables, columns, keys, indexes, views and the alarm
number sequence, so the two databases stay equivalent; only the dialect parts
differ (keys assigned by the database, binary columns, the sequence, the
trigger that stamps T_PersonStat.F_UpdateTime, prefix-search indexes, and the
CHECK constraints with which SQLite enforces the column widths).

Usage: tools/gen_schema.py [output directory]
"""

import os
import sys

# Column kinds: ("text", width), "int", "blob", "key" (numeric row key assigned
# by the database). Widths are characters.
T = lambda n: ("text", n)  # noqa: E731
INT, BLOB, KEY = "int", "blob", "key"

# Widths of columns that the outside feeds fill with base64 text.
B_CODE, B_NAME, B_ADDR, B_LONG = 100, 400, 1000, 8000

LPERSON = [
    ("F_PersonId", T(30)), ("F_Name", T(30)), ("F_Name_PY", T(200)), ("F_Sex", T(1)), ("F_Nation", T(2)),
    ("F_BirthDay", T(8)), ("F_CardType", T(2)), ("F_CardNum", T(18)), ("F_Region", T(6)), ("F_Address", T(200)),
    ("F_OrderId", T(20)), ("F_RegPerson", T(30)), ("F_RegTime", T(14)), ("F_RegLinkType", T(30)),
    ("F_IsUpload", T(1)), ("F_UploadTime", T(14)), ("F_CompanyNum", T(50)), ("F_TerminalNum", T(20)),
    ("F_Version", T(30)), ("F_CollectType", T(1)),
]
FPERSON = [
    ("F_PersonId", T(30)), ("F_SurName", T(40)), ("F_EngName", T(40)), ("F_Sex", T(1)), ("F_Birthday", T(8)),
    ("F_Nationality", T(3)), ("F_CardType", T(2)), ("F_CardNum", T(40)), ("F_VisaType", T(20)),
    ("F_VisaNum", T(40)), ("F_StayDate", T(20)), ("F_VisaOrg", T(100)), ("F_EnterDate", T(14)),
    ("F_EnterPort", T(100)), ("F_OrderId", T(20)), ("F_RegPerson", T(30)), ("F_RegTime", T(14)),
    ("F_RegLinkType", T(30)), ("F_IsUpload", T(1)), ("F_UploadTime", T(14)), ("F_CompanyNum", T(50)),
    ("F_TerminalNum", T(20)), ("F_Version", T(30)),
]
# The alarm query of one type over a period: counted within the index, paged in its order
# (also the look-up by type alone).
ALARM_TYPE_TIME = ["F_AlarmType", "F_AlarmTime", "F_AlarmId"]
# (F_RegTime, F_PersonId) orders the person query's pages.
LPERSON_INDEXES = [
    ["F_RegTime", "F_PersonId"], ["F_Name"], ["F_Name_PY"], ["F_CardNum"], ["F_Sex"], ["F_IsUpload"], ["F_UploadTime"],
    ["F_Region", "F_RegTime", "F_PersonId"], ["F_OrderId"], ["F_CollectType", "F_OrderId"], ["F_TerminalNum", "F_OrderId"],
    ["F_TerminalNum", "F_RegTime"], ["F_TerminalNum", "F_PersonId"],
]
FPERSON_INDEXES = [
    ["F_RegTime", "F_PersonId"], ["F_SurName"], ["F_EngName"], ["F_CardNum"],
    ["F_Nationality", "F_RegTime", "F_PersonId"], ["F_IsUpload"],
    ["F_UploadTime"], ["F_OrderId"], ["F_TerminalNum", "F_RegTime"], ["F_TerminalNum", "F_PersonId"],
]
# Only the rows still to upload: counting them reads this index, whatever the rows on file.
# A query must repeat the condition word for word to use it.
NOT_UPLOADED = "F_IsUpload <> '1'"
PERSON_PARTIAL_INDEXES = [("NotUploaded", ["F_PersonId"], NOT_UPLOADED)]

# Person columns copied into both alarm tables.
ALARM_PERSON = [
    ("F_PersonId", T(30)), ("F_Name", T(30)), ("F_Name_Py", T(200)), ("F_Sex", T(1)), ("F_Nation", T(2)),
    ("F_BirthDay", T(8)), ("F_CardType", T(2)), ("F_CardNum", T(18)), ("F_Region", T(6)), ("F_Address", T(200)),
    ("F_RegTime", T(14)), ("F_CompanyNum", T(50)), ("F_TerminalNum", T(20)), ("F_CollectType", T(1)),
]
ALARM_ID = ("F_AlarmId", T(40))
# How the hit was found: empty at the card, "L" compared late from the local outbox,
# "H" in hindsight (a list entry that arrived after the registration).
FOUND_BY = ("F_FoundBy", T(1))

LKRY = [
    ("F_ID", T(28)), ("F_Name", T(30)), ("F_CardNum", T(18)), ("F_Nation", T(10)), ("F_Sex", T(1)),
    ("F_Region", T(6)), ("F_RegionAddress", T(200)), ("F_NowRegion", T(6)), ("F_NowAddress", T(200)),
    ("F_RYLB", T(50)), ("F_AQJJ", T(4000)), ("F_Note", T(2000)), ("F_AddTime", T(14)), ("F_AddPerson", T(30)),
    ("F_OperTime", T(14)), ("F_OperPerson", T(30)),
]

# Surveillance list, in the column order in which alarms copy it; F_ZDRYLXDM
# is not copied and follows separately.
BKRY = [
    ("F_ID", T(64)), ("F_NAME", T(B_NAME)), ("F_AGNAME", T(B_NAME)), ("F_SEX", T(B_CODE)),
    ("F_BIRTHDAYMIN", T(B_CODE)), ("F_BIRTHDAYMAX", T(B_CODE)), ("F_CARDID", T(64)), ("F_NATIONALITY", T(B_CODE)),
    ("F_HOMEREGION", T(B_CODE)), ("F_HOMEADDRESS", T(B_ADDR)), ("F_NOWREGION", T(B_CODE)),
    ("F_NOWADDRESS", T(B_ADDR)), ("F_CARDKIND1", T(B_CODE)), ("F_CARDID1", T(B_CODE)), ("F_CARDKIND2", T(B_CODE)),
    ("F_CARDID2", T(B_CODE)), ("F_STATURE", T(B_CODE)), ("F_CASEKIND", T(B_CODE)), ("F_PRIZE", T(B_ADDR)),
    ("F_DIRECTORGREGION", T(B_CODE)), ("F_ORGID", T(B_CODE)), ("F_DIRECTOR", T(B_NAME)), ("F_LINKWAY", T(B_NAME)),
    ("F_NOTE", T(B_LONG)), ("F_ISRELIEVE", T(10)), ("F_SCHEMENUM", T(B_CODE)), ("F_AFFECTREGION", T(B_ADDR)),
    ("F_DEADLINE", T(20)), ("F_CARDID18", T(64)), ("F_ALARMMETHOD", T(B_CODE)), ("F_INPUTPERSON", T(B_NAME)),
    ("F_INPUTTIME", T(B_CODE)), ("F_OPEPERSON", T(B_NAME)), ("F_OPETIME", T(B_CODE)), ("F_INPUTORGID", T(B_CODE)),
    ("F_DIRECTORTEL", T(B_NAME)), ("F_GSORGID", T(B_CODE)), ("F_ZDRYLX", T(200)),
]
ZDRYLXDM = ("F_ZDRYLXDM", T(20))

# Fugitive list, 66 columns in the order in which alarms copy it.
ZTRY_WIDTHS = {
    "RYID": 64, "SFZH": 64, "SFZH18": 64,
    "XM": B_NAME, "DJ_TBR": B_NAME, "DJ_SPR": B_NAME, "ZB_LXR": B_NAME, "ZB_LXFS": B_NAME, "LRR": B_NAME,
    "XGR": B_NAME, "SCR": B_NAME, "SC_SPR": B_NAME,
    "HJD_XZ": B_ADDR, "XZD_XZ": B_ADDR, "JG_XZ": B_ADDR, "LA_DWXC": B_ADDR, "ZB_DWXC": B_ADDR, "SC_DWXC": B_ADDR,
    "DNA": B_LONG, "RYFJXX": B_LONG, "JJ": B_LONG, "JYAQ": B_LONG, "BLYY": B_LONG, "SPYY": B_LONG,
}
ZTRY_COLUMNS = """RYID RYBH JRYBH XM XB_DM CSRQ_SX CSRQ_XX SFZH MZ_DM SG KY_DM ZY_DM HJD_QH HJD_XZ XZD_QH XZD_XZ
JG_QH JG_XZ ZWBH DNA RYFJXX AJBH AJLB_DM ZTLX_DM JJ JYAQ TPRQ TPFX_QH LASJ LA_DWQH LA_DWDM LA_DWXC LA_DWXT_DM
ZB_DWQH ZB_DWDM ZB_DWXC ZB_LXR ZB_LXFS DJ_TBR DJ_RQ DJ_SPR DBJB_DM TJLBH BLYY BLBS SP SPYY LR_DWDM LRR LRSJ
XG_DWDM XGR XGSJ SC_DWDM SCR SCSJ SC_DWXC SC_DWXT_DM SC_SPR ZKBZ RBKSJ_DJ RBKSJ_CX RBKSJ_SC SY_DWDM SBSJ
SFZH18""".split()
assert len(ZTRY_COLUMNS) == 66
ZTRY = [(c, T(ZTRY_WIDTHS.get(c, B_CODE))) for c in ZTRY_COLUMNS]


def table(name, columns, primary=None, unique=None, indexes=(), defaults=None, not_null=(), comment=None,
          partial_indexes=()):
    return {
        "name": name, "columns": columns, "primary": primary, "unique": unique, "indexes": list(indexes),
        "defaults": defaults or {}, "not_null": set(not_null), "comment": comment,
        "partial_indexes": list(partial_indexes),
    }


TABLES = [
    table("T_SysConfig", [
        ("F_ID", KEY), ("F_ItemId", T(10)), ("F_ItemValue", T(4000)), ("F_ItemMemo", T(4000)),
        ("F_ItemType", T(2)), ("F_OperTime", T(14)),
    ], unique=["F_ItemId"], not_null=["F_ItemId"],
        comment="Configuration items; values in their stored form (DES hex or base64)."),
    table("T_CODE", [
        ("F_ID", T(64)), ("F_CODETYPE", T(3)), ("F_CODE", T(100)), ("F_NAME", T(200)), ("F_NAME_PY", T(200)),
        ("F_ISSHOW", T(1)), ("F_ORDERID", INT), ("F_NOTE", T(500)), ("F_OPERTIME", T(14)),
        ("F_MODIFY_STAMP", T(32)), ("F_ISVALID", T(1)),
    ], primary=["F_CODETYPE", "F_CODE"], indexes=[["F_CODETYPE", "F_NAME"]],
        defaults={"F_ISSHOW": "'Y'", "F_ORDERID": "0", "F_ISVALID": "'Y'"},
        not_null=["F_CODETYPE", "F_CODE"], comment="Code lists; F_ORDERID is the display priority (higher first)."),
    table("T_REGION", [("F_CODE", T(100)), ("F_NAME", T(200)), ("F_NAME_PY", T(200))],
          primary=["F_CODE"], indexes=[["F_NAME"]], comment="Administrative regions, six-digit codes."),
    table("T_ZV_ORG", [("F_ID", T(64)), ("F_NAME", T(200))], primary=["F_ID"]),
    table("T_PersonStat", [
        ("F_COLLECTID", KEY), ("F_CLIENTID", T(64)), ("F_CollectType", T(1)), ("F_COLLECTNAME", T(50)),
        ("F_CollectDate", T(8)), ("F_CollectLNum", INT), ("F_CollectFNum", INT), ("F_CollectNum", INT),
        ("F_UpdateTime", T(14)),
    ], unique=["F_CLIENTID", "F_CollectType", "F_CollectDate"],
        indexes=[["F_CollectDate"], ["F_CollectType", "F_CLIENTID"]],
        defaults={"F_CollectLNum": "0", "F_CollectFNum": "0", "F_CollectNum": "0"},
        not_null=["F_CLIENTID", "F_CollectType", "F_CollectDate", "F_CollectLNum", "F_CollectFNum",
                  "F_CollectNum"],
        comment="Daily collection counts. One row per terminal, kind and day (the unique key lets a count be\n"
                "an upsert); F_UpdateTime is stamped by a trigger unless the statement sets it."),
    table("T_LPerson", LPERSON, primary=["F_PersonId"], indexes=LPERSON_INDEXES,
          partial_indexes=PERSON_PARTIAL_INDEXES,
          comment="Domestic registrations not yet uploaded."),
    table("T_Old_LPerson", LPERSON, primary=["F_PersonId"], indexes=LPERSON_INDEXES,
          comment="Domestic registrations already uploaded (history)."),
    table("T_FPerson", FPERSON, primary=["F_PersonId"], indexes=FPERSON_INDEXES,
          partial_indexes=PERSON_PARTIAL_INDEXES,
          comment="Foreign registrations not yet uploaded."),
    table("T_Old_FPerson", FPERSON, primary=["F_PersonId"], indexes=FPERSON_INDEXES,
          comment="Foreign registrations already uploaded (history)."),
    table("T_PersonPhoto", [
        ("F_PersonId", T(30)), ("F_PersonType", T(1)), ("F_Photo", BLOB), ("F_FLAG", T(1)), ("F_Time", T(14)),
    ], primary=["F_PersonId", "F_PersonType", "F_FLAG"], not_null=["F_PersonId", "F_PersonType", "F_FLAG"],
        comment="Registration photos (JPEG bytes): F_FLAG 0 card photo, 1 scene photo."),
    table("T_AlarmInfo", [ALARM_ID] + ALARM_PERSON + [
        ("F_AlarmTime", T(14)), ("F_AlarmType", T(2)), ("F_PERSONTYPE", T(10)), ("F_IsShow", T(1)),
        ("F_IsDeal", T(1)), ("F_DealResult", T(1)), ("F_DealTime", T(14)), ("F_DealNote", T(500)),
        ("F_DealPerson", T(30)), ("F_ClientId", T(64)), FOUND_BY,
    ], primary=["F_AlarmId"], indexes=[
        ["F_TerminalNum", "F_IsShow", "F_AlarmType"], ["F_AlarmTime"], ["F_Name"], ["F_CardNum"],
        ["F_IsDeal"], ["F_PersonId", "F_AlarmType"], ALARM_TYPE_TIME,
    ], comment="Fugitive, surveillance and local-control alarms."),
    table("T_AlarmGWRY", [ALARM_ID] + ALARM_PERSON + [
        ("F_AlarmTime", T(14)), ("F_AlarmType", T(2)), ("F_IsShow", T(1)), ("F_IsDeal", T(1)),
        ("F_CompareType", T(200)), FOUND_BY,
    ], primary=["F_AlarmId"], indexes=[
        ["F_TerminalNum", "F_IsShow", "F_AlarmType"], ["F_AlarmTime"], ["F_Name"], ["F_CardNum"],
        ["F_PersonId"], ALARM_TYPE_TIME,
    ], comment="High-risk (nation and region) alarms."),
    table("T_AlarmPhoto", [
        ("F_ID", T(50)), ALARM_ID, ("F_PersonType", T(1)), ("F_Photo", BLOB), ("F_Flag", T(1)), ("F_Time", T(14)),
    ], primary=["F_ID"], indexes=[["F_AlarmId", "F_Flag"]], comment="Photos of alarmed persons (JPEG bytes)."),
    table("T_LKRY_JBXX", LKRY, primary=["F_ID"], unique=["F_CardNum"], indexes=[
        ["F_OperTime"], ["F_AddTime"], ["F_Name"], ["F_RYLB"], ["F_Sex"],
    ], comment="Local control list, kept by this system; one entry per identity number, also when two\n"
               "workstations save the same person at once."),
    table("T_BKRY_JBXX", BKRY + [ZDRYLXDM], primary=["F_ID"], indexes=[
        ["F_CARDID"], ["F_CARDID18"], ["F_ISRELIEVE", "F_DEADLINE"], ["F_ZDRYLXDM"],
    ], comment="Surveillance list, filled by an outside feed; descriptive columns are base64 text."),
    table("T_ZTRY_JBXX", ZTRY, primary=["RYID"], indexes=[["SFZH"], ["SFZH18"]],
          comment="Fugitive list, filled by an outside feed; descriptive columns are base64 text."),
    table("T_AlarmLKRY", [ALARM_ID] + LKRY, indexes=[["F_AlarmId"]],
          comment="Local control list entry as it was at the alarm."),
    table("T_AlarmBKRY", [ALARM_ID] + BKRY + [ZDRYLXDM], indexes=[["F_AlarmId"]],
          comment="Surveillance list entry as it was at the alarm (or built from the online service's answer)."),
    table("T_AlarmZTRY", [ALARM_ID] + ZTRY, indexes=[["F_AlarmId"]],
          comment="Fugitive list entry as it was at the alarm."),
    table("T_OnlineCheck", [
        ("F_PersonId", T(30)), ("F_CardNum", T(18)), ("F_TerminalNum", T(20)), ("F_RegTime", T(14)),
        ("F_QueueTime", T(14)), ("F_Fallback", T(1)), ("F_Tries", INT), ("F_LastError", T(500)),
    ], primary=["F_PersonId"], indexes=[["F_TerminalNum", "F_QueueTime"]],
        defaults={"F_Fallback": "'0'", "F_Tries": "0"}, not_null=["F_PersonId", "F_TerminalNum"],
        comment="Registrations waiting for the remote key-person check (the service did not answer yet);\n"
                "F_Fallback 1: already checked against the local surveillance list."),
    table("T_USER", [
        ("F_UserId", T(10)), ("F_UserName", T(30)), ("F_UserPass", T(128)), ("F_UserPhone", T(30)),
        ("F_AddTime", T(14)), ("F_JobNum", T(20)),
    ], primary=["F_UserId"], indexes=[["F_JobNum"]], comment="Operator accounts."),
    table("T_USER_LOG", [("F_ID", T(64)), ("F_LogType", T(2)), ("F_LogTime", T(14)), ("F_LogContent", T(4000))],
          primary=["F_ID"], indexes=[["F_LogTime"], ["F_LogType", "F_LogTime"]],
          comment="Service log, written by the server side; read only."),
    table("T_ListCount", [("F_ListName", T(20)), ("F_Category", T(20)), ("F_Count", INT)],
          primary=["F_ListName", "F_Category"], defaults={"F_Count": "0"},
          not_null=["F_ListName", "F_Category", "F_Count"],
          comment="Entries of each control list (the surveillance list by F_ZDRYLXDM, the others under ''),\n"
                  "kept by triggers in the transaction that changes the list, whoever writes it, so the\n"
                  "screens read a few rows instead of counting the lists."),
    table("T_NotUploadCount", [("F_TableName", T(20)), ("F_Count", INT)], primary=["F_TableName"],
          defaults={"F_Count": "0"}, not_null=["F_TableName", "F_Count"],
          comment="Rows of T_LPerson and T_FPerson not flagged uploaded (%s), kept by triggers in the\n"
                  "transaction that registers, flags or cleans up, so the collection screen's count does\n"
                  "not grow with the registrations on file." % NOT_UPLOADED),
    table("T_PersonCount", [("F_TableName", T(20)), ("F_Count", INT)], primary=["F_TableName"],
          defaults={"F_Count": "0"}, not_null=["F_TableName", "F_Count"],
          comment="Rows of the current and history person tables, kept by triggers in the transaction\n"
                  "that registers or cleans up, so the person query's total without a filter does not\n"
                  "count the registrations on file."),
    table("T_GATEWAY_CONFIG", [
        ("F_ID", KEY), ("F_CLIENTID", T(64)), ("F_PARTTIME", T(20)), ("F_OPENTIME", T(10)),
        ("F_TERMINALNUM", T(20)),
    ], unique=["F_CLIENTID", "F_PARTTIME"], comment="Door-open time slots of the gates; a slot once per gate."),
]

# Columns searched with LIKE 'prefix%'. SQLite (case_sensitive_like on) uses the
# ordinary index for that; PostgreSQL needs a pattern index unless the database
# collation is C.
PREFIX_SEARCHED = [("T_AlarmGWRY", "F_AlarmTime"), ("T_LKRY_JBXX", "F_ID"), ("T_LPerson", "F_Name_PY"),
                   ("T_Old_LPerson", "F_Name_PY")]

# Columns of the person query's contains-filters (LIKE '%abc%'): trigram indexes on PostgreSQL.
CONTAINS_SEARCHED = [(t, c) for t in ("T_LPerson", "T_Old_LPerson") for c in ("F_Name", "F_CardNum", "F_Address")] + \
    [(t, c) for t in ("T_FPerson", "T_Old_FPerson") for c in ("F_SurName", "F_EngName", "F_CardNum")]

# SQLite has no trigram index: an FTS5 table with the trigram tokenizer per registration table
# holds the searched columns and the identifier, its rowid the registration row's rowid,
# kept by triggers.
def fts_name(table_name):
    return "FTS_" + table_name[2:]


def contains_searched_by_table():
    tables = {}
    for table_name, column in CONTAINS_SEARCHED:
        tables.setdefault(table_name, []).append(column)
    return tables


VIEWS = [
    ("V_LPerson", ["T_LPerson", "T_Old_LPerson"], LPERSON),
    ("V_FPerson", ["T_FPerson", "T_Old_FPerson"], FPERSON),
]

STATEMENT_RULE = [
    "Statement convention: every statement ends with a line that holds only \";\".",
    "A loader collects the lines up to such a line and runs them as one statement;",
    "a chunk of nothing but blank and \"--\" comment lines is skipped. Semicolons",
    "anywhere else (trigger bodies) belong to the statement. Every statement may",
    "run again on an existing database: objects are created only when missing.",
]


def column_type(kind, dialect):
    if kind == INT:
        return "INTEGER"
    if kind == BLOB:
        return "BLOB" if dialect == "sqlite" else "BYTEA"
    if kind == KEY:
        return ("INTEGER PRIMARY KEY AUTOINCREMENT" if dialect == "sqlite"
                else "INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
    return "VARCHAR(%d)" % kind[1]


def index_name(table_name, columns):
    return "IX_%s_%s" % (table_name, "_".join(c.replace("F_", "") for c in columns))


def create_table(t, dialect):
    width = max(len(name) for name, _ in t["columns"])
    parts = []
    for name, kind in t["columns"]:
        line = "    %s %s" % (name.ljust(width), column_type(kind, dialect))
        if name in t["not_null"]:
            line += " NOT NULL"
        if name in t["defaults"]:
            line += " DEFAULT " + t["defaults"][name]
        if dialect == "sqlite" and isinstance(kind, tuple):
            # SQLite keeps any length in a VARCHAR: refuse what PostgreSQL refuses, in characters
            # as it counts them, so both report a value that is too long.
            line += " CHECK (length(%s) <= %d)" % (name, kind[1])
        parts.append(line)
    if t["primary"]:
        parts.append("    CONSTRAINT PK_%s PRIMARY KEY (%s)" % (t["name"], ", ".join(t["primary"])))
    if t["unique"]:
        parts.append("    CONSTRAINT UQ_%s UNIQUE (%s)" % (t["name"], ", ".join(t["unique"])))
    out = []
    if t["comment"]:
        out += ["-- " + line for line in t["comment"].split("\n")]
    out.append("CREATE TABLE IF NOT EXISTS %s (" % t["name"])
    out.append(",\n".join(parts))
    out.append(")")
    out.append(";")
    for columns in t["indexes"]:
        out.append("CREATE INDEX IF NOT EXISTS %s ON %s (%s)" % (index_name(t["name"], columns), t["name"],
                                                               ", ".join(columns)))
        out.append(";")
    for suffix, columns, condition in t["partial_indexes"]:
        out.append("CREATE INDEX IF NOT EXISTS IX_%s_%s ON %s (%s) WHERE %s" % (t["name"], suffix, t["name"],
                                                                               ", ".join(columns), condition))
        out.append(";")
    return out


def create_view(name, tables, columns, dialect):
    names = [c for c, _ in columns]
    select = "SELECT %s,\n       F_TerminalNum AS F_CLIENTID\n  FROM %%s" % ",\n       ".join(names)
    body = "\nUNION ALL\n".join(select % t for t in tables)
    head = "CREATE VIEW IF NOT EXISTS" if dialect == "sqlite" else "CREATE OR REPLACE VIEW"
    return ["%s %s AS" % (head, name), body, ";"]


def column_indexes(columns, suffix, method):
    out = []
    for table_name, column in columns:
        out.append("CREATE INDEX IF NOT EXISTS %s_%s ON %s %s"
                   % (index_name(table_name, [column]), suffix, table_name, method % column))
        out.append(";")
    return out


def trigram_tables():
    out = ["-- Contains-searches (LIKE '%abc%', three characters and more) through FTS5 trigram",
           "-- tables, one per registration table, kept by triggers. A database that had rows before",
           "-- its table existed gets them copied once (the copy runs only while the table is empty)."]
    for table_name, columns in contains_searched_by_table().items():
        fts = fts_name(table_name)
        base = table_name[2:]
        names = ", ".join(["F_PersonId"] + columns)
        new_values = ", ".join("NEW." + c for c in ["F_PersonId"] + columns)
        out.append("CREATE VIRTUAL TABLE IF NOT EXISTS %s USING fts5(F_PersonId UNINDEXED, %s, tokenize = 'trigram')"
                   % (fts, ", ".join(columns)))
        out.append(";")
        out.append("INSERT INTO %s (rowid, %s)" % (fts, names))
        out.append("    SELECT rowid, %s FROM %s WHERE NOT EXISTS (SELECT 1 FROM %s)" % (names, table_name, fts))
        out.append(";")
        out.append("CREATE TRIGGER IF NOT EXISTS TRG_%s_FtsInsert AFTER INSERT ON %s" % (base, table_name))
        out.append("BEGIN")
        out.append("    INSERT INTO %s (rowid, %s) VALUES (NEW.rowid, %s);" % (fts, names, new_values))
        out.append("END")
        out.append(";")
        out.append("CREATE TRIGGER IF NOT EXISTS TRG_%s_FtsDelete AFTER DELETE ON %s" % (base, table_name))
        out.append("BEGIN")
        out.append("    DELETE FROM %s WHERE rowid = OLD.rowid;" % fts)
        out.append("END")
        out.append(";")
        out.append("CREATE TRIGGER IF NOT EXISTS TRG_%s_FtsUpdate AFTER UPDATE OF %s ON %s"
                   % (base, names, table_name))
        out.append("BEGIN")
        out.append("    DELETE FROM %s WHERE rowid = OLD.rowid;" % fts)
        out.append("    INSERT INTO %s (rowid, %s) VALUES (NEW.rowid, %s);" % (fts, names, new_values))
        out.append("END")
        out.append(";")
    return out


def sequence(dialect):
    if dialect == "postgresql":
        return [
            "-- Alarm numbers: SELECT nextval('SEQ_ALARMINFO_ALARMID') AS NEWID",
            "CREATE SEQUENCE IF NOT EXISTS SEQ_ALARMINFO_ALARMID START WITH 1 INCREMENT BY 1",
            ";",
        ]
    return [
        "-- Alarm numbers. SQLite has no sequences: this one-row table stands in for",
        "-- SEQ_ALARMINFO_ALARMID. The next value is taken atomically (SQLite >= 3.35) with",
        "--   UPDATE SEQ_ALARMINFO_ALARMID SET F_VALUE = F_VALUE + 1 WHERE F_ID = 1 RETURNING F_VALUE AS NEWID",
        "CREATE TABLE IF NOT EXISTS SEQ_ALARMINFO_ALARMID (",
        "    F_ID    INTEGER NOT NULL CHECK (F_ID = 1),",
        "    F_VALUE INTEGER NOT NULL DEFAULT 0,",
        "    CONSTRAINT PK_SEQ_ALARMINFO_ALARMID PRIMARY KEY (F_ID)",
        ")",
        ";",
        "INSERT INTO SEQ_ALARMINFO_ALARMID (F_ID, F_VALUE) VALUES (1, 0) ON CONFLICT DO NOTHING",
        ";",
    ]


def update_time_trigger(dialect):
    if dialect == "postgresql":
        return [
            "-- Stamps F_UpdateTime (local time, yyyyMMddHHmmss) when a statement leaves it",
            "-- empty on insert or unchanged on update.",
            "CREATE OR REPLACE FUNCTION FN_PersonStat_UpdateTime() RETURNS trigger AS $$",
            "BEGIN",
            "    IF (TG_OP = 'INSERT' AND COALESCE(NEW.F_UpdateTime, '') = '')",
            "       OR (TG_OP = 'UPDATE' AND NEW.F_UpdateTime IS NOT DISTINCT FROM OLD.F_UpdateTime) THEN",
            "        NEW.F_UpdateTime := to_char(localtimestamp, 'YYYYMMDDHH24MISS');",
            "    END IF;",
            "    RETURN NEW;",
            "END",
            "$$ LANGUAGE plpgsql",
            ";",
            "CREATE OR REPLACE TRIGGER TRG_PersonStat_UpdateTime BEFORE INSERT OR UPDATE ON T_PersonStat",
            "    FOR EACH ROW EXECUTE FUNCTION FN_PersonStat_UpdateTime()",
            ";",
        ]
    stamp = "strftime('%Y%m%d%H%M%S', 'now', 'localtime')"
    return [
        "-- Stamp F_UpdateTime (local time, yyyyMMddHHmmss) when a statement leaves it",
        "-- empty on insert or unchanged on update. The stamping UPDATE touches no",
        "-- count column, so it does not fire the update trigger again.",
        "CREATE TRIGGER IF NOT EXISTS TRG_PersonStat_InsertTime AFTER INSERT ON T_PersonStat",
        "    WHEN COALESCE(NEW.F_UpdateTime, '') = ''",
        "BEGIN",
        "    UPDATE T_PersonStat SET F_UpdateTime = %s WHERE F_COLLECTID = NEW.F_COLLECTID;" % stamp,
        "END",
        ";",
        "CREATE TRIGGER IF NOT EXISTS TRG_PersonStat_UpdateTime",
        "    AFTER UPDATE OF F_CollectLNum, F_CollectFNum, F_CollectNum ON T_PersonStat",
        "    WHEN NEW.F_UpdateTime IS OLD.F_UpdateTime",
        "BEGIN",
        "    UPDATE T_PersonStat SET F_UpdateTime = %s WHERE F_COLLECTID = NEW.F_COLLECTID;" % stamp,
        "END",
        ";",
    ]


# Control lists counted in T_ListCount, with the expression of their category.
COUNTED_LISTS = [("T_ZTRY_JBXX", None), ("T_BKRY_JBXX", "F_ZDRYLXDM"), ("T_LKRY_JBXX", None)]
COUNT_UPSERT = ("ON CONFLICT (F_ListName, F_Category) DO UPDATE SET F_Count = T_ListCount.F_Count + excluded.F_Count")


# PostgreSQL statement-trigger events with their transition tables.
PG_INSERT = ("Insert", "INSERT", "REFERENCING NEW TABLE AS new_rows")
PG_UPDATE = ("Update", "UPDATE", "REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows")
PG_DELETE = ("Delete", "DELETE", "REFERENCING OLD TABLE AS old_rows")


def pg_statement_triggers(kind, name, events):
    """TRG_<kind>_<table>_<event> calling FN_<kind>_<table>() on the events and on TRUNCATE."""
    out = []
    for suffix, event, referencing in events:
        out += ["CREATE OR REPLACE TRIGGER TRG_%s_%s_%s AFTER %s ON %s" % (kind, name, suffix, event, name),
                "    %s FOR EACH STATEMENT EXECUTE FUNCTION FN_%s_%s()" % (referencing, kind, name),
                ";"]
    out += ["CREATE OR REPLACE TRIGGER TRG_%s_%s_Truncate AFTER TRUNCATE ON %s" % (kind, name, name),
            "    FOR EACH STATEMENT EXECUTE FUNCTION FN_%s_%s()" % (kind, name),
            ";"]
    return out


def category_of(column, row):
    return "COALESCE(%s.%s, '')" % (row, column) if column else "''"


def list_count_triggers(dialect):
    out = ["-- List sizes in T_ListCount, kept in the changing statement's transaction."]
    if dialect == "postgresql":
        # Statement triggers over the transition tables: one upsert per statement (a COPY of a
        # million rows included), not one per row.
        for name, column in COUNTED_LISTS:
            category = "COALESCE(%s, '')" % column if column else "''"
            out += [
                "CREATE OR REPLACE FUNCTION FN_ListCount_%s() RETURNS trigger AS $$" % name,
                "BEGIN",
                "    IF TG_OP IN ('DELETE', 'UPDATE') THEN",
                "        INSERT INTO T_ListCount (F_ListName, F_Category, F_Count)",
                "        SELECT '%s', %s, -COUNT(*) FROM old_rows GROUP BY 2" % (name, category),
                "        %s;" % COUNT_UPSERT,
                "    END IF;",
                "    IF TG_OP IN ('INSERT', 'UPDATE') THEN",
                "        INSERT INTO T_ListCount (F_ListName, F_Category, F_Count)",
                "        SELECT '%s', %s, COUNT(*) FROM new_rows GROUP BY 2" % (name, category),
                "        %s;" % COUNT_UPSERT,
                "    END IF;",
                "    IF TG_OP = 'TRUNCATE' THEN",
                "        DELETE FROM T_ListCount WHERE F_ListName = '%s';" % name,
                "    END IF;",
                "    RETURN NULL;",
                "END",
                "$$ LANGUAGE plpgsql",
                ";",
            ]
            events = [PG_INSERT, PG_DELETE] + ([PG_UPDATE] if column else [])
            out += pg_statement_triggers("ListCount", name, events)
        return out
    def upsert(name, category, step):
        return ["    INSERT INTO T_ListCount (F_ListName, F_Category, F_Count) VALUES ('%s', %s, %d)"
                % (name, category, step),
                "        %s;" % COUNT_UPSERT]
    for name, column in COUNTED_LISTS:
        out += ["CREATE TRIGGER IF NOT EXISTS TRG_ListCount_%s_Insert AFTER INSERT ON %s" % (name, name), "BEGIN"]
        out += upsert(name, category_of(column, "NEW"), 1)
        out += ["END", ";"]
        out += ["CREATE TRIGGER IF NOT EXISTS TRG_ListCount_%s_Delete AFTER DELETE ON %s" % (name, name), "BEGIN"]
        out += upsert(name, category_of(column, "OLD"), -1)
        out += ["END", ";"]
        if column:
            out += ["CREATE TRIGGER IF NOT EXISTS TRG_ListCount_%s_Update AFTER UPDATE OF %s ON %s"
                    % (name, column, name),
                    "    WHEN %s IS NOT %s" % (category_of(column, "OLD"), category_of(column, "NEW")),
                    "BEGIN"]
            out += upsert(name, category_of(column, "OLD"), -1)
            out += upsert(name, category_of(column, "NEW"), 1)
            out += ["END", ";"]
    return out


# Person tables whose rows still to upload are counted in T_NotUploadCount.
UPLOAD_COUNTED = ["T_LPerson", "T_FPerson"]
# Person tables whose rows are counted in T_PersonCount.
ROW_COUNTED = ["T_LPerson", "T_Old_LPerson", "T_FPerson", "T_Old_FPerson"]


def kept_count_triggers(dialect, kind, names, condition, update_of):
    """Rows of each table in T_<kind> (F_TableName, F_Count), kept by triggers on the tables:
    every row, or those meeting condition (which update_of can change)."""
    count_table = "T_" + kind
    upsert_rule = "ON CONFLICT (F_TableName) DO UPDATE SET F_Count = %s.F_Count + excluded.F_Count" % count_table
    out = []
    if dialect == "postgresql":
        # Statement triggers as for the list sizes: one upsert per statement that changes the
        # count, none for one that does not (a COPY of a million rows is one upsert).
        where = " WHERE %s" % condition if condition else ""
        for name in names:
            out += [
                "CREATE OR REPLACE FUNCTION FN_%s_%s() RETURNS trigger AS $$" % (kind, name),
                "DECLARE",
                "    step bigint := 0;",
                "BEGIN",
                "    IF TG_OP = 'TRUNCATE' THEN",
                "        DELETE FROM %s WHERE F_TableName = '%s';" % (count_table, name),
                "        RETURN NULL;",
                "    END IF;",
                "    IF TG_OP IN ('INSERT', 'UPDATE') THEN",
                "        SELECT step + COUNT(*) INTO step FROM new_rows%s;" % where,
                "    END IF;",
                "    IF TG_OP IN ('DELETE', 'UPDATE') THEN",
                "        SELECT step - COUNT(*) INTO step FROM old_rows%s;" % where,
                "    END IF;",
                "    IF step <> 0 THEN",
                "        INSERT INTO %s (F_TableName, F_Count) VALUES ('%s', step)" % (count_table, name),
                "        %s;" % upsert_rule,
                "    END IF;",
                "    RETURN NULL;",
                "END",
                "$$ LANGUAGE plpgsql",
                ";",
            ]
            events = [PG_INSERT] + ([PG_UPDATE] if update_of else []) + [PG_DELETE]
            out += pg_statement_triggers(kind, name, events)
        return out

    def counted(row):
        # 1 when the row is counted, 0 otherwise (a NULL flag is not counted, as in the index).
        return "COALESCE(%s.%s, 0)" % (row, condition)

    def upsert(name, step):
        return ["    INSERT INTO %s (F_TableName, F_Count) VALUES ('%s', %s)" % (count_table, name, step),
                "        %s;" % upsert_rule, "END", ";"]
    for name in names:
        out += ["CREATE TRIGGER IF NOT EXISTS TRG_%s_%s_Insert AFTER INSERT ON %s" % (kind, name, name)]
        out += ["    WHEN NEW.%s" % condition] if condition else []
        out += ["BEGIN"] + upsert(name, "1")
        if update_of:
            out += ["CREATE TRIGGER IF NOT EXISTS TRG_%s_%s_Update AFTER UPDATE OF %s ON %s"
                    % (kind, name, update_of, name),
                    "    WHEN %s <> %s" % (counted("OLD"), counted("NEW")), "BEGIN"]
            out += upsert(name, "%s - %s" % (counted("NEW"), counted("OLD")))
        out += ["CREATE TRIGGER IF NOT EXISTS TRG_%s_%s_Delete AFTER DELETE ON %s" % (kind, name, name)]
        out += ["    WHEN OLD.%s" % condition] if condition else []
        out += ["BEGIN"] + upsert(name, "-1")
    return out


def schema(dialect):
    title = "SQLite" if dialect == "sqlite" else "PostgreSQL"
    out = ["-- Kestrel database schema for %s." % title,
           "-- Generated by tools/gen_schema.py; regenerate rather than edit.", "--"]
    out += ["-- " + line for line in STATEMENT_RULE]
    if dialect == "postgresql":
        out += ["--", "-- Unquoted names fold to lower case here; result columns are looked up",
                "-- by name without regard to case."]
    out.append("")
    for t in TABLES:
        out += create_table(t, dialect)
        out.append("")
    if dialect == "postgresql":
        out.append("-- Prefix searches (LIKE 'abc%') under a non-C collation.")
        out += column_indexes(PREFIX_SEARCHED, "Prefix", "(%s varchar_pattern_ops)")
        out.append("")
        out.append("-- Contains-searches (LIKE '%abc%') through trigram indexes.")
        out.append("CREATE EXTENSION IF NOT EXISTS pg_trgm")
        out.append(";")
        out += column_indexes(CONTAINS_SEARCHED, "Trgm", "USING gin (%s gin_trgm_ops)")
        out.append("")
    else:
        out += trigram_tables()
        out.append("")
    out.append("-- Current and history registrations together; F_CLIENTID is the registering workstation.")
    for name, tables, columns in VIEWS:
        out += create_view(name, tables, columns, dialect)
        out.append("")
    out += sequence(dialect)
    out.append("")
    out += update_time_trigger(dialect)
    out.append("")
    out += list_count_triggers(dialect)
    out.append("")
    out.append("-- Rows still to upload in T_NotUploadCount, kept in the changing statement's transaction.")
    out += kept_count_triggers(dialect, "NotUploadCount", UPLOAD_COUNTED, NOT_UPLOADED, "F_IsUpload")
    out.append("")
    out.append("-- Rows of each person table in T_PersonCount, kept in the changing statement's transaction.")
    out += kept_count_triggers(dialect, "PersonCount", ROW_COUNTED, None, None)
    return "\n".join(out) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "db", "schema")
    for dialect in ("sqlite", "postgresql"):
        path = os.path.join(folder, dialect + ".sql")
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(schema(dialect))
        print(os.path.normpath(path))


if __name__ == "__main__":
    main()
