#!/usr/bin/env python3
"""Power cuts on one file system: boots a user-mode Linux guest again and again on one data
disk, each boot a cycle of guest.sh, and checks after each cut, byte by byte, the files as
Telvara's start-up left them against everything the desk said was stored before the cut.

  cycles.py --fs ext4 --dir DIR --root IMAGE --bin DIR --cuts N --seed S

DIR is this file system's run folder (the guest's /host). The data disk is DIR/disk.img,
made afresh with mkfs; it holds what the guest wrote out, and a cut loses the rest (the
control of the first cycle proves it on each run).

Cuts: the first boot cuts the control (a file synced, one not); the second runs the desk's
commands to their end with every file operation traced and is cut when they are done;
after that, two cuts in three are at one file operation of one command (the desk's Nth
write, sync, rename or unlink in command C, just before or just after it), each point the
traces have shown taken once, syncs, renames and unlinks first; one in three is a kill of
the whole guest at a random moment of the commands.
Every third cycle the counter stands near the last id, so that its messages renumber.

Prints one line per cut and the broken invariants; the last line is
"summary FS cuts=N failures=N ...". Exit 1 when an invariant broke, 2 when the machinery
failed (a guest that did not boot or did not stop).
"""
import argparse
import collections
import json
import os
import random
import shlex
import signal
import struct
import subprocess
import sys
import time
from pathlib import Path

MESSAGE, USER, PHONE = 416, 38, 89
USERS0 = ["Ann", "Bob"]
SYNC_KINDS = {"fsync", "fdatasync", "fsyncdir", "fdatasyncdir", "rename", "unlink"}
KNOWN_FILES = {"message.dat", "user.dat", "phone.dat", "msgid.dat", "dial.cfg", "telvara.lock",
               "renumber.dat"}


def field(record, at, width):
    raw = record[at:at + width]
    end = raw.find(b"\0")
    return (raw if end < 0 else raw[:end]).decode("cp1252", errors="replace")


def encode(text, width):
    raw = text.encode("cp1252")[:width - 1]
    return raw + b"\0" * (width - len(raw))


def records(folder, name, size):
    path = Path(folder) / name
    data = path.read_bytes() if path.exists() else b""
    return [data[i:i + size] for i in range(0, len(data) - len(data) % size, size)], len(data) % size


class Folder:
    """One copy of the data folder, decoded."""

    def __init__(self, path):
        self.path = Path(path)
        self.messages, self.message_tail = records(path, "message.dat", MESSAGE)
        self.users, self.user_tail = records(path, "user.dat", USER)
        self.phones, self.phone_tail = records(path, "phone.dat", PHONE)
        counter = (self.path / "msgid.dat").read_bytes() if (self.path / "msgid.dat").exists() else b""
        self.counter = struct.unpack_from("<h", counter)[0] if len(counter) >= 2 else None
        dial = self.path / "dial.cfg"
        self.dial = dial.read_bytes() if dial.exists() else None
        self.files = sorted(p.name for p in self.path.iterdir()) if self.path.exists() else []

    def live(self):
        """(index, caller, user, id, record) of every message not marked deleted."""
        out = []
        for i, r in enumerate(self.messages):
            if struct.unpack_from("<h", r, 388)[0] == 0:
                out.append((i, field(r, 36, 36), field(r, 0, 36), struct.unpack_from("<h", r, 414)[0], r))
        return out

    def last_read(self, name):
        value = None
        for r in self.users:
            if field(r, 0, 36) == name:
                value = struct.unpack_from("<h", r, 36)[0]
        return value

    def read_set(self, name):
        mark = self.last_read(name) or 1
        return {c for _, c, u, i, _ in self.live() if u == name and i <= mark}


