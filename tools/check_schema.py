#!/usr/bin/env python3
"""Load db/schema/<dialect>.sql and the db/seed/*.sql files into fresh databases
and check what the rest of the system relies on.

SQLite: a temporary file through Python's sqlite3 module, which refuses a chunk
holding more than one statement, so it also proves the statement convention.
PostgreSQL (when KESTREL_TEST_PG_PASSWORD is set): a throw-away database on the
server of scripts/pg-test-server.sh, one psql call per statement.

Each file is applied twice: the second pass must change nothing.
"""

import csv
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import uuid

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SEEDS = ["code.sql", "region.sql"]
EXPECTED_TABLES = """T_SysConfig T_CODE T_REGION T_ZV_ORG T_PersonStat T_LPerson T_FPerson T_PersonPhoto
T_Old_LPerson T_Old_FPerson T_AlarmInfo T_AlarmGWRY T_AlarmPhoto T_AlarmZTRY T_AlarmBKRY T_AlarmLKRY
T_LKRY_JBXX T_BKRY_JBXX T_ZTRY_JBXX T_OnlineCheck T_USER T_USER_LOG T_GATEWAY_CONFIG""".split()


def statements(path):
    """The loader's rule: a statement ends with a line holding only ";"."""
    chunks, current = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() == ";":
                chunks.append("".join(current))
                current = []
            else:
                current.append(line)
    rest = "".join(current)
    chunks.append(rest)
    meaningful = []
    for chunk in chunks:
        code = [l for l in chunk.splitlines() if l.strip() and not l.strip().startswith("--")]
        if code:
            meaningful.append(chunk)
    if meaningful and meaningful[-1] is rest:
        raise SystemExit("%s: text after the last statement terminator" % path)
    return meaningful


def files(dialect):
    return [os.path.join(ROOT, "db", "schema", dialect + ".sql")] + [os.path.join(ROOT, "db", "seed", s)
                                                                     for s in SEEDS]


class Failures:
    def __init__(self, backend):
        self.backend = backend
        self.count = 0

    def expect(self, what, actual, expected):
        if actual != expected:
            self.count += 1
            print("FAIL [%s] %s: got %r, expected %r" % (self.backend, what, actual, expected))


def seed_expectations():
    codes, regions = {}, 0
    for chunk in statements(os.path.join(ROOT, "db", "seed", "code.sql")):
        for code_type in re.findall(r"^\('(\d{3})',", chunk, re.M):
            codes[code_type] = codes.get(code_type, 0) + 1
    for chunk in statements(os.path.join(ROOT, "db", "seed", "region.sql")):
        regions += len(re.findall(r"^\('\d{6}',", chunk, re.M))
    return codes, regions


