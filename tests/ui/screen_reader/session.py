"""A window of the program under a screen reader's eyes: the host process with the real
dialog, its windows as AT-SPI shows them, and what the host says each control shows."""

import json
import subprocess
import sys
import time

import pyatspi


class Host:
    def __init__(self, program, window):
        self.window = window
        self.process = subprocess.Popen([program, window], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        line = self.process.stdout.readline().strip()
        if line != "ready":
            raise RuntimeError("the host of %s did not start: %r" % (window, line))
        self.app = wait_for(lambda: find_app(self.process.pid), "the program on the accessibility bus")

    def dump(self):
        self.process.stdin.write("dump\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def close(self):
        """Ends the window's program as its input ends; a program that fails on the way
        (a sanitizer's report, a crash) fails the check."""
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise RuntimeError("the host of %s did not end when its input did" % self.window)
        if self.process.returncode != 0:
            raise RuntimeError("the host of %s ended with status %d" % (self.window, self.process.returncode))


def wait_for(probe, what, seconds=20.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for " + what)


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def windows(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def window_named(app, title):
    for window in windows(app):
        if window.name == title:
            return window
    return None


def descendants(obj):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        # A list's lines and a drop-down's popup are reached through their own objects.
        if child.getRole() not in (pyatspi.ROLE_LIST, pyatspi.ROLE_COMBO_BOX):
            yield from descendants(child)


def text_of(obj):
    try:
        text = obj.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def states(obj):
    return obj.getState()


def find(window, role=None, name=None):
    for obj in descendants(window):
        if (role is None or obj.getRole() == role) and (name is None or obj.name == name):
            return obj
    return None


def press(obj):
    action = obj.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "Toggle", "toggle", "click"):
            action.doAction(i)
            return
    action.doAction(0)


class Failures:
    def __init__(self):
        self.lines = []

    def check(self, ok, what):
        if not ok:
            self.lines.append(what)
            print("FAIL: " + what, flush=True)
        return ok

    def finish(self, checks):
        print("screen reader: %d checks, %d failed" % (checks, len(self.lines)))
        if self.lines:
            sys.exit(1)
