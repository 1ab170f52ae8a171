#!/usr/bin/env python3
"""The manual page and the program agree: the options of OPTIONS are those --help lists,
each taking a value where --help shows one; the version is the program's; and the exit
statuses of EXIT STATUS are those the code defines (its kExit... and kImport... constants,
and the codes of its own of datastore/io_error.h), with EBUSY the only system number given
a line of its own.

Usage: man_page_test.py TELVARA MAN_PAGE REPOSITORY
"""
import errno
import os
import re
import subprocess
import sys

telvara, man_page, repository = sys.argv[1:4]
failures = 0


def fail(what):
    global failures
    failures += 1
    print("FAIL:", what)


def section(lines, title):
    inside = False
    for line in lines:
        if line.startswith(".SH "):
            inside = line[4:].strip().strip('"') == title
            continue
        if inside:
            yield line


def unescaped(text):
    return text.replace("\\-", "-").replace('"', "")


environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
help_text = subprocess.run([telvara, "--help"], capture_output=True, text=True, env=environment).stdout
help_options = {}
for match in re.finditer(r"^\s+(?:-(\w), )?--([a-z-]+)( <[^>]+>)?", help_text, re.M):
    if match.group(1):
        help_options[match.group(1)] = False
    help_options[match.group(2)] = bool(match.group(3))

with open(man_page, encoding="utf-8") as f:
    man = f.read().split("\n")
man_options = {}
options_lines = list(section(man, "OPTIONS"))
for i, line in enumerate(options_lines[:-1]):
    if line != ".TP":
        continue
    entry = options_lines[i + 1]
    macro, _, rest = entry.partition(" ")
    names = re.findall(r"\\-\\-([a-z][a-z-\\]*)|(?<![\\\w])\\-(\w)(?!\w)", rest)
    takes_value = macro == ".BI"
    for long_name, short in names:
        man_options[unescaped(long_name) if long_name else short] = takes_value and bool(long_name)
if man_options != help_options:
    for name in sorted(set(man_options) | set(help_options)):
        if man_options.get(name) != help_options.get(name):
            fail(f"option {name}: the manual page says {man_options.get(name, 'nothing')} (takes a value), "
                 f"--help says {help_options.get(name, 'nothing')}")

version = subprocess.run([telvara, "--version"], capture_output=True, text=True, env=environment).stdout.strip()
if f'"{version}"' not in man[0]:
    fail(f"the manual page's title line does not name {version}: {man[0]}")

status_lines = list(section(man, "EXIT STATUS"))
man_statuses = set()
for i, line in enumerate(status_lines[:-1]):
    if line == ".TP" and re.fullmatch(r"\.B \d+", status_lines[i + 1]):
        man_statuses.add(int(status_lines[i + 1][3:]))
status_text = unescaped(" ".join(status_lines))
own_codes = {int(n) for n in re.findall(r"^\.B (\d+)$", "\n".join(status_lines), re.M)} - man_statuses

code_statuses = {0}
code_own = set()
for folder, _, files in os.walk(repository):
    if any(part.startswith("build") or part in (".git", "tests", "bench", "fuzz")
           for part in os.path.relpath(folder, repository).split(os.sep)):
        continue
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            text = f.read()
        code_statuses |= {int(v) for v in re.findall(r"constexpr int k(?:Exit|Import)\w* = (\d+);", text)}
        if name == "io_error.h":
            code_own |= {int(v) for v in re.findall(r"constexpr int k\w+ = (\d+);", text)}

expected = code_statuses | {errno.EBUSY}
if man_statuses != expected:
    fail(f"EXIT STATUS gives {sorted(man_statuses)}, the code {sorted(expected)}")
if own_codes != code_own:
    fail(f"the codes of Telvara's own in EXIT STATUS are {sorted(own_codes)}, datastore/io_error.h has {sorted(code_own)}")

if failures:
    sys.exit(1)
print(f"{len(man_options)} options and {len(man_statuses)} exit statuses agree")
