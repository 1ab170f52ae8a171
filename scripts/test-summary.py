#!/usr/bin/env python3
"""Reads CTest's JUnit report and says, after the run, what did not run and why.

Usage: test-summary.py REPORT [LEFT_OUT_REASON NAME...]

Every test that did not run is listed with its reason: a GoogleTest skip's message, a
script's "SKIP: ..." line (exit 77), CTest's own reason (a fixture that failed, a test
disabled), or the reason the run left it out, given with the names left out.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(case):
    out = case.findtext("system-out") or ""
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if re.search(r": Skipped$", line):
            reason = []
            for following in lines[i + 1:]:
                if following.startswith("[  SKIPPED ]") or following.startswith("[       OK ]"):
                    break
                reason.append(following.strip())
            text = " ".join(part for part in reason if part)
            if text:
                return text
    for line in reversed(lines):
        if line.startswith("SKIP: "):
            return line[len("SKIP: "):].strip()
    skipped = case.find("skipped")
    message = skipped.get("message", "") if skipped is not None else ""
    if message and message != "SKIP_REGULAR_EXPRESSION_MATCHED":
        return message
    for line in reversed(lines):
        if line.strip():
            return line.strip()
    return "no reason given"


def main():
    report = sys.argv[1]
    left_out_reason = sys.argv[2] if len(sys.argv) > 2 else ""
    left_out = sys.argv[3:]
    suite = ElementTree.parse(report).getroot()
    passed, failed, not_run = [], [], []
    for case in suite.iter("testcase"):
        name = case.get("name")
        status = case.get("status")
        if status == "run":
            passed.append(name)
        elif status == "fail":
            failed.append(name)
        else:
            not_run.append((name, skip_reason(case)))
    for name in left_out:
        not_run.append((name, left_out_reason))
    total = len(passed) + len(failed) + len(not_run)
    print(f"telvara: of {total} tests, {len(passed)} passed, {len(failed)} failed and {len(not_run)} did not run")
    for name in failed:
        print(f"  FAILED       {name}")
    for name, reason in not_run:
        print(f"  did not run  {name}: {reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
