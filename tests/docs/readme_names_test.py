#!/usr/bin/env python3
"""Every option (--name) and every environment or CMake variable (NAME_WITH_UNDERSCORES)
that the README names is a name the code has: found, spelt the same, in the sources,
scripts, build files or manual page. A name mangled in the README (a figure written over a
word) or one the code no longer has fails, with the README's line.

Usage: readme_names_test.py REPOSITORY
"""
import os
import re
import sys

repository = sys.argv[1]

# Names the README uses that are not the project's to define and that no file of it needs
# to spell: protocol operations and flags of the systems it describes.
NOT_OURS = {"FREE_STATEID", "O_DSYNC"}

CODE_ENDINGS = (".cpp", ".h", ".sh", ".py", ".txt", ".cmake", ".1", ".in", ".json", ".xml", ".desktop")
SKIPPED_FOLDERS = {".git", "docs"}


def code_text():
    parts = []
    for folder, folders, files in os.walk(repository):
        folders[:] = [f for f in folders if f not in SKIPPED_FOLDERS and not f.startswith("build")]
        for name in files:
            if name.endswith(CODE_ENDINGS) or name == "CMakeLists.txt":
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    parts.append(f.read())
    return "\n".join(parts)


code = code_text()
failures = 0
with open(os.path.join(repository, "README.md"), encoding="utf-8") as f:
    readme = f.read().split("\n")
for number, line in enumerate(readme, 1):
    for option in re.findall(r"(?<![\w-])--([a-z][a-z0-9]*(?:-[a-z0-9]+)*)", line):
        if f"--{option}" not in code and f'"{option}"' not in code:
            print(f"README.md:{number}: the option --{option} is not the code's: {line.strip()}")
            failures += 1
    # -DNAME=... defines a CMake variable NAME.
    for variable in re.findall(r"(?<![\w.])(?:-D)?([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)(?![\w(])", line):
        spelt = r"(?:(?<!\w)|(?<=-D))" + re.escape(variable) + r"(?!\w)"
        if variable not in NOT_OURS and not re.search(spelt, code):
            print(f"README.md:{number}: the name {variable} is not the code's: {line.strip()}")
            failures += 1
if failures:
    print(f"{failures} name(s) in the README do not match the code")
    sys.exit(1)
print("every option and variable the README names is the code's")
