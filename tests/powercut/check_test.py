#!/usr/bin/env python3
"""The power-cut test's judge on folders made here: what a cut may leave (an operation in
flight done or not) passes, and each way of losing or inventing data is caught. Runs
everywhere, without guests, so that the invariants cannot rot where the cuts cannot run."""
import struct
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import cycles  # noqa: E402


def message(user, caller, ident):
    r = bytearray(cycles.MESSAGE)
    r[0:36] = cycles.encode(user, 36)
    r[36:72] = cycles.encode(caller, 36)
    r[72:88] = cycles.encode("555-0100", 16)
    struct.pack_into("<h", r, 414, ident)
    return bytes(r)


def user(name, last_read):
    return cycles.encode(name, 36) + struct.pack("<h", last_read)


COMMANDS = cycles.commands_for(7)
# The desk's lines for a run that ended: a7 taken, the reader shows fresh-7 and then a7,
# b7 taken, shown and deleted, u7 added, u6 not found, p7 saved, the prefix ATDT7 saved,
# c7 taken.
RUN = """ready
took a7 2.1
ops 3
end
read fresh-7 0.9
read a7 0.5
ops 2
end
took b7 1.0
ops 3
end
read b7 1.2
deleting b7
deleted b7
ops 9
end
added u7
ops 2
end
nouser u6
ops 1
end
phoneadded p7
ops 1
end
saved ATDT7
ops 2
end
took c7 1.0
ops 3
end
"""


def lines_until(text, count):
    """The run cut after its first COUNT lines."""
    return "\n".join(text.splitlines()[:count]) + "\n"


class Files:
    def __init__(self, root, name, messages, users, phones=(), tail=b"", extra=(), dial=None):
        self.path = Path(root) / name
        self.path.mkdir()
        (self.path / "message.dat").write_bytes(b"".join(messages) + tail)
        (self.path / "user.dat").write_bytes(b"".join(users))
        (self.path / "phone.dat").write_bytes(b"".join(phones))
        (self.path / "msgid.dat").write_bytes(struct.pack("<h", 20))
        if dial is not None:
            (self.path / "dial.cfg").write_bytes(dial)
        for name_ in extra:
            (self.path / name_).write_bytes(b"x")

    def folder(self):
        return cycles.Folder(self.path)


BASE_MESSAGES = [message("Ann", "fresh-7", 10)]
BASE_USERS = [user("Ann", 1), user("Bob", 1)]
# After the whole run: a7 (read), c7 for Ann, b7 deleted, u7 added, p7 saved.
AFTER_MESSAGES = [message("Ann", "fresh-7", 10), message("Ann", "a7", 11), message("Ann", "c7", 13)]
AFTER_USERS = [user("Ann", 11), user("Bob", 12), user("u7", 1)]
AFTER_PHONES = [cycles.phone_record("p7")]


def dial(prefix):
    return cycles.encode("COM1", 5) + cycles.encode("2400", 6) + cycles.encode(prefix, 16)


BASE_DIAL = dial("ATDT6")
AFTER_DIAL = dial("ATDT7")