def behaviour_checks(run, failures, next_alarm_id):
    """run(sql) returns the rows as lists of strings."""
    codes, regions = seed_expectations()
    expect = failures.expect
    for code_type, n in sorted(codes.items()):
        expect("codes of list " + code_type, run("SELECT COUNT(*) FROM T_CODE WHERE F_CODETYPE = '%s'" % code_type),
               [[str(n)]])
    expect("regions", run("SELECT COUNT(*) FROM T_REGION"), [[str(regions)]])
    expect("duplicate names in a code list",
           run("SELECT F_CODETYPE, F_NAME FROM T_CODE GROUP BY F_CODETYPE, F_NAME HAVING COUNT(*) > 1"), [])
    expect("duplicate region names", run("SELECT F_NAME FROM T_REGION GROUP BY F_NAME HAVING COUNT(*) > 1"), [])
    expect("region lookup", run("SELECT F_CODE FROM T_REGION WHERE F_NAME = '北京市朝阳区'"), [["110105"]])
    expect("nation by card text", run("SELECT F_CODE FROM T_CODE WHERE F_CODETYPE = '002' AND F_NAME = '汉族'"),
           [["01"]])
    expect("identity card type",
           run("SELECT F_CODE FROM T_CODE WHERE F_CODETYPE = '004' AND F_NAME = '二代身份证'"), [["11"]])
    expect("combo order", run("SELECT F_NAME FROM T_CODE WHERE F_CODETYPE = '005' AND F_ISSHOW = 'Y' "
                              "ORDER BY F_ORDERID DESC, F_CODE ASC")[0], ["护照"])
    expect("pinyin of a region", run("SELECT F_NAME_PY FROM T_REGION WHERE F_CODE = '500000'"), [["CQS"]])
    for k in (1, 2, 3):
        expect("alarm sequence value %d" % k, next_alarm_id(), str(k))

    for table in EXPECTED_TABLES:
        if table not in ("T_CODE", "T_REGION"):
            expect("table " + table + " empty", run("SELECT COUNT(*) FROM " + table), [["0"]])

    # Counting a registration is one atomic upsert.
    upsert = ("INSERT INTO T_PersonStat (F_CLIENTID, F_CollectType, F_CollectDate, F_COLLECTNAME, {col}, "
              "F_CollectNum) VALUES ('GSA0000000001', '0', '20240301', '二代证读卡采集', 1, 1) "
              "ON CONFLICT (F_CLIENTID, F_CollectType, F_CollectDate) DO UPDATE SET "
              "{col} = T_PersonStat.{col} + 1, F_CollectNum = T_PersonStat.F_CollectNum + 1")
    run(upsert.format(col="F_CollectLNum"))
    stamp = run("SELECT F_UpdateTime FROM T_PersonStat")[0][0]
    expect("update time stamped on insert", bool(re.fullmatch(r"\d{14}", stamp or "")), True)
    run("UPDATE T_PersonStat SET F_UpdateTime = '20000101000000'")
    run(upsert.format(col="F_CollectLNum"))
    run(upsert.format(col="F_CollectFNum"))
    expect("counts after three registrations",
           run("SELECT F_CollectLNum, F_CollectFNum, F_CollectNum FROM T_PersonStat"), [["2", "1", "3"]])
    expect("update time renewed on update", run("SELECT F_UpdateTime FROM T_PersonStat")[0][0] != "20000101000000",
           True)
    run("UPDATE T_PersonStat SET F_CollectNum = F_CollectNum + 1, F_UpdateTime = '20240301120000'")
    expect("update time given by the statement kept", run("SELECT F_UpdateTime FROM T_PersonStat"),
           [["20240301120000"]])
    run("INSERT INTO T_PersonStat (F_CLIENTID, F_CollectType, F_CollectDate, F_CollectLNum, F_CollectNum, "
        "F_UpdateTime) VALUES ('GSA0000000001', '0', '20240301', 1, 1, '20240301130000') "
        "ON CONFLICT (F_CLIENTID, F_CollectType, F_CollectDate) DO UPDATE SET "
        "F_CollectLNum = T_PersonStat.F_CollectLNum + 1, F_CollectNum = T_PersonStat.F_CollectNum + 1, "
        "F_UpdateTime = excluded.F_UpdateTime")
    expect("upsert with the writer's time", run("SELECT F_CollectLNum, F_CollectNum, F_UpdateTime FROM T_PersonStat"),
           [["3", "5", "20240301130000"]])
    run("INSERT INTO T_PersonStat (F_CLIENTID, F_CollectType, F_CollectDate, F_CollectFNum, F_CollectNum) "
        "VALUES ('GSA0000000001', '1', '20240301', 1, 1)")
    expect("count default", run("SELECT F_CollectLNum FROM T_PersonStat WHERE F_CollectType = '1'"), [["0"]])

    # The views show current and history rows with the workstation.
    columns = "F_PersonId, F_Name, F_RegTime, F_TerminalNum, F_CollectType, F_OrderId"
    run("INSERT INTO T_LPerson (%s) VALUES ('GSA000000000120240301120000L01', '张三', '202403011200', "
        "'GSA0000000001', '0', '20240301120000123')" % columns)
    run("INSERT INTO T_Old_LPerson (%s) VALUES ('GSA000000000120240229120000L01', '李四', '202402291200', "
        "'GSA0000000002', '1', '20240229120000456')" % columns)
    run("INSERT INTO T_FPerson (F_PersonId, F_SurName, F_RegTime, F_TerminalNum) VALUES "
        "('GSA000000000120240301120500F01', 'SMITH', '202403011205', 'GSA0000000001')")
    expect("V_LPerson", run("SELECT F_Name, F_CLIENTID FROM V_LPerson ORDER BY F_RegTime DESC"),
           [["张三", "GSA0000000001"], ["李四", "GSA0000000002"]])
    expect("V_FPerson", run("SELECT F_SurName, F_CLIENTID FROM V_FPerson"), [["SMITH", "GSA0000000001"]])
    expect("prefix search", run("SELECT COUNT(*) FROM V_LPerson WHERE F_OrderId LIKE '20240301%'"), [["1"]])


def check_sqlite():
    failures = Failures("sqlite")
    with tempfile.TemporaryDirectory() as tmp:
        db = sqlite3.connect(os.path.join(tmp, "kestrel.db"), isolation_level=None)
        # As the programs open it.
        db.execute("PRAGMA journal_mode = WAL")
        db.execute("PRAGMA synchronous = NORMAL")
        db.execute("PRAGMA case_sensitive_like = ON")
        for _ in range(2):
            for path in files("sqlite"):
                for chunk in statements(path):
                    try:
                        db.execute(chunk)
                    except sqlite3.Error as e:
                        raise SystemExit("sqlite: %s: %s\n%s" % (os.path.relpath(path, ROOT), e, chunk[:400]))

        def run(sql):
            return [[None if v is None else str(v) for v in row] for row in db.execute(sql).fetchall()]

        def next_alarm_id():
            rows = run("UPDATE SEQ_ALARMINFO_ALARMID SET F_VALUE = F_VALUE + 1 WHERE F_ID = 1 RETURNING F_VALUE AS NEWID")
            return rows[0][0]

        behaviour_checks(run, failures, next_alarm_id)
        plan = " ".join(r[3] for r in db.execute(
            "EXPLAIN QUERY PLAN SELECT F_ALARMID, F_ALARMTYPE FROM T_ALARMINFO WHERE F_ISSHOW = '0' "
            "AND F_TERMINALNUM = 'x'"))
        failures.expect("alarm watcher uses an index", "USING INDEX" in plan, True)
        plan = " ".join(r[3] for r in db.execute(
            "EXPLAIN QUERY PLAN SELECT COUNT(DISTINCT F_CARDNUM) FROM T_ALARMGWRY WHERE F_AlarmTime LIKE '20240301%'"))
        failures.expect("prefix LIKE uses an index", "USING" in plan and "INDEX" in plan, True)
        db.close()
    return failures.count


