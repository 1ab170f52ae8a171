#!/usr/bin/env python3
"""Writes the benchmark's tables into the README, and nothing else.

Usage: readme-tables.py BENCH_OUTPUT [README]

BENCH_OUTPUT is what `bash scripts/bench.sh` (and `--desks`) printed. Each Markdown table in
it is known by the first cell of its header row ("Users", "Export", "Step", "Desks", "Row")
and goes into the README between the lines

    <!-- bench-table: FIRST CELL -->
    <!-- /bench-table -->

replacing whatever stood between them. Every other line of the README is left byte for
byte as it was. A table of the output without its markers in the README, or markers that
do not pair, stop the script with status 1 before anything is written.
"""
import re
import sys

START = re.compile(r"^<!-- bench-table: (.+?) -->$")
END = "<!-- /bench-table -->"


def tables_of(text):
    """The output's tables by the first cell of their header row, each a list of lines."""
    tables = {}
    current = None
    for line in text.splitlines():
        if line.startswith("|"):
            if current is None:
                current = [line]
                key = line.strip("|").split("|")[0].strip()
                tables[key] = current
            else:
                current.append(line)
        else:
            current = None
    return tables


def fill(readme, tables):
    """The README with the tables put in, and the keys of the tables it had no place for."""
    lines = readme.split("\n")
    result = []
    placed = set()
    inside = None
    for number, line in enumerate(lines, 1):
        start = START.match(line)
        if inside is None:
            result.append(line)
            if start:
                inside = start.group(1)
                if inside in tables:
                    result.extend(tables[inside])
                    placed.add(inside)
            elif line == END:
                raise SystemExit(f"readme-tables: line {number}: an end marker without its start")
        elif line == END:
            if inside not in placed:
                # No new table for it in this output: what stood there stays.
                pass
            result.append(line)
            inside = None
        elif start:
            raise SystemExit(f"readme-tables: line {number}: a start marker inside the table of '{inside}'")
        elif inside not in placed:
            result.append(line)
    if inside is not None:
        raise SystemExit(f"readme-tables: the table of '{inside}' has no end marker")
    return "\n".join(result), sorted(set(tables) - placed)


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    output = open(sys.argv[1], encoding="utf-8").read()
    path = sys.argv[2] if len(sys.argv) == 3 else "README.md"
    readme = open(path, encoding="utf-8", newline="").read()
    tables = tables_of(output)
    if not tables:
        raise SystemExit("readme-tables: the output holds no table")
    filled, unplaced = fill(readme, tables)
    if unplaced:
        raise SystemExit("readme-tables: the README has no markers for these tables: " + ", ".join(unplaced))
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(filled)
    print(f"readme-tables: {len(tables)} tables written into {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
