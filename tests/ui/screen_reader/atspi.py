"""Reads every control of each window through AT-SPI, as a screen reader does, and holds
it against what the window shows: each field's text whole and in one run of attributes,
captions without the blanks that place them, tick boxes and letters with their state, a
drop-down with its value, a list with its selected line, and the reader's announcement of
the message on show, again after Next."""

import sys

import pyatspi

from session import Failures, Host, descendants, press, text_of, wait_for, window_named

FIELDS = {"telvara::ui::DisplayLabel", "telvara::ui::LineEdit"}
MULTI_LINE = {"telvara::ui::ScrollingStatic", "telvara::ui::MultiLineEdit"}
TITLES = {"entry": "Message Entry", "reader": "Read Message", "phonebook": "Phone Book",
          "newentry": "Name Info Edit", "setup": "Settings"}

failures = Failures()
checks = 0


def check(ok, what):
    global checks
    checks += 1
    return failures.check(ok, what)


def by_place(window):
    """The window's objects by their place on the screen."""
    found = {}
    for obj in descendants(window):
        try:
            box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except NotImplementedError:
            continue
        found.setdefault((box.x, box.y, box.width, box.height), obj)
    return found


def selected_name(obj):
    """The selected line of a list, or of a drop-down's list, as Orca finds it: through the
    selection, or else the line in the selected state."""
    for holder in [obj] + ([obj.getChildAtIndex(0)] if obj.childCount else []):
        try:
            selection = holder.querySelection()
            if selection.nSelectedChildren == 1:
                return selection.getSelectedChild(0).name
        except NotImplementedError:
            pass
        for i in range(holder.childCount):
            line = holder.getChildAtIndex(i)
            if line is not None and line.getState().contains(pyatspi.STATE_SELECTED):
                return line.name
    return None


def at_place(places, rect):
    """The object at the widget's place, or else the largest one inside it (a tick box
    reports the box and its text, not the whole widget)."""
    if rect in places:
        return places[rect]
    x, y, w, h = rect
    inside = [(bw * bh, obj) for (bx, by, bw, bh), obj in places.items()
              if bw > 0 and bh > 0 and bx >= x and by >= y and bx + bw <= x + w and by + bh <= y + h]
    return max(inside, key=lambda found: found[0])[1] if inside else None


def check_text(where, obj, shown, one_line):
    text = text_of(obj)
    shown = shown.replace("\r\n", "\n")
    if not check(text is not None, where + ": no text through AT-SPI"):
        return
    check(text.replace("\r\n", "\n") == shown, where + ": AT-SPI text %r, the window shows %r" % (text, shown))
    length = obj.queryText().characterCount
    for offset in sorted({0, length // 2, max(length - 1, 0), length}):
        attributes, start, end = obj.queryText().getAttributeRun(offset, False)
        if one_line:
            check((start, end) == (0, length),
                  where + ": attribute run at %d is %d..%d, not the whole text 0..%d" % (offset, start, end, length))
        elif length > 0:
            check(start <= offset <= end and start < end,
                  where + ": empty attribute run %d..%d at %d" % (start, end, offset))
    if one_line and length > 0:
        line, start, end = obj.queryText().getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
        check(line.rstrip("\n") == text, where + ": the line at 0 is %r, not %r" % (line, text))


def check_window(host, dump):
    title = TITLES[host.window]
    window = wait_for(lambda: window_named(host.app, title), "the window " + title)
    shown = next(w for w in dump["windows"] if w.get("template"))
    places = by_place(window)
    for control in shown["controls"]:
        cls, value, rect = control["class"], control["shown"], tuple(control["rect"])
        where = "%s %s %d" % (host.window, cls, control["id"])
        if rect[2] == 0 or rect[3] == 0:
            continue
        obj = at_place(places, rect)
        if not check(obj is not None, where + ": nothing on the accessibility bus at %r" % (rect,)):
            continue
        if cls in FIELDS:
            check_text(where, obj, value, True)
            check(bool(obj.name.strip()), where + ": a field without a name")
        elif cls in MULTI_LINE:
            check_text(where, obj, value, False)
        elif cls == "QLabel":
            check(obj.name == value.strip(), where + ": the caption %r is said %r" % (value, obj.name))
        elif cls in ("QCheckBox", "telvara::ui::ReadOnlyCheckBox"):
            state = obj.getState()
            check(obj.name == value["text"].replace("&", "").strip(), where + ": named %r" % obj.name)
            check(state.contains(pyatspi.STATE_CHECKED) == value["checked"],
                  where + ": checked through AT-SPI is not what the box shows")
        elif cls in ("QPushButton", "telvara::ui::BitmapButton"):
            state = obj.getState()
            check(obj.name and obj.name == obj.name.strip(), where + ": named %r" % obj.name)
            if state.contains(pyatspi.STATE_CHECKABLE):
                check(state.contains(pyatspi.STATE_CHECKED) == value["checked"],
                      where + ": checked through AT-SPI is not whether the button is down")
        elif cls == "QComboBox":
            spoken = selected_name(obj) or text_of(obj)
            check(value != "" and spoken == value, where + ": the value is said %r, the list shows %r" % (spoken, value))
            labels = [r.getTarget(0).name for r in obj.getRelationSet()
                      if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
            check(labels and labels[0] in ("Comm Port", "Baud Rate"), where + ": labelled %r" % (labels,))
        elif cls == "telvara::ui::ListWidget":
            if value:
                check(selected_name(obj) == value,
                      where + ": the selected line is said %r, the list shows %r" % (selected_name(obj), value))
    return window


def check_reader(host, window):
    """The message on show is announced on Next: its caller, number, ticked boxes and time."""
    next_button = next(o for o in descendants(window) if o.name == "Next")
    first = next_button.description
    for part in ("Bob", "555-0198", "Please Call", "URGENT !!!!", "10:42"):
        check(part in first, "reader: the opening's announcement %r lacks %r" % (first, part))
    press(next_button)
    wait_for(lambda: next_button.description != first, "the announcement of the next message")
    second = next_button.description
    for part in ("Ren\u00e9 Walters", "Phone Number: 9", "11:05"):
        check(part in second, "reader: Next's announcement %r lacks %r" % (second, part))
    check("Please Call" not in second, "reader: Next's announcement %r names an unticked box" % second)
    notices = [o for o in descendants(window) if o.getRole() == pyatspi.ROLE_NOTIFICATION]
    check(len(notices) == 1 and notices[0].name == second and notices[0].getState().contains(pyatspi.STATE_SHOWING),
          "reader: no notification showing that says %r: %r" % (second, [n.name for n in notices]))
    check_window(host, host.dump())


def main(program):
    for name in ("entry", "reader", "phonebook", "newentry", "setup"):
        host = Host(program, name)
        try:
            if name == "phonebook":
                window = wait_for(lambda: window_named(host.app, TITLES[name]), "the phone book")
                press(next(o for o in descendants(window) if o.name == "S"))
                wait_for(lambda: host.dump()["focus"] == 227, "the list of S")
            window = check_window(host, host.dump())
            if name == "reader":
                check_reader(host, window)
        finally:
            host.close()
    failures.finish(checks)


if __name__ == "__main__":
    main(sys.argv[1])