class Run:
    """What the desk said during one run of commands: the lines of office_desk."""

    def __init__(self, commands, text):
        self.commands = commands
        self.lines = text.splitlines()
        self.ends = sum(1 for l in self.lines if l == "end")
        self.started = "ready" in self.lines
        self.in_flight = commands[self.ends] if self.started and self.ends < len(commands) else None
        self.took, self.read, self.deleted, self.deleting = [], collections.defaultdict(list), [], []
        self.added, self.removed, self.phones, self.boxes, self.notstored = [], [], [], [], []
        self.prefixes = []
        command = 0
        for line in self.lines:
            word, _, rest = line.partition(" ")
            current = commands[command] if command < len(commands) else ""
            if line == "end":
                command += 1
            elif word == "took":
                self.took.append((rest.rsplit(" ", 1)[0], current.split()[1]))
            elif word == "read":
                self.read[current.split()[1]].append(rest.rsplit(" ", 1)[0])
            elif word == "deleting":
                self.deleting.append(rest)
            elif word == "deleted":
                self.deleted.append(rest)
            elif word == "added":
                self.added.append(rest)
            elif word == "removed":
                self.removed.append(rest)
            elif word == "phoneadded":
                self.phones.append(rest)
            elif word == "saved":
                self.prefixes.append(rest)
            elif word == "box":
                self.boxes.append(rest)
            elif word == "notstored":
                self.notstored.append(rest)


def commands_for(cycle):
    return [
        f"take Ann a{cycle}",
        "read Ann N",
        f"take Bob b{cycle}",
        "read Bob D",
        f"adduser u{cycle}",
        f"removeuser u{cycle - 1}",
        f"phoneadd P p{cycle} 555-01{cycle:02d} Co{cycle}",
        f"prefix ATDT{cycle}",
        f"take Ann c{cycle}",
    ]


def phone_record(cycle_name):
    n = int(cycle_name[1:])
    return b"P" + encode(cycle_name, 36) + encode(f"Co{n}", 36) + encode(f"555-01{n:02d}", 16)


