#!/usr/bin/env python3
"""Reads a data folder's files byte by byte and checks them against what the desks said
they did. Used by run.sh on the files copied off the file server's disk.

  check_folder.py messages FOLDER --taken LOG... [--deleted LOG...] [--before N]
      every caller a desk said it took is stored exactly once, unless a desk said it
      deleted it (then not at all); no other caller is stored beyond the N messages stored
      before the run; ids unique and within the counter; whole records only.
  check_folder.py users FOLDER --first NAME,... --log LOG...
      user.dat holds the users it started with, then every name a desk added exactly once, blank
      where it said it removed it, and nothing else.
  check_folder.py phone FOLDER --log LOG...
      phone.dat holds every entry a desk saved exactly once, byte for byte as typed.

Prints one line "ok ..." or "FAIL ..." per check; exit 1 when any check fails.
"""
import argparse
import collections
import struct
import sys
from pathlib import Path

MESSAGE = 416
USER = 38
PHONE = 89


def text(record, at, width):
    field = record[at:at + width]
    end = field.find(b"\0")
    return (field if end < 0 else field[:end]).decode("latin-1")


def records(path, size):
    data = path.read_bytes() if path.exists() else b""
    whole = len(data) // size
    return [data[i * size:(i + 1) * size] for i in range(whole)], len(data) % size


def said(logs, word):
    """The names after WORD in the desks' lines, in order, with repeats."""
    names = []
    for log in logs or []:
        for line in Path(log).read_text(errors="replace").splitlines():
            if line.startswith(word + " "):
                names.append(line[len(word) + 1:])
    return names


failures = []


def report(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def check_messages(args):
    folder = Path(args.folder)
    recs, tail = records(folder / "message.dat", MESSAGE)
    report(tail == 0, f"message.dat holds whole records ({len(recs)} records, {tail} bytes over)")
    taken = said(args.taken, "took")
    deleted = collections.Counter(said(args.deleted, "deleted"))
    taken_count = collections.Counter(taken)
    report(all(n == 1 for n in taken_count.values()), f"no caller taken twice ({len(taken)} taken)")
    if args.expect is not None:
        report(len(taken) == args.expect, f"the desks took all {args.expect} messages ({len(taken)})")
    live = [r for r in recs if struct.unpack_from("<h", r, 388)[0] == 0]
    stored = collections.Counter(text(r, 36, 36) for r in live)
    missing = [c for c in taken_count if c not in deleted and stored[c] == 0]
    doubled = [c for c, n in stored.items() if n > 1]
    gone = [c for c in deleted if stored[c] != 0]
    known = set(taken_count) | set(deleted)
    strangers = sum(n for c, n in stored.items() if c not in known)
    report(not missing, f"every message taken and not deleted is stored ({len(missing)} missing"
           + (f": {', '.join(missing[:8])}" if missing else "") + ")")
    report(not doubled, f"no message stored twice ({len(doubled)} doubled"
           + (f": {', '.join(doubled[:8])}" if doubled else "") + ")")
    report(not gone, f"every deleted message is gone ({len(gone)} still stored)")
    # A desk stopped hard may have stored its last message without saying so.
    allowed = args.before + args.in_flight
    report(strangers <= allowed, f"no record no desk stored ({strangers}, at most {allowed} allowed)")
    ids = collections.Counter(struct.unpack_from("<h", r, 414)[0] for r in live)
    doubled_ids = [i for i, n in ids.items() if n > 1]
    report(not doubled_ids, f"message ids unique ({len(doubled_ids)} ids used twice"
           + (f": {doubled_ids[:8]}" if doubled_ids else "") + ")")
    counter = folder / "msgid.dat"
    if counter.exists() and live:
        value = struct.unpack_from("<h", counter.read_bytes()[:2])[0]
        report(max(ids) <= value, f"counter ({value}) not below the highest id ({max(ids)})")
    print(f"summary messages stored={len(live)} taken={len(taken)} deleted={sum(deleted.values())} "
          f"missing={len(missing)} doubled={len(doubled)} dup_ids={len(doubled_ids)}")


def check_users(args):
    recs, tail = records(Path(args.folder) / "user.dat", USER)
    report(tail == 0, f"user.dat holds whole records ({len(recs)}, {tail} bytes over)")
    names = [text(r, 0, 36) for r in recs]
    added = said(args.log, "added")
    removed = set(said(args.log, "removed"))
    first = args.first.split(",")
    report(names[:len(first)] == first, f"the first users are still {args.first}")
    expect = collections.Counter(" " if n in removed else n for n in added)
    got = collections.Counter(names[len(first):])
    report(got == expect, f"users exact ({len(names) - len(first)} stored, {len(added)} added, {len(removed)} removed)"
           + ("" if got == expect else f": extra {dict(got - expect)}, missing {dict(expect - got)}"))


def check_phone(args):
    recs, tail = records(Path(args.folder) / "phone.dat", PHONE)
    report(tail == 0, f"phone.dat holds whole records ({len(recs)}, {tail} bytes over)")
    saved = said(args.log, "saved")
    expect = collections.Counter()
    for name in saved:
        prefix, number = name.rsplit("-", 1)
        expect[(prefix[0].upper(), name, prefix + " Ltd", "555-" + str(1000 + int(number)))] += 1
    got = collections.Counter((chr(r[0]), text(r, 1, 36), text(r, 37, 36), text(r, 73, 16)) for r in recs)
    report(got == expect, f"phone book exact ({len(recs)} stored, {len(saved)} saved)"
           + ("" if got == expect else f": extra {list((got - expect))[:4]}, missing {list((expect - got))[:4]}"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["messages", "users", "phone"])
    parser.add_argument("folder")
    parser.add_argument("--taken", nargs="*")
    parser.add_argument("--deleted", nargs="*")
    parser.add_argument("--log", nargs="*")
    parser.add_argument("--first", default="Ann,Bob")
    parser.add_argument("--expect", type=int)
    parser.add_argument("--before", type=int, default=0)
    parser.add_argument("--in-flight", type=int, default=0)
    args = parser.parse_args()
    {"messages": check_messages, "users": check_users, "phone": check_phone}[args.what](args)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
