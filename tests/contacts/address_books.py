"""The phone book's vCard export read by the address books it is for: python3-vobject,
khard, abook and Evolution's contact library, each where it is installed (the reason is
printed when one is not). Each reads every card's UID, name parts and typed number, and
what each writes back from them imports into an empty folder as the same names and
numbers. Usage: address_books.py TELVARA"""
import os
import shutil
import subprocess
import sys
import tempfile

TELVARA = sys.argv[1]
failures = []
skipped = []

# letter, name, company, number: as phone.dat holds them (Windows-1252).
ENTRIES = [
    ("S", "Ann Smith", "Acme", "555-0101"),
    ("S", "Ann Smith (mobile)", "Acme", "555-0102"),
    ("S", "Ann Smith (home fax)", "", "555-0103"),
    ("Z", "\u00c9mile Zola", "", "+33 1 23 45 67"),
    ("B", "Ludwig van Beethoven", "Wiener, Musik; Haus", "+43 1 234"),
    ("A", "Acme Plumbing", "Acme Plumbing", "555-0104"),
    ("L", "Lee, Bob", "", "555-0105 x12"),
]
# What each reader should find: family and given name, the number and its kind.
EXPECTED = [
    ("Smith", "Ann", "555-0101", "work"),
    ("Smith", "Ann", "555-0102", "cell"),
    ("Smith", "Ann", "555-0103", "fax"),
    ("Zola", "\u00c9mile", "+33 1 23 45 67", "work"),
    ("van Beethoven", "Ludwig", "+43 1 234", "work"),
    ("", "", "555-0104", "work"),
    ("Lee", "Bob", "555-0105 x12", "work"),
]


def check(what, expected, got):
    if expected != got:
        failures.append(f"{what}: expected {expected!r}, got {got!r}")


def field(text, width):
    data = text.encode("cp1252")
    return data + b"\0" * (width - len(data))


def phone_dat(entries):
    return b"".join(l.encode() + field(n, 36) + field(c, 36) + field(p, 16) for l, n, c, p in entries)


def telvara(folder, *args, stdin=None):
    return subprocess.run([TELVARA, "--data-folder", folder, *args], input=stdin, capture_output=True,
                          env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})


def cards(text):
    return [c + "END:VCARD\r\n" for c in text.split("END:VCARD\r\n") if c.strip()]


def import_back(scratch, name, vcards):
    """Imports the cards into a new folder; the names and numbers it stored."""
    path = os.path.join(scratch, name + ".vcf")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(vcards)
    folder = os.path.join(scratch, "back-" + name)
    result = telvara(folder, "--import-phone-book", path)
    check(f"{name}: import status ({result.stderr.decode(errors='replace')})", 0, result.returncode)
    data = open(os.path.join(folder, "phone.dat"), "rb").read()
    records = [data[i:i + 89] for i in range(0, len(data), 89)]
    text = lambda b: b.split(b"\0")[0].decode("cp1252")
    return sorted((text(r[1:37]), text(r[73:89])) for r in records)


