"""Reads a CSV file with Python's csv module, strictly, and prints its rows as JSON.

The file's UTF-8 byte order mark, when it has one, is no part of the first cell."""
import csv
import json
import sys

with open(sys.argv[1], encoding="utf-8-sig", newline="") as stream:
    rows = list(csv.reader(stream, strict=True))
json.dump(rows, sys.stdout)
