"""Writing seed INSERT files that both SQLite and PostgreSQL run unchanged.

Statement convention of every file under db/: a statement ends with a line that
holds only ";". Rows go in multi-row INSERTs of at most ROWS_PER_STATEMENT rows;
ON CONFLICT DO NOTHING keeps rows that are already there, so a seed may be
applied again without harm.
"""

ROWS_PER_STATEMENT = 250


def literal(value):
    if value is None:
        return "NULL"
    if isinstance(value, int):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


def write_inserts(path, header, table, columns, rows):
    lines = ["-- " + line if line else "--" for line in header]
    lines.append("")
    for start in range(0, len(rows), ROWS_PER_STATEMENT):
        chunk = rows[start:start + ROWS_PER_STATEMENT]
        lines.append("INSERT INTO %s (%s) VALUES" % (table, ", ".join(columns)))
        for i, row in enumerate(chunk):
            sep = "," if i + 1 < len(chunk) else ""
            lines.append("(" + ", ".join(literal(v) for v in row) + ")" + sep)
        lines.append("ON CONFLICT DO NOTHING")
        lines.append(";")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
