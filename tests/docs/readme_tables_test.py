#!/usr/bin/env python3
"""scripts/readme-tables.py writes the benchmark's tables between their markers and leaves
every other byte of the README as it was, the words that name a measured row included."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "readme-tables.py")

README = (
    "# Performance\r\n"  # a CR LF line stays one
    "\n"
    "`TELVARA_DESK_IDLE_SECONDS=0` leaves the CPU of an idle desk out; Samba's\n"
    "`socket options = SO_KEEPALIVE TCP_KEEPIDLE=30` stays as it is written.\n"
    "\n"
    "<!-- bench-table: Step -->\n"
    "| Step | Median |\n"
    "|---|---|\n"
    "| old row | 9.99 ms |\n"
    "<!-- /bench-table -->\n"
    "\n"
    "Words between the tables.\n"
    "<!-- bench-table: Users -->\n"
    "| Users | Program |\n"
    "|---|---|\n"
    "| 1 in 1 records | 1 ms |\n"
    "<!-- /bench-table -->\n"
    "| a hand-written table | stays |\n"
)

OUTPUT = (
    "telvara: running the benchmark\n"
    "| Step | Median |\n"
    "|---|---|\n"
    "| open Message Entry | 18.4 ms |\n"
    "| CPU of an idle desk | 2.99 ms (1.0 ms over 19.6 s) |\n"
    "\n"
    "desk: IDLE 2.99 ms\n"
)

failures = []


def check(what, condition):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(readme, output):
    with tempfile.TemporaryDirectory() as folder:
        readme_path = os.path.join(folder, "README.md")
        output_path = os.path.join(folder, "bench.out")
        with open(readme_path, "w", newline="") as f:
            f.write(readme)
        with open(output_path, "w") as f:
            f.write(output)
        done = subprocess.run([sys.executable, SCRIPT, output_path, readme_path], capture_output=True, text=True)
        with open(readme_path, newline="") as f:
            return done.returncode, f.read(), done.stderr


status, written, _ = run(README, OUTPUT)
check("the script succeeds", status == 0)
expected = README.replace("| old row | 9.99 ms |\n",
                          "| open Message Entry | 18.4 ms |\n| CPU of an idle desk | 2.99 ms (1.0 ms over 19.6 s) |\n")
check("only the Step table changed, every other byte as it was", written == expected)

# A table of the output that the README has no place for: nothing is written.
status, written, error = run(README.replace("<!-- bench-table: Step -->\n", "").replace(
    "| old row | 9.99 ms |\n<!-- /bench-table -->\n", "| old row | 9.99 ms |\n"), OUTPUT)
check("a table without markers fails", status == 1 and "no markers for these tables: Step" in error)
check("a table without markers leaves the README alone", "old row" in written)

# A start without its end: nothing is written.
broken = README.replace("| 1 in 1 records | 1 ms |\n<!-- /bench-table -->\n", "| 1 in 1 records | 1 ms |\n")
status, written, error = run(broken, OUTPUT)
check("a start without its end fails", status == 1 and "no end marker" in error)
check("a start without its end leaves the README alone", written == broken)

sys.exit(1 if failures else 0)