class JudgeTest(unittest.TestCase):
    def judge(self, run_text, messages=AFTER_MESSAGES, users=AFTER_USERS, phones=AFTER_PHONES, tail=b"", extra=(),
              dial=AFTER_DIAL):
        with tempfile.TemporaryDirectory() as root:
            base = Files(root, "base", BASE_MESSAGES, BASE_USERS, dial=BASE_DIAL).folder()
            after = Files(root, "after", messages, users, phones, tail, extra, dial).folder()
            checker = cycles.Checker()
            checker.check(base, [("fresh-7", "Ann")], cycles.Run(COMMANDS, run_text), after)
            return checker

    def test_what_a_cut_may_leave_passes(self):
        cut_in_take = lines_until(RUN, 1)  # cut during the first OK
        cases = [
            ("the whole run", RUN, {}),
            ("the OK in flight stored", cut_in_take, dict(messages=BASE_MESSAGES + [message("Ann", "a7", 11)],
                                                          users=BASE_USERS, phones=[], dial=BASE_DIAL)),
            ("the OK in flight not stored", cut_in_take,
             dict(messages=BASE_MESSAGES, users=BASE_USERS, phones=[], dial=BASE_DIAL)),
            ("the Delete in flight carried out", lines_until(RUN, 13),
             dict(messages=AFTER_MESSAGES[:2], users=[user("Ann", 11), user("Bob", 12)], phones=[], dial=BASE_DIAL)),
            ("the Delete in flight not carried out", lines_until(RUN, 13),
             dict(messages=AFTER_MESSAGES[:2] + [message("Bob", "b7", 12)], users=[user("Ann", 11), user("Bob", 12)],
                  phones=[], dial=BASE_DIAL)),
            ("the user in flight added", lines_until(RUN, 16),
             dict(messages=AFTER_MESSAGES[:2], phones=[], dial=BASE_DIAL)),
            ("the entry in flight saved", lines_until(RUN, 22), dict(messages=AFTER_MESSAGES[:2], dial=BASE_DIAL)),
            ("the prefix in flight saved", lines_until(RUN, 25), dict(messages=AFTER_MESSAGES[:2])),
            ("the prefix in flight not saved", lines_until(RUN, 25), dict(messages=AFTER_MESSAGES[:2], dial=BASE_DIAL)),
            ("a reader's mark in flight", lines_until(RUN, 4),
             dict(messages=AFTER_MESSAGES[:2], users=[user("Ann", 10), user("Bob", 1)], phones=[], dial=BASE_DIAL)),
        ]
        for label, text, files in cases:
            with self.subTest(label):
                self.assertEqual(self.judge(text, **files).failures, [])

    def test_each_loss_is_caught(self):
        cases = [
            ("a message said stored is gone", dict(messages=AFTER_MESSAGES[:2]), "lost message"),
            ("the fresh message is gone", dict(messages=AFTER_MESSAGES[1:]), "lost message"),
            ("a record of zeros kept", dict(messages=AFTER_MESSAGES + [bytes(cycles.MESSAGE)]), "zero record"),
            ("a record cut short kept", dict(tail=b"\x01" * 100), "half record"),
            ("a deleted message back", dict(messages=AFTER_MESSAGES + [message("Bob", "b7", 14)]), "undeleted"),
            ("a message twice", dict(messages=AFTER_MESSAGES + [message("Ann", "c7", 14)]), "twice"),
            ("an id twice", dict(messages=AFTER_MESSAGES[:2] + [message("Ann", "c7", 11)]), "ids"),
            ("a message nobody took", dict(messages=AFTER_MESSAGES + [message("Ann", "zz", 14)]), "stranger"),
            ("a read mark lost", dict(users=[user("Ann", 10)] + AFTER_USERS[1:]), "read mark"),
            ("a message read that was never shown", dict(users=[user("Ann", 13)] + AFTER_USERS[1:]), "read mark"),
            ("a user said added is gone", dict(users=AFTER_USERS[:2]), "users"),
            ("a user record of zeros kept", dict(users=AFTER_USERS + [bytes(cycles.USER)]), "zero record"),
            ("a phone entry said saved is gone", dict(phones=[]), "phone"),
            ("a phone entry's bytes differ", dict(phones=[cycles.phone_record("p7")[:-1] + b"9"]), "phone"),
            ("a prefix said saved is lost", dict(dial=BASE_DIAL), "settings"),
            ("dial.cfg cut short", dict(dial=AFTER_DIAL[:20]), "settings"),
            ("dial.cfg gone", dict(dial=None), "settings"),
            ("the folder's journal set aside", dict(extra=["renumber.jnl.set-aside"]), "journal set aside"),
        ]
        for label, files, kind in cases:
            with self.subTest(label):
                checker = self.judge(RUN, **files)
                self.assertIn(kind, checker.findings, checker.failures)

    def test_fresh_message(self):
        cases = [
            ("above every id, unread", [message("Ann", "a", 2), message("Ann", "fresh-1", 5)], 2, None),
            ("not above an older id", [message("Ann", "a", 7), message("Ann", "fresh-1", 5)], 1, "fresh id"),
            ("at Ann's read mark", [message("Ann", "a", 2), message("Ann", "fresh-1", 5)], 5, "fresh id"),
        ]
        for label, messages, mark, kind in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as root:
                fresh = Files(root, "fresh", messages, [user("Ann", mark), user("Bob", 1)]).folder()
                checker = cycles.Checker()
                checker.check_fresh(fresh, [("fresh-1", "Ann")])
                if kind is None:
                    self.assertEqual(checker.failures, [])
                else:
                    self.assertIn(kind, checker.findings, checker.failures)


if __name__ == "__main__":
    unittest.main()
