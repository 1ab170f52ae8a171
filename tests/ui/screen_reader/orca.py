"""Orca over a scripted session of each window: Orca runs on the test's buses with its
speech written to a file by speech-dispatcher (and its debug log beside it), the keys are pressed through
the display as a keyboard would, and what Orca says after each step must hold what the
window shows: the message on show, fields whole, the selected entry, the letters with their
state, the drop-down with its value. Skipped (exit 77) where Orca does not start."""

import os
import subprocess
import sys
import time

import pyatspi

from session import Failures, Host, wait_for

WORK = os.environ["TELVARA_SCREEN_READER_WORK"]
LOG = os.path.join(WORK, "orca.log")
SPEECH = os.path.join(WORK, "spoken.txt")
ALT = "Alt"
CTRL = "Control"
# The keycodes of the modifier keys in the X server's standard keymap.
KEYCODES = {ALT: 64, CTRL: 37}

failures = Failures()
checks = 0


class Orca:
    def __init__(self):
        # Speech goes to speech-dispatcher, run here with an output module that writes each
        # utterance to a file; nothing is started behind the run's back.
        config = os.path.join(WORK, "speechd")
        os.makedirs(os.path.join(config, "modules"), exist_ok=True)
        with open(os.path.join(config, "speechd.conf"), "w") as conf:
            conf.write('LogLevel 3\nAudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
                       'AddModule "file" "sd_generic" "file.conf"\nDefaultModule file\nDefaultLanguage "en"\n')
        with open(os.path.join(config, "modules", "file.conf"), "w") as conf:
            conf.write('GenericExecuteSynth "echo \\\'$DATA\\\' >> %s"\n' % SPEECH)
            conf.write('GenericLanguage "en" "en" "utf-8"\nAddVoice "en" "MALE1" "default"\n')
        user = os.path.join(os.environ["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(user, exist_ok=True)
        with open(os.path.join(user, "speechd.conf"), "w") as conf:
            conf.write("DisableAutoSpawn\n")
        socket = os.path.join(WORK, "speechd.sock")
        os.makedirs(os.path.join(WORK, "speechd-log"), exist_ok=True)
        self.speechd = subprocess.Popen(
            ["speech-dispatcher", "-s", "-t", "0", "-C", config, "-L", os.path.join(WORK, "speechd-log"),
             "-c", "unix_socket", "-S", socket], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(socket) or self.speechd.poll() is not None, "speech-dispatcher", 20)
        if self.speechd.poll() is not None:
            skip("speech-dispatcher ended at start with status %d" % self.speechd.returncode)
        os.environ["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        # Orca's debug log, where asked for: it slows Orca enough that the program's keys
        # wait for Orca's answer past the bus's time-out.
        debug = ["--debug-file=" + LOG] if os.environ.get("TELVARA_ORCA_DEBUG") else []
        # Never --replace: that would end an Orca the user runs. Orca refuses to start beside
        # one of the same user's, and the check is skipped with what it said.
        output = open(os.path.join(WORK, "orca.err"), "w")
        self.process = subprocess.Popen(["orca"] + debug, stdout=output, stderr=output)
        end = time.monotonic() + 60
        while time.monotonic() < end:
            if self.process.poll() is not None:
                self.stop()
                skip("Orca ended at start with status %d: %s" % (self.process.returncode, tail("orca.err")))
            if "Screen reader on" in read_speech():
                break
            time.sleep(0.2)
        else:
            self.stop()
            skip("Orca said nothing within 60 s of its start: %s" % tail("orca.err"))
        time.sleep(1.0)
        self.mark = len(read_speech())

    def spoken(self):
        """What Orca said since the last step, utterance by utterance."""
        return [line.strip() for line in read_speech()[self.mark:].splitlines() if line.strip()]

    def step(self, what, action, expected, absent=(), never=(), seconds=15.0):
        """Runs the action and waits for Orca to say everything expected; absent are
        utterances that must not be said alone (a field cut short), never words that must
        not be said at all."""
        global checks
        self.mark = len(read_speech())
        action()
        end = time.monotonic() + seconds
        said = []
        while time.monotonic() < end:
            said = self.spoken()
            joined = " ".join(said)
            if all(e in joined for e in expected):
                break
            time.sleep(0.1)
        time.sleep(0.3)
        said = self.spoken()
        joined = " ".join(said)
        print("%s: Orca said %r" % (what, joined), flush=True)
        for e in expected:
            checks += 1
            failures.check(e in joined, "%s: Orca did not say %r; it said %r" % (what, e, joined))
        for a in absent:
            checks += 1
            failures.check(a not in said, "%s: Orca said %r alone" % (what, a))
        for n in never:
            checks += 1
            failures.check(n not in joined, "%s: Orca said %r" % (what, n))
        return said

    def stop(self):
        for process in (getattr(self, "process", None), self.speechd):
            if process is None or process.poll() is not None:
                continue
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def read_speech():
    try:
        with open(SPEECH, encoding="utf-8", errors="replace") as spoken:
            return spoken.read()
    except FileNotFoundError:
        return ""


def tail(name):
    try:
        with open(os.path.join(WORK, name), errors="replace") as f:
            return f.read()[-600:].strip() or "(nothing on its standard error)"
    except FileNotFoundError:
        return "(no output)"


def skip(reason):
    print("SKIPPED: " + reason, flush=True)
    sys.exit(77)


def key(name, modifier=None):
    """A key pressed and let go through the display, a modifier key held down around it."""
    def press():
        if modifier:
            pyatspi.Registry.generateKeyboardEvent(KEYCODES[modifier], None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(KEYSYMS[name], None, pyatspi.KEY_SYM)
        if modifier:
            pyatspi.Registry.generateKeyboardEvent(KEYCODES[modifier], None, pyatspi.KEY_RELEASE)
    return press


def keys(*presses):
    def press():
        # Each key's speech is let out before the next key, which would cut it short.
        for p in presses:
            p()
            time.sleep(0.7)
    return press


KEYSYMS = {"Tab": 0xFF09, "Right": 0xFF53, "space": 0x20, "Escape": 0xFF1B}
KEYSYMS.update({c: ord(c.lower()) for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ"})


def focus_on(host, control_id, seconds=10.0):
    wait_for(lambda: host.dump()["focus"] == control_id, "the focus on control %d" % control_id, seconds)


def session(orca, program, window, script):
    host = Host(program, window)
    try:
        script(orca, host)
    finally:
        host.close()
        time.sleep(0.5)


def reader(orca, host):
    # The opening: the window, the focus on Next, and the message on show in one announcement.
    orca.step("reader opens", lambda: host.dump(), ["Read Message", "Next", "Bob", "555-0198", "Please Call",
                                                      "URGENT", "10:42"], seconds=20)
    orca.step("reader Alt+N", key("N", ALT), ["Ren\u00e9 Walters", "Phone Number: 9", "11:05"])
    orca.step("reader Alt+P", key("P", ALT), ["Bob", "555-0198", "10:42"])
    # The caller's number as a field of its own, whole.
    tabs = [key("Tab")] * 16
    orca.step("reader Tab to the number", keys(*tabs), ["Phone Number", "555-0198"], absent=["555-019"])
    focus_on(host, 153)


def phone_book(orca, host):
    orca.step("phone book opens", lambda: None, ["Phone Book", "A"], seconds=20)
    orca.step("phone book Alt+S", key("S", ALT), ["Sanders Eve"], never=["not selected"])
    focus_on(host, 227)
    orca.step("phone book Ctrl+L", key("L", CTRL), ["OK to dial 555-0177?", "Dials Sanders Eve."])
    orca.step("phone book No", key("Escape"), ["Entries", "Sanders Eve"])


def new_entry(orca, host):
    orca.step("new entry opens", lambda: None, ["Name Info Edit", "Name", "Bob"], absent=["Bo"], seconds=20)
    orca.step("new entry Tab to the letters", keys(key("Tab"), key("Tab"), key("Tab")),
              ["A", "radio button", "not selected", "Alt and the letter"])
    orca.step("new entry Right", key("Right"), ["B"])
    orca.step("new entry Space", key("space"), ["selected"])
    orca.step("new entry Tab to Store Under", key("Tab"), ["Store Under", "B"])
    orca.step("new entry Alt+W", key("W", ALT), ["W", "selected"], never=["not selected"])


def setup(orca, host):
    orca.step("settings open", lambda: None, ["Settings", "Add"], seconds=20)
    orca.step("settings Tab to Comm Port", keys(*[key("Tab")] * 5), ["Comm Port", "COM2"])
    orca.step("settings Tab to Baud Rate", key("Tab"), ["Baud Rate", "2400"])
    orca.step("settings Tab to Dial String", key("Tab"), ["Dial String", "9"])


def entry(orca, host):
    orca.step("message entry opens", lambda: None, ["Message Entry", "Who is this message for?", "Ann"], seconds=20)
    orca.step("message entry Tab to Time", keys(*[key("Tab")] * 9), ["Time", "2:05 PM"])
    orca.step("message entry Tab to Date", key("Tab"), ["Date", "03/07/2026"])


def main(program):
    orca = Orca()
    try:
        for window, script in (("reader", reader), ("phonebook", phone_book), ("newentry", new_entry),
                               ("setup", setup), ("entry", entry)):
            session(orca, program, window, script)
    finally:
        orca.stop()
    print("screen reader: %d things Orca had to say, %d missing" % (checks, len(failures.lines)))
    if failures.lines:
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1])
