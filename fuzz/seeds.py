#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/NAME/: small folders and
files laid out byte for byte as the program stores them, whole and cut short."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FILES = ["user.dat", "message.dat", "phone.dat", "dial.cfg", "msgid.dat", "renumber.jnl", "renumber.dat",
         "tempmess.dat", "tempuser.dat", "renumber.tmp", "dial.tmp"]


def text(value, width):
    data = value.encode("cp1252")[: width - 1]
    return data + b"\0" * (width - len(data))


def user(name, last_read):
    return text(name, 36) + struct.pack("<h", last_read)


def message(for_user, caller, message_id, phone="555-0100", body="Call back", flags=(0, 1, 0, 0), deleted=0):
    record = (text(for_user, 36) + text(caller, 36) + text(phone, 16) + text(body, 256) + text("Desk", 36)
              + struct.pack("<5h", *flags, deleted) + text("9:15 AM", 11) + text("12/24/2026", 11)
              + struct.pack("<hh", 0, message_id))
    assert len(record) == 416
    return record


def phone(letter, name, company, number):
    return letter.encode() + text(name, 36) + text(company, 36) + text(number, 16)


def dial(port="COM1", baud="2400", prefix="ATM1DT"):
    return text(port, 5) + text(baud, 6) + text(prefix, 16)


def words(*values):
    return struct.pack("<%dh" % len(values), *values)


def folder(**files):
    """The input that makes a folder of these files (names with the dot as an underscore)."""
    out = b""
    for key, data in files.items():
        name = key.replace("_", ".", 1) if key not in ("dial_tmp",) else "dial.tmp"
        out += bytes([FILES.index(name)]) + struct.pack("<H", len(data)) + data
    return out


def write(target, name, data):
    path = os.path.join(HERE, "corpus", target)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as out:
        out.write(data)


USERS = user("Ann", 3) + user(" ", 1) + user("Bob", 1)
MESSAGES = (message("Ann", "Carl", 2) + message("Bob", "Dora", 3) + message("Ann", "=HYPERLINK(\"x\")", 5)
            + message("Bob", "Eve, \"the\" caller", 6, body="two\r\nlines"))
PHONES = phone("C", "Carl", "Acme", "555-1234") + phone("*", " ", "Old", "555-0000") + phone("D", "Dora", "", "1")
WHOLE = dict(user_dat=USERS, message_dat=MESSAGES, phone_dat=PHONES, dial_cfg=dial(), msgid_dat=words(6))

write("data_files", "whole", folder(**WHOLE))
write("data_files", "cut", folder(user_dat=USERS[:-5], message_dat=MESSAGES[:-100], phone_dat=PHONES[:-3],
                                  dial_cfg=dial()[:10], msgid_dat=b"\x07"))
write("data_files", "scratch_left", folder(**WHOLE, tempmess_dat=MESSAGES[:416], dial_tmp=dial(prefix="ATDT")))
write("data_files", "empty", b"")

# A renumbering of the four messages above (old ids 2, 3, 5, 6), stopped with its journal.
JOURNAL = words(1, 4, 2, 3, 5, 6, 3, 1, 1)
write("renumbering", "journal", folder(**WHOLE, renumber_jnl=JOURNAL))
write("renumbering", "done", folder(**WHOLE, renumber_dat=JOURNAL))
write("renumbering", "journal_cut", folder(**WHOLE, renumber_jnl=JOURNAL[:7], renumber_tmp=JOURNAL))
write("renumbering", "journal_foreign", folder(**WHOLE, renumber_jnl=words(9, 2, 10511, 1, 10511, 1, 1),
                                               renumber_dat=words(8, 1, 7, 1)))



def fnv1a64(data):
    """FNV-1a of 64 bits over 64-bit little-endian words, the bytes short of a last word one by one."""
    value = 14695981039346656037
    whole = len(data) - len(data) % 8
    for at in range(0, whole, 8):
        value = ((value ^ struct.unpack_from("<Q", data, at)[0]) * 1099511628211) % (1 << 64)
    for byte in data[whole:]:
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return value


def journal(count, before, after, old_ids, old_last_read):
    """A renumbering journal of this version: header, old ids, old LastReadIds, checksum."""
    data = struct.pack("<HHHIIQQ", count, 0xA7E1, 1, len(old_ids), len(old_last_read), fnv1a64(before), fnv1a64(after))
    data += words(*old_ids) + words(*old_last_read)
    return data + struct.pack("<Q", fnv1a64(data))


# The same four messages renumbered 2, 3, 4, 5, with a journal of this version: stopped before
# message.dat was replaced (it is undone) and after (it is finished).
RENUMBERED = b"".join(MESSAGES[i * 416:i * 416 + 414] + struct.pack("<h", 2 + i) for i in range(4))
JOURNAL_V1 = journal(1, MESSAGES, RENUMBERED, [2, 3, 5, 6], [3, 1, 1])
write("renumbering", "journal_v1_undo", folder(**WHOLE, renumber_jnl=JOURNAL_V1))
write("renumbering", "journal_v1_finish", folder(**dict(WHOLE, message_dat=RENUMBERED), renumber_jnl=JOURNAL_V1))
write("renumbering", "journal_v1_other_messages",
      folder(**dict(WHOLE, message_dat=MESSAGES[416:]), renumber_jnl=JOURNAL_V1))

write("mount_check", "nfs", b"/srv/office/messages\n"
      b"22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      b"40 22 0:45 / /srv/office rw,relatime shared:20 - nfs4 server:/export rw,vers=4.2,local_lock=all\n")
write("mount_check", "cifs", b"/mnt/share/pad\n"
      b"22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      b"41 22 0:46 / /mnt/share rw - cifs //server/pad rw,nobrl,vers=3.0\n"
      b"42 22 0:47 / /mnt/share rw - nfs server:/pad rw,nolock\n")
write("mount_check", "escaped", b"/srv/my office\n22 1 8:1 / /srv/my\\040office rw - nfs s:/e rw,nolock\n")

write("window_places", "places", b"[windows]\ndialog_2\\place=@Point(100 80)\ndialog_3\\place=@Point(-5000 9000)\n")
write("window_places", "odd", b"[windows]\ndialog_1\\place=@Point(1 2 3)\ndialog_8\\place=@Rect(0 0 10 10)\n"
      b"dialog_2\\place=@Size(3 4)\n")

write("csv_export", "whole", folder(**WHOLE))
write("csv_export", "hostile", folder(user_dat=user("Ann", 1) + user("Ann", 9),
                                      message_dat=message("Ann", "@SUM(A1)", 4, phone="+1 555", body="\tTab")
                                      + message("Ann", "-2", 9, body="x" * 255)))
write("pdf_export", "whole", folder(**WHOLE))
write("pdf_export", "long_text", folder(user_dat=user("Ann", 1),
                                        message_dat=message("Ann", "W" * 35, 2, body="W" * 255, flags=(1, 1, 1, 2))))