class Checker:
    def __init__(self):
        self.failures = []
        self.findings = collections.Counter()

    def fail(self, kind, text):
        self.failures.append(text)
        self.findings[kind] += 1

    def check(self, base, fresh_took, run, after):
        """base: the folder copy the run began on; after: the copy start-up left after the
        cut. fresh_took: the message the check phase took before the run, said stored."""
        f = self.fail
        if after.message_tail or after.user_tail or after.phone_tail:
            f("half record", f"half record left after start-up: message.dat {after.message_tail}, "
              f"user.dat {after.user_tail}, phone.dat {after.phone_tail} bytes over")
        set_aside = [n for n in after.files if n.startswith("renumber.jnl.set-aside") and n not in base.files]
        if set_aside:
            f("journal set aside", f"start-up set aside the folder's own renumbering journal: {', '.join(set_aside)}")

        # Messages: every one said stored is there once; nothing else is.
        flight = run.in_flight.split() if run.in_flight else []
        maybe_taken = {flight[2]} if flight[:1] == ["take"] else set()
        maybe_gone = set(run.deleting) - set(run.deleted)
        # A record that no desk stored (all zeros, no caller) is not data: it was reported
        # when it turned up, and is not expected again.
        base_live = {c: (u, r) for _, c, u, _, r in base.live() if c}
        base_strangers = {r for _, c, _, _, r in base.live() if not c}
        base_ids = {c: i for _, c, _, i, _ in base.live() if c}
        expected = dict(base_live)
        for caller, user in fresh_took + run.took:
            expected.setdefault(caller, (user, None))
        for caller in run.deleted:
            expected.pop(caller, None)
        seen = collections.Counter()
        ids = []
        renumbered = False
        for index, caller, user, ident, record in after.live():
            if record in base_strangers:
                continue
            seen[caller] += 1
            if caller in expected or caller in maybe_taken or caller in maybe_gone:
                ids.append(ident)
            renumbered |= caller in base_ids and base_ids[caller] != ident
            if caller in expected:
                want_user, want = expected[caller]
                if user != want_user:
                    f("wrong record", f"message.dat record {index}: {caller} is for {user!r}, stored for {want_user}")
                elif want is not None and record[:414] != want[:414]:
                    f("wrong record", f"message.dat record {index}: {caller}'s bytes changed")
            elif caller in maybe_taken or caller in maybe_gone:
                pass
            elif not any(record):
                f("zero record", f"message.dat record {index} is all zeros and was kept as a message")
            else:
                f("stranger", f"message.dat record {index} was never stored: caller {caller!r}, user {user!r}, "
                  f"id {ident}, bytes {record[:48].hex()}...")
        missing = [c for c in expected if seen[c] == 0 and c not in maybe_gone]
        if missing:
            f("lost message", f"{len(missing)} message(s) said stored are gone: {', '.join(missing)}")
        twice = [c for c, n in seen.items() if n > 1 and c]
        if twice:
            f("twice", f"stored more than once: {', '.join(twice)}")
        undeleted = [c for c in run.deleted if seen[c]]
        if undeleted:
            f("undeleted", f"deleted, said so, and back: {', '.join(undeleted)}")
        if len(set(ids)) != len(ids) or ids != sorted(ids) or any(i < 2 for i in ids):
            f("ids", f"message ids not unique and rising in file order: {ids}")

        # Read marks: what was shown stays read, nothing else became read.
        for user in USERS0:
            before = base.read_set(user) & set(c for _, c, u, _, _ in after.live())
            shown = set(run.read.get(user, [])) & set(seen)
            want = before | shown
            got = after.read_set(user)
            extra = got - want
            allowance = 1 if flight[:2] == ["read", user] else 0
            if want - got - maybe_gone:
                f("read mark", f"{user}: shown and read, now unread again: {', '.join(sorted(want - got))} "
                  f"(LastReadId {after.last_read(user)})")
            if len(extra) > allowance:
                f("read mark", f"{user}: never shown, now read: {', '.join(sorted(extra))} "
                  f"(LastReadId {after.last_read(user)})")

        # Users: the first records as they were (a removed one blank), then those added, in order.
        names = [field(r, 0, 36) for r in after.users]
        for i, r in enumerate(after.users):
            if r in base.users:
                continue
            if not any(r):
                f("zero record", f"user.dat record {i} is all zeros and was kept as a user")
            elif names[i] == "":
                f("stranger", f"user.dat record {i} has no name: {r.hex()}")
        want_names = [field(r, 0, 36) for r in base.users]
        for i, name in enumerate(want_names):
            if name in run.removed:
                want_names[i] = " "
        maybe_removed = flight[1] if flight[:1] == ["removeuser"] else None
        head = names[:len(want_names)]
        head_ok = len(head) == len(want_names) and all(
            g == w or (w == maybe_removed and g == " ") for g, w in zip(head, want_names))
        tail = names[len(want_names):]
        maybe_added = flight[1] if flight[:1] == ["adduser"] else None
        tail_ok = tail == run.added or (maybe_added is not None and tail == run.added + [maybe_added])
        if not head_ok or not tail_ok:
            f("users", f"user.dat holds {names}, expected {want_names} then {run.added}"
              + (f" (and perhaps {maybe_added})" if maybe_added else ""))
        # The other users' records are as they were (a renumbering maps their LastReadIds).
        for i, r in enumerate(after.users[:len(base.users)]):
            b = base.users[i]
            if names[i] not in USERS0 and names[i] != " " and r[:36 if renumbered else USER] != b[:36 if renumbered else USER]:
                f("users", f"user.dat record {i} changed: {b.hex()} -> {r.hex()}")

        # Phone book: the entries as they were, then each one said saved, byte for byte.
        for i, r in enumerate(after.phones):
            if not any(r) and r not in base.phones:
                f("zero record", f"phone.dat record {i} is all zeros and was kept as an entry")
        if after.phones[:len(base.phones)] != base.phones:
            f("phone", "phone.dat's earlier entries changed")
        new = after.phones[len(base.phones):]
        want_new = [phone_record(n) for n in run.phones]
        maybe_phone = phone_record(flight[2]) if flight[:1] == ["phoneadd"] else None
        if not (new == want_new or (maybe_phone is not None and new == want_new + [maybe_phone])):
            got = [field(r, 1, 36) or r[:8].hex() for r in new]
            f("phone", f"phone.dat's new entries are {got}, saved: {run.phones}")

        # Settings: dial.cfg whole, with the prefix last said saved.
        want_prefix = run.prefixes[-1] if run.prefixes else (field(base.dial, 11, 16) if base.dial else None)
        maybe_prefix = flight[1] if flight[:1] == ["prefix"] else None
        if after.dial is not None and len(after.dial) != 27:
            f("settings", f"dial.cfg holds {len(after.dial)} bytes, not one record: {after.dial.hex()}")
        elif after.dial is None and want_prefix is not None:
            f("settings", f"dial.cfg is gone; its prefix was {want_prefix}")
        elif after.dial is not None:
            got = field(after.dial, 11, 16)
            if got not in (want_prefix, maybe_prefix) and not (want_prefix is None and maybe_prefix is None):
                f("settings", f"dial.cfg's prefix is {got!r}, last saved {want_prefix!r}")
            if base.dial is not None and len(base.dial) == 27 and after.dial[:11] != base.dial[:11]:
                f("settings", f"dial.cfg's port and speed changed: {base.dial[:11].hex()} -> {after.dial[:11].hex()}")

    def check_fresh(self, fresh, took):
        """The message taken after start-up has an id no other message has, above them all,
        and counts as unread."""
        if not took:
            self.fail("fresh", "the message taken after start-up was not stored: see fresh.txt")
            return
        live = fresh.live()
        mine = [(i, ident) for i, c, _, ident, _ in live if c == took[0][0]]
        if len(mine) != 1:
            self.fail("fresh", f"the message taken after start-up is stored {len(mine)} times")
            return
        ident = mine[0][1]
        others = [i for _, c, _, i, _ in live if c != took[0][0]]
        if ident in others or (others and ident <= max(others)):
            self.fail("fresh id", f"the message taken after start-up got id {ident}, not above every other "
                      f"id (highest {max(others)})")
        mark = fresh.last_read("Ann")
        if mark is not None and ident <= mark:
            self.fail("fresh id", f"the message taken after start-up got id {ident}, at or below Ann's "
                      f"LastReadId {mark}: it counts as read")


