#!/usr/bin/python3
# Reads Velorin's and the query viewer's accessibility trees with pyatspi, as a screen reader
# does, on the private session bus this runs in (dbus-run-session). Arguments: the velorin and
# bekit-query-viewer executables and a saved query file; the genres' names come as the rest.
# Prints what it found and what failed; exits non-zero on any failure.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

velorin_exe, viewer_exe, query_file = sys.argv[1:4]
genres = sys.argv[4:]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def find(acc, role, name=None):
    if acc.getRole() == role and (name is None or acc.name == name):
        return acc
    for child in children(acc):
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def application(name, ready, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            try:
                if app is not None and app.name == name and ready(app):
                    return app
            except Exception:
                pass
        time.sleep(0.1)
    return None


def wait_until(condition, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def listed(name):
    desktop = pyatspi.Registry.getDesktop(0)
    return any(app is not None and app.name == name for app in children(desktop))


# With the desktop's switch off (as it is on a session bus of its own), a window that is up
# and drawn has put nothing on the accessibility bus.
quiet = subprocess.Popen([velorin_exe], stdout=subprocess.DEVNULL)
subprocess.run(["xdotool", "search", "--sync", "--name", "^Velorin$"], stdout=subprocess.DEVNULL, timeout=60)
time.sleep(0.5)
check(not listed("velorin"), "velorin is not on the accessibility bus while it is switched off")
quiet.terminate()
quiet.wait()

# The desktop's switch: assistive technology is on.
subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                "variant:boolean:true"], check=True, stdout=subprocess.DEVNULL)

velorin = subprocess.Popen([velorin_exe], stdout=subprocess.DEVNULL)
try:
    app = application("velorin", lambda a: find(a, pyatspi.ROLE_LIST_ITEM, genres[-1]) is not None)
    check(app is not None, "velorin is in the accessibility tree with its genres")
    if app is None:
        sys.exit(1)
    frame = children(app)[0]
    check(frame.getRole() == pyatspi.ROLE_FRAME and frame.name == "Velorin", "the window is a frame named Velorin")

    column = find(frame, pyatspi.ROLE_LIST)
    check(column is not None, "the genre column is a list")
    items = [c for c in children(column) if c.getRole() == pyatspi.ROLE_LIST_ITEM] if column else []
    check([i.name for i in items] == genres, "the list's items are the genres in order: %s" % [i.name for i in items])
    check(all("checkable" in states(i) and "checked" not in states(i) for i in items), "every genre is checkable, none checked")

    play = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Play")
    check(play is not None and {"enabled", "focusable", "is default"} <= states(play), "Play is an enabled default button")
    playlist = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Playlist")
    check(playlist is not None and "enabled" in states(playlist), "Playlist is enabled")
    check(play is not None and play.queryAction().getName(0) == "press", "a button's action is press")
    tick = find(frame, pyatspi.ROLE_CHECK_BOX, "*")
    check(tick is not None and "checkable" in states(tick), "the tick-all box is a check box")
    field = find(frame, pyatspi.ROLE_COMBO_BOX)
    check(field is not None and field.name == "SoundPlay", "the player field is a combo box showing SoundPlay")
    menu_items = [c for c in children(find(field, pyatspi.ROLE_MENU))] if field else []
    check([m.name for m in menu_items] == ["CL-Amp", "MediaPlayer", "SoundPlay", "SoundRecorder"], "the menu lists the four players")
    check(len(menu_items) == 4 and "checked" in states(menu_items[2]), "SoundPlay is the checked item")

    # Acting: toggling a genre ticks its box; choosing a player changes what the field shows
    # and, for one that takes no playlists, disables Playlist.
    last = items[-1]
    last.queryAction().doAction(0)
    check(wait_until(lambda: "checked" in states(last)), "toggle ticks the genre: %s" % sorted(states(last)))
    menu_items[1].queryAction().doAction(0)
    check(wait_until(lambda: field.name == "MediaPlayer"), "choosing MediaPlayer shows it in the field")
    check(wait_until(lambda: "enabled" not in states(playlist)), "with MediaPlayer Playlist is disabled")

    # Focus: Tab moves the keyboard focus into the genre column, and the change is announced.
    events = []

    def on_event(event):
        if event.detail1 == 1:
            events.append((event.type, event.source.name, event.source.getRoleName()))
            if any(e[1] == genres[0] for e in events):
                pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused", "focus:")

    def press_tab():
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Velorin$", "windowfocus", "--sync", "key", "Tab"],
                       stdout=subprocess.DEVNULL, timeout=30)
        return False

    GLib.timeout_add(200, press_tab)
    GLib.timeout_add(15000, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, "object:state-changed:focused", "focus:")
    check(any(name == genres[0] and role == "list item" for _, name, role in events),
          "a focus event for the first genre: %s" % events)
    check("focused" in states(items[0]), "the first genre is focused")
finally:
    velorin.terminate()
    velorin.wait()

viewer = subprocess.Popen([viewer_exe, query_file], stdout=subprocess.DEVNULL)
try:
    app = application("bekit-query-viewer", lambda a: find(a, pyatspi.ROLE_TABLE) is not None)
    check(app is not None, "the viewer is in the accessibility tree with a table")
    if app is not None:
        frame = children(app)[0]
        check(frame.getRole() == pyatspi.ROLE_FRAME and frame.name.endswith(": 2 files"), "the viewer's frame: %s" % frame.name)
        table = find(frame, pyatspi.ROLE_TABLE)
        t = table.queryTable()
        headers = [t.getColumnHeader(c).name for c in range(t.nColumns)]
        check(headers == ["Name", "Title", "Artist", "Album", "Length", "Folder"], "the table's column headers: %s" % headers)
        check(t.nRows == 2, "two rows: %d" % t.nRows)
        names = sorted(t.getAccessibleAt(r, 0).name for r in range(t.nRows))
        check(names == ["a.mp3", "b.mp3"], "the name column: %s" % names)
        check("selected" in states(t.getAccessibleAt(0, 0)), "the first row starts selected")
        status = find(frame, pyatspi.ROLE_LABEL)
        check(status is not None and "2 files" in status.name, "the status line is a label: %s" % (status and status.name))
finally:
    viewer.terminate()
    viewer.wait()

print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