def main():
    scratch = tempfile.mkdtemp()
    try:
        office = os.path.join(scratch, "office")
        os.mkdir(office)
        with open(os.path.join(office, "phone.dat"), "wb") as f:
            f.write(phone_dat(ENTRIES))
        exports = {}
        for version in ("4.0", "3.0"):
            path = os.path.join(scratch, f"book{version}.vcf")
            for attempt in (1, 2):
                result = telvara(office, "--export-phone-book", path, "--vcard-version", version)
                check(f"export {version}: status", 0, result.returncode)
                text = open(path, encoding="utf-8", newline="").read()
                if attempt == 2:
                    check(f"export {version}: the same bytes on a second export", exports[version], text)
                exports[version] = text
            check(f"export {version}: no VALUE=text", -1, text.find("VALUE=text"))
        stored = sorted((n, p) for _, n, _, p in ENTRIES)

        try:
            import vobject
        except ImportError:
            skipped.append("python3-vobject is not installed")
        else:
            for version, text in exports.items():
                parsed = list(vobject.readComponents(text))
                check(f"vobject {version}: cards", len(ENTRIES), len(parsed))
                uids = [c.uid.value for c in parsed]
                check(f"vobject {version}: unique UIDs", len(uids), len(set(uids)))
                for card, (family, given, number, kind), entry in zip(parsed, EXPECTED, ENTRIES):
                    check(f"vobject {version}: FN of {entry[1]}", entry[1], card.fn.value)
                    check(f"vobject {version}: N of {entry[1]}", (family, given),
                          (card.n.value.family, card.n.value.given))
                    tel = card.contents["tel"]
                    check(f"vobject {version}: TEL of {entry[1]}", number, tel[0].value)
                    types = [t.lower() for t in tel[0].params.get("TYPE", [])]
                    check(f"vobject {version}: TYPE of {entry[1]} holds {kind}", True, kind in types)
                written = "".join(c.serialize() for c in parsed)
                check(f"vobject {version}: written back and imported", stored, import_back(scratch, "vobject" + version, written))
            check("the UIDs of 3.0 and 4.0", [c.uid.value for c in vobject.readComponents(exports["4.0"])],
                  [c.uid.value for c in vobject.readComponents(exports["3.0"])])

        try:
            import gi
            gi.require_version("EBookContacts", "1.2")
            from gi.repository import EBookContacts
        except (ImportError, ValueError):
            skipped.append("Evolution's contact library (gir1.2-ebookcontacts-1.2) is not installed")
        else:
            for version, text in exports.items():
                written = ""
                for card, (family, given, number, kind), entry in zip(cards(text), EXPECTED, ENTRIES):
                    contact = EBookContacts.Contact.new_from_vcard(card)
                    get = contact.get_property
                    check(f"Evolution {version}: UID of {entry[1]}", True, get("id").startswith("urn:uuid:"))
                    check(f"Evolution {version}: name of {entry[1]}", (entry[1], family, given),
                          (get("full-name"), get("family-name") or "", get("given-name") or ""))
                    column = {"work": "business-phone", "cell": "mobile-phone", "fax": "home-fax"}[kind]
                    check(f"Evolution {version}: {column} of {entry[1]}", number, get(column))
                    written += contact.to_string(getattr(EBookContacts.VCardFormat, "30")) + "\r\n"
                check(f"Evolution {version}: written back and imported", stored,
                      import_back(scratch, "evolution" + version, written))

        if shutil.which("khard") is None:
            skipped.append("khard is not installed")
        else:
            for version, text in exports.items():
                vdir = os.path.join(scratch, "khard" + version)
                os.mkdir(vdir)
                for i, card in enumerate(cards(text)):
                    with open(os.path.join(vdir, f"{i}.vcf"), "w", encoding="utf-8", newline="") as f:
                        f.write(card)
                config = os.path.join(scratch, f"khard{version}.conf")
                with open(config, "w") as f:
                    f.write(f"[addressbooks]\n[[office]]\npath = {vdir}\n[general]\neditor = /bin/false\n"
                            "merge_editor = /bin/false\ndefault_action = list\n")
                listed = subprocess.run(["khard", "-c", config, "list", "--parsable"], capture_output=True, text=True)
                check(f"khard {version}: every card usable ({listed.stderr.strip()})", len(ENTRIES),
                      len(listed.stdout.splitlines()))
                phones = subprocess.run(["khard", "-c", config, "phone", "--parsable"], capture_output=True, text=True)
                numbers = sorted(line.split("\t")[0] for line in phones.stdout.splitlines())
                check(f"khard {version}: numbers", sorted(e[2] for e in EXPECTED), numbers)
                written = ""
                for line in listed.stdout.splitlines():
                    shown = subprocess.run(["khard", "-c", config, "show", "--format", "vcard", "-u", line.split("\t")[0]],
                                           capture_output=True, text=True)
                    written += shown.stdout
                check(f"khard {version}: written back and imported", stored, import_back(scratch, "khard" + version, written))

        if shutil.which("abook") is None:
            skipped.append("abook is not installed")
        else:
            for version in exports:
                converted = subprocess.run(["abook", "--convert", "--infile", os.path.join(scratch, f"book{version}.vcf"),
                                            "--informat", "vcard", "--outformat", "abook"], capture_output=True, text=True)
                check(f"abook {version}: status", 0, converted.returncode)
                phones = [line.split("=", 1)[1] for line in converted.stdout.splitlines()
                          if line.split("=", 1)[0] in ("phone", "workphone", "mobile", "fax")]
                check(f"abook {version}: a number for every card", sorted(e[2] for e in EXPECTED), sorted(phones))
                own = os.path.join(scratch, f"abook{version}")
                with open(own, "w") as f:
                    f.write(converted.stdout)
                written = subprocess.run(["abook", "--convert", "--infile", own, "--informat", "abook",
                                          "--outformat", "vcard"], capture_output=True, text=True).stdout
                check(f"abook {version}: written back and imported", stored, import_back(scratch, "abook" + version, written))
    finally:
        shutil.rmtree(scratch)

    for reason in skipped:
        print(f"skipped: {reason}")
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        return 1
    print("all checks passed")
    return 77 if skipped and len(skipped) == 4 else 0


sys.exit(main())