def fresh_took(text):
    return [(l.split()[1], "Ann") for l in text.splitlines() if l.startswith("took ")]


class Guest:
    """The guest's kernel, a process group of this machine. Its disk is the host file
    itself: user-mode Linux's block driver writes each request of the guest into it before
    the request completes, and passes no flush on (it has none to pass: the guest's writes
    are on the host file once they completed). What the guest had not written out, its
    page cache, lives in the kernel's memory and is lost with the process."""

    def __init__(self, a):
        self.a = a
        self.dir = Path(a.dir)
        self.console = open(self.dir / "console.log", "ab")

    def boot(self, cycle):
        cow = self.dir / "root.cow"
        cow.unlink(missing_ok=True)
        # Its own session and process group: SIGKILL to the group is a power cut.
        self.uml = subprocess.Popen(
            ["linux.uml", f"umid=powercut-{self.a.fs}-{cycle}", f"ubd0={cow},{self.a.root}",
             f"ubd1={self.dir / 'disk.img'}", "root=/dev/ubda", "rw", "mem=384M", "init=/sbin/lab-init",
             f"labdir={self.dir}", f"pcbin={self.a.bin}", "con=null", "con0=null,fd:1"],
            stdout=self.console, stderr=self.console, stdin=subprocess.DEVNULL, start_new_session=True)
        with open(self.a.pgids, "a") as pgids:
            pgids.write(f"{self.uml.pid}\n")

    def cut(self):
        try:
            os.killpg(self.uml.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def wait(self, limit):
        """True when the guest stopped by itself (or was cut) within the limit; every
        process of it is gone afterwards."""
        try:
            self.uml.wait(limit)
            return True
        except subprocess.TimeoutExpired:
            self.cut()
            self.uml.wait()
            return False
        finally:
            self.cut()


def guest_log(out):
    path = out / "guest.log"
    return path.read_text(errors="replace") if path.exists() else ""


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--fs", required=True)
    p.add_argument("--dir", required=True)
    p.add_argument("--root", required=True)
    p.add_argument("--bin", required=True)
    p.add_argument("--cuts", type=int, required=True)
    p.add_argument("--seed", type=int, required=True)
    p.add_argument("--pgids", required=True)
    p.add_argument("--seconds", type=float, default=0, help="take no new cut after this long (0: no limit)")
    p.add_argument("--sync-every", action="store_true", help="the shim syncs after every operation")
    a = p.parse_args()
    fs = a.fs
    rng = random.Random(f"{a.seed}-{fs}")
    d = Path(a.dir)
    (d / "fixtures").mkdir(parents=True, exist_ok=True)
    (d / "fixtures" / "user.dat").write_bytes(b"".join(encode(n, 36) + (1).to_bytes(2, "little") for n in USERS0))
    image = d / "disk.img"
    image.unlink(missing_ok=True)
    subprocess.run(["truncate", "-s", "320M", str(image)], check=True)
    mkfs = {"ext4": ["mkfs.ext4", "-q", "-F"], "xfs": ["mkfs.xfs", "-q", "-f"], "btrfs": ["mkfs.btrfs", "-q", "-f"]}[fs]
    subprocess.run(mkfs + [str(image)], check=True, stdout=subprocess.DEVNULL)

    guest = Guest(a)
    checker = Checker()
    done_points = set()
    attempts = collections.Counter()
    ops_seen = {}  # (renumbering?, command, op) -> kind
    run_seconds = 20.0
    cuts = 0
    kinds = collections.Counter()
    prev = None  # (base folder, fresh took, commands) of the previous cycle's run
    started_at = time.time()

    def say(text):
        print(f"[{fs} {time.time() - started_at:5.0f}s] {text}", flush=True)

    # Cycle 0 is the control; each later boot checks the cut of the one before, and the
    # last one only checks.
    last = a.cuts + 1
    cycle = -1
    while cycle < last:
        cycle += 1
        if a.seconds and cycle < last and time.time() - started_at > a.seconds:
            say(f"the time for this file system is up after {cycle - 1} cuts: the last boot only checks")
            last = cycle
        out = d / "out" / str(cycle)
        commands = commands_for(cycle) if cycle < last else []
        renumbering = cycle >= 2 and cycle % 3 == 0
        env = {"CYCLE": str(cycle), "TRACE": "1", "SYNC_EVERY": "1" if a.sync_every else ""}
        if renumbering:
            env["COUNTER"] = "\\375\\177"  # 32765: the fresh message and this cycle's first take use the last ids
        mode, plan = "end", "after its last command"
        if 2 <= cycle < last:
            untried = sorted(((k, n, w) for k, n in ops_seen for w in ("before", "after")
                              if k[0] == renumbering and (k, n, w) not in done_points),
                             key=lambda knw: (ops_seen[knw[:2]] not in SYNC_KINDS, rng.random()))
            if untried and rng.random() < 2 / 3:
                (flag, command), number, when = untried[0]
                point = ((flag, command), number, when)
                done_points.add(point)
                attempts[point] += 1
                env.update(CUT_AT=f"{command} {number}", CUT_WHEN=when)
                mode, plan = "point", f"{when} op {number} ({ops_seen[((flag, command), number)]}) of command {command}"
            elif rng.random() < 0.95:
                mode = "time"
                delay = rng.uniform(0, run_seconds)
                plan = f"kill {delay:.2f} s into the commands"
        if cycle == 0:
            mode, plan = "control", "control"
        (d / "cycle.env").write_text("".join(f"{k}={shlex.quote(v)}\n" for k, v in env.items()))
        (d / "commands").write_text("\n".join(commands) + "\nquit\n")
        guest.boot(cycle)
        # Wait for the commands to start (and, for a kill, for its moment), then for the end.
        t_run = None
        limit = time.time() + 300
        while guest.uml.poll() is None and time.time() < limit:
            if t_run is None and "running" in guest_log(out):
                t_run = time.time()
            if mode == "time" and t_run is not None and time.time() >= t_run + delay:
                guest.cut()
                break
            time.sleep(0.01)
        ended = guest.wait(max(1, limit - time.time()))
        if mode == "end" and t_run is not None and ended:
            run_seconds = max(1.0, time.time() - t_run)
        if not ended:
            say(f"cycle {cycle}: the guest did not stop within 300 s; console in {d / 'console.log'}")
            return 2
        if mode == "point" and not (out / "cut.txt").exists() and attempts[point] < 3:
            # The folder's state gave the command fewer operations this time: tried again later.
            done_points.discard(point)
        log = guest_log(out)
        if "mountfail" in log:
            checker.fail("mount", f"cycle {cycle}: the data disk did not mount after the cut:\n{log}")
            break
        if cycle == 0:
            if "control written" not in log:
                say("the control did not run; guest.log:\n" + log)
                return 2
            continue
        if cycle == 1:
            control = dict(l.split(" ", 1) for l in (out / "control.txt").read_text().splitlines())
            if control.get("synced", "").split()[-1:] != [control["expected"]]:
                checker.fail("control", f"the control's synced file is not whole after the cut: {control}")
            if control.get("unsynced") != "missing" and control.get("unsynced", "").split()[-1:] == [control["expected"]]:
                say(f"the control kept a file that was never synced: the cut does not lose the disk cache ({control})")
                return 2
            say(f"control: synced file kept whole, unsynced one {control.get('unsynced')}")

        # The cut before this boot, checked against what the desk said before it.
        if "running" not in log and not (out / "started").exists():
            say(f"cycle {cycle}: the guest did not reach its check: {log}")
            return 2
        startup = (out / "startup.txt").read_text(errors="replace") if (out / "startup.txt").exists() else ""
        if "started" not in startup.splitlines():
            checker.fail("start-up", f"cycle {cycle}: Telvara did not start after the cut: {startup.strip()}")
        boxes = [l[4:] for l in startup.splitlines() if l.startswith("box ")]
        after = Folder(out / "started")
        if prev is not None:
            base, took_before, prev_commands, prev_out, prev_plan = prev
            run_text = (prev_out / "run.txt").read_text(errors="replace") if (prev_out / "run.txt").exists() else ""
            run = Run(prev_commands, run_text)
            before = len(checker.failures)
            checker.check(base, took_before, run, after)
            cut_note = (prev_out / "cut.txt").read_text().strip() if (prev_out / "cut.txt").exists() else ""
            cuts += 1
            kinds[prev_plan.split()[0]] += 1
            where = cut_note or (prev_plan if not prev_plan.startswith(("before", "after op")) else
                                 f"planned {prev_plan}, not reached: cut after the last command")
            state = f"{run.ends} of {len(prev_commands)} commands done" + (f", in flight: {run.in_flight}" if run.in_flight else "")
            if len(checker.failures) > before:
                say(f"cut {cuts} ({where}; {state}): BROKEN")
                for text in checker.failures[before:]:
                    say(f"    {text}")
                if boxes:
                    say(f"    start-up said: {' | '.join(boxes)}")
            else:
                say(f"cut {cuts} ({where}; {state}): ok" + (f"; start-up said: {' | '.join(b[:80] for b in boxes)}" if boxes else ""))
        fresh_text = (out / "fresh.txt").read_text(errors="replace") if (out / "fresh.txt").exists() else ""
        took = fresh_took(fresh_text)
        fresh = Folder(out / "fresh")
        checker.check_fresh(fresh, took)
        # Learn the operations of this run from its trace, for the cuts to come.
        trace = (out / "trace.txt")
        if trace.exists():
            for line in trace.read_text(errors="replace").splitlines():
                parts = line.split(" ", 3)
                if len(parts) >= 3:
                    key = ((renumbering, int(parts[0])), int(parts[1]))
                    ops_seen.setdefault(key, parts[2])
        prev = (fresh, took, commands, out, plan)

    by_kind = ", ".join(f"{k} {n}" for k, n in sorted(checker.findings.items()))
    points_total = len(ops_seen)
    print(f"summary {fs} cuts={cuts} ({', '.join(f'{k} {n}' for k, n in sorted(kinds.items()))}) "
          f"operations_seen={points_total} operations_cut={len(done_points)} failures={len(checker.failures)}"
          + (f" ({by_kind})" if by_kind else "") + f" seconds={time.time() - started_at:.0f}", flush=True)
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
