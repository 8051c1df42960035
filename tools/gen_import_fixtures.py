#!/usr/bin/python3
"""Generate the small spreadsheets that the control-list import tests read.

Writes tests/compare/fixtures/import_*.{xls,xlsx,csv} with python3-xlwt and
python3-openpyxl (Debian packages); the files are committed, so the tests need
neither. Usage: tools/gen_import_fixtures.py [output directory]
       tools/gen_import_fixtures.py --rows N --out FILE.xls|.xlsx|.csv   (a large sheet for bench/import-bench;
       an .xls holds at most 65 535 data rows)
"""

import csv
import io
import os
import sys

import openpyxl
import xlwt

HEADERS = ["人员类别", "姓名", "性别", "身份证号码", "户籍地址", "现住地址", "情况", "备注"]
WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]


def check_char(first17):
    total = sum(int(d) * w for d, w in zip(first17, WEIGHTS))
    return "10X98765432"[total % 11]


def number(first17):
    return first17 + check_char(first17)


def with_x():
    """A legal number whose check character is X, written in lower case."""
    for serial in range(100, 999):
        first17 = "11010119850307%03d" % serial
        if check_char(first17) == "X":
            return first17 + "x"
    raise RuntimeError("no number with check character X")


MALE = number("11010119900307001")
WRONG_CHECK = MALE[:17] + ("0" if MALE[17] != "0" else "1")
FEMALE_X = with_x()
UNKNOWN = number("32010219781120002")
BLANKS = number("44030519951231003")

# Data rows and what the import makes of them (the tests hold the expectations).
PEOPLE = [
    ["涉稳人员", "张三", "男", MALE, "北京市东城区一号", "北京市朝阳区二号", "多次上访", "甲"],
    ["涉毒人员", "李四", "女性", FEMALE_X, "北京市东城区三号", "", "吸毒前科", ""],
    ["其他人员", "王五", "", UNKNOWN, "南京市玄武区四号", "", '他说"明天再来"', "引号,逗号"],
    ["新类别", "赵六", "男", MALE[:17], "", "", "", ""],
    ["涉稳人员", "钱七", "男", WRONG_CHECK, "", "", "", ""],
    ["涉稳人员", "孙八", "女", "", "", "", "", ""],
    ["涉稳人员", "张三重", "男", MALE, "北京市东城区五号", "", "", ""],
    [" 新类别 ", "周九", "女", BLANKS, "深圳市福田区六号", "", "", ""],
]
WRONG_HEADERS = HEADERS[:2] + ["姓别"] + HEADERS[3:]


def write_xls(path, rows):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("临控人员")
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            sheet.write(r, c, value)
    book.save(path)


def write_xlsx(path, rows):
    book = openpyxl.Workbook()
    other = book.active
    other.title = "说明"
    other["A1"] = "第二张表才是数据"
    sheet = book.create_sheet("临控人员")
    for row in rows:
        sheet.append(row)
    book.active = 1
    book.save(path)


def write_csv(path, rows, encoding):
    text = io.StringIO()
    csv.writer(text, lineterminator="\r\n").writerows(rows)
    with open(path, "wb") as f:
        f.write(text.getvalue().encode(encoding))


def synthetic(rows):
    """Data rows with legal, distinct numbers."""
    for i in range(rows):
        first17 = "1101011990%07d" % i
        yield ["涉稳人员", "测试人员%d" % i, "男" if i % 2 else "女", number(first17), "户籍地址", "现住地址%d号" % i,
               "情况说明", ""]


def write_large(rows, path):
    data = [HEADERS] + list(synthetic(rows))
    if path.endswith(".xls"):
        if rows > 65535:
            raise SystemExit("an .xls sheet holds at most 65535 data rows")
        write_xls(path, data)
    elif path.endswith(".xlsx"):
        write_xlsx(path, data)
    else:
        write_csv(path, data, "utf-8")
    print(path)


def main():
    if "--rows" in sys.argv:
        write_large(int(sys.argv[sys.argv.index("--rows") + 1]), sys.argv[sys.argv.index("--out") + 1])
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "compare",
                                                              "fixtures")
    os.makedirs(out, exist_ok=True)
    sheets = {
        "import_header_only": [HEADERS],
        "import_wrong_header": [WRONG_HEADERS, PEOPLE[0]],
        "import_people": [HEADERS] + PEOPLE,
    }
    for name, rows in sheets.items():
        write_xls(os.path.join(out, name + ".xls"), rows)
        write_xlsx(os.path.join(out, name + ".xlsx"), rows)
        write_csv(os.path.join(out, name + ".csv"), rows, "utf-8")
    write_csv(os.path.join(out, "import_people_gbk.csv"), [HEADERS] + PEOPLE, "gbk")
    print(out)


if __name__ == "__main__":
    main()