def check_postgresql():
    password = os.environ.get("KESTREL_TEST_PG_PASSWORD")
    if not password:
        print("postgresql: skipped (source scripts/pg-test-server.sh first)")
        return 0
    port = os.environ.get("KESTREL_PG_PORT", "55432")
    env = dict(os.environ, PGPASSWORD=password)
    base = ["psql", "-X", "-q", "-h", "127.0.0.1", "-p", port, "-U", "postgres", "-v", "ON_ERROR_STOP=1"]
    name = "kestrel_schema_check_" + uuid.uuid4().hex[:8]

    def psql(sql, db=name, tuples=False):
        args = base + ["-d", db] + (["-A", "-t", "-F", "\t"] if tuples else []) + ["-c", sql]
        result = subprocess.run(args, env=env, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(result.stderr.strip())
        return result.stdout

    def run_one_by_one(chunks):
        """Every chunk as a statement of its own, in one session: psql's \\gexec sends
        each row of the query as a separate command."""
        tag = "$kestrel_chunk$"
        script = ["CREATE TEMP TABLE kestrel_chunks (n integer, sql text);"]
        for n, chunk in enumerate(chunks):
            if tag in chunk:
                raise SystemExit("statement holds %s" % tag)
            script.append("INSERT INTO kestrel_chunks VALUES (%d, %s%s%s);" % (n, tag, chunk, tag))
        script.append("SELECT sql FROM kestrel_chunks ORDER BY n \\gexec")
        result = subprocess.run(base + ["-d", name, "-f", "-"], input="\n".join(script) + "\n", env=env,
                                capture_output=True, text=True)
        return result.returncode == 0

    psql("CREATE DATABASE %s ENCODING 'UTF8' TEMPLATE template0" % name, db="postgres")
    failures = Failures("postgresql")
    try:
        for path in files("postgresql"):
            chunks = statements(path)
            for _ in range(2):
                if not run_one_by_one(chunks):
                    # Run them separately to name the statement that fails.
                    for chunk in chunks:
                        try:
                            psql(chunk)
                        except RuntimeError as e:
                            raise SystemExit("postgresql: %s: %s\n%s" % (os.path.relpath(path, ROOT), e,
                                                                         chunk[:400]))
                    raise SystemExit("postgresql: %s failed as a whole" % os.path.relpath(path, ROOT))

        def run(sql):
            out = psql(sql, tuples=True)
            return [line.split("\t") for line in out.splitlines() if line]

        def next_alarm_id():
            return run("SELECT nextval('SEQ_ALARMINFO_ALARMID') AS NEWID")[0][0]

        behaviour_checks(run, failures, next_alarm_id)
        plan = psql("SET enable_seqscan = off; EXPLAIN SELECT COUNT(DISTINCT F_CARDNUM) FROM T_ALARMGWRY "
                    "WHERE F_AlarmTime LIKE '20240301%'", tuples=True)
        failures.expect("prefix LIKE uses an index", "Index" in plan, True)
    finally:
        psql("DROP DATABASE IF EXISTS %s" % name, db="postgres")
    return failures.count


def check_sysconfig():
    failures = Failures("sysconfig.tsv")
    with open(os.path.join(ROOT, "db", "seed", "sysconfig.tsv"), encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    failures.expect("header", rows[0], ["F_ItemId", "F_ItemValue", "F_ItemMemo", "StoredForm"])
    items = {r[0]: r for r in rows[1:]}
    failures.expect("unique items", len(items), len(rows) - 1)
    for r in rows[1:]:
        failures.expect("fields of " + r[0], len(r), 4)
        failures.expect("stored form of " + r[0], r[3],
                        "base64" if r[0] in "C0001,C0002,C0003,C0006,C0007,C0008,C0009" or r[0] == "C0013"
                        else "des")
    for item in ("S0016", "S0018", "S0019", "S0020", "S0023", "S0030", "S0036", "S0024", "S0001", "S0048"):
        failures.expect(item + " is a number", items.get(item, ["", ""])[1].isdigit(), True)
    failures.expect("schema version", items.get("C9999", ["", ""])[1], "1")
    return failures.count


def main():
    count = check_sysconfig() + check_sqlite() + check_postgresql()
    if count:
        print("%d check(s) failed" % count)
        return 1
    print("schema and seed checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
