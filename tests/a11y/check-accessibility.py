#!/usr/bin/python3
"""Walks the app's AT-SPI tree screen by screen and fails on nameless controls.

Run by run-check.sh inside a private D-Bus session with the accessibility bus up and
the app started; takes the phase and the app's process id. "first-start" drives a
fresh start through AT-SPI actions (and typed keys for the PIN): consent,
onboarding, the app lock's introduction and a new PIN, then unlocks with it;
"with-account" unlocks the same vault once it holds an account. On every screen it
lists each showing control of an interactive role whose accessible name is empty,
and checks that the onboarding's announcer is heard when the page changes.

Exit status: 0 all named, 1 offenders or a missing announcement, 2 the app or a step
could not be reached.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

# Roles a user acts on; each needs a name a screen reader can say.
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LINK, pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PAGE_TAB,
}
PIN = "2468"
# A11Y_CHECK_VERBOSE=1 prints every showing node of every screen checked.
VERBOSE = os.environ.get("A11Y_CHECK_VERBOSE") == "1"
STEP_TIMEOUT_S = 20


class StepFailed(Exception):
    pass


def pump(seconds):
    """Runs the GLib loop for a while, so that AT-SPI events reach their listeners."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.02)


def role_of(node):
    try:
        return node.getRoleName()
    except Exception:
        return "?"


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def description_of(node):
    try:
        return node.description or ""
    except Exception:
        return ""


def walk(node, path=()):
    """Yields (node, path) for every showing descendant; a hidden branch is skipped."""
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        try:
            states = child.getState()
            showing = states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
        except Exception:
            continue
        if not showing:
            continue
        here = path + ("%s[%d]%s" % (role_of(child), i, (" '%s'" % name_of(child)) if name_of(child) else ""),)
        yield child, here
        yield from walk(child, here)


def find_app(pid, timeout_s):
    end = time.monotonic() + timeout_s
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                continue
        pump(0.25)
    raise StepFailed("the app (pid %d) did not appear on the accessibility bus within %d s" % (pid, timeout_s))


def find(app, role, name=None, timeout_s=STEP_TIMEOUT_S):
    """The first showing node of `role` (and `name`, when given); waits for it."""
    end = time.monotonic() + timeout_s
    while time.monotonic() < end:
        for node, _ in walk(app):
            if node.getRole() != role or (name is not None and name_of(node) != name):
                continue
            return node
        pump(0.2)
    raise StepFailed("no showing %s%s within %d s" % (
        Atspi.role_get_name(role), " named '%s'" % name if name else "", timeout_s))


def press(node):
    """Runs the node's first action (press or toggle), as a screen reader's user does."""
    action = node.queryAction()
    if action.nActions < 1:
        raise StepFailed("'%s' offers no action" % name_of(node))
    action.doAction(0)
    pump(0.3)


def type_into(node, text):
    """Focuses a text field through AT-SPI and types into it with real key events."""
    node.queryComponent().grabFocus()
    pump(0.3)
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)
    pump(0.3)


class Screens:
    """Checks each screen it is shown and keeps the offenders and the screens seen."""

    def __init__(self, app):
        self.app = app
        self.offenders = []
        self.warnings = []
        self.seen = []

    def check(self, screen):
        checked = 0
        for node, path in walk(self.app):
            if VERBOSE:
                print("  [%s] %s" % (screen, " / ".join(path)))
            role = node.getRole()
            nameless = name_of(node).strip() == ""
            if nameless and role == pyatspi.ROLE_PASSWORD_TEXT:
                # Qt Quick never names a password field; readers say its description.
                nameless = description_of(node).strip() == ""
            if role in INTERACTIVE:
                checked += 1
                if nameless:
                    self.offenders.append("%s: %s with no name at %s" % (screen, role_of(node), " / ".join(path)))
            elif role == pyatspi.ROLE_HEADING and nameless:
                # A title a reader cannot say; told, not failed: not a control.
                self.warnings.append("%s: heading with no name at %s" % (screen, " / ".join(path)))
        self.seen.append("%s (%d controls)" % (screen, checked))


class Announcements:
    """Keeps the names of notifications that became showing: what a reader is told."""

    def __init__(self):
        self.heard = []
        pyatspi.Registry.registerEventListener(self.on_showing, "object:state-changed:showing")

    def on_showing(self, event):
        try:
            if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
                self.heard.append(name_of(event.source))
        except Exception:
            pass

    def wait_for_any(self, texts, timeout_s=STEP_TIMEOUT_S):
        end = time.monotonic() + timeout_s
        while time.monotonic() < end:
            if any(h in texts for h in self.heard):
                return True
            pump(0.1)
        return False


def first_start(app, screens, heard):
    problems = []

    agree = find(app, pyatspi.ROLE_CHECK_BOX)
    screens.check("legal consent")
    press(agree)
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Agree and Continue"))

    find(app, pyatspi.ROLE_PUSH_BUTTON, "Skip")
    screens.check("onboarding, first page")
    # Next keeps the focus on the button; the new page's title must be announced.
    tabs = [n for n, _ in walk(app) if n.getRole() == pyatspi.ROLE_PAGE_TAB]
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Next"))
    headings = [name_of(n) for n, _ in walk(app) if n.getRole() == pyatspi.ROLE_HEADING]
    if not heard.wait_for_any(headings):
        problems.append("onboarding: no notification was shown when the page changed (heard %r)" % heard.heard)
    if len(tabs) < 2:
        problems.append("onboarding: the page indicators are not page tabs (found %d)" % len(tabs))
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Skip"))
    start = find(app, pyatspi.ROLE_PUSH_BUTTON, "Start Using Corvantix")
    screens.check("onboarding, last page")
    press(start)

    cont = find(app, pyatspi.ROLE_PUSH_BUTTON, "Continue")
    screens.check("app lock introduction")
    # A dialog's explanation is only heard when it is in the tree as text.
    dialog = find(app, pyatspi.ROLE_DIALOG)
    if not any(n.getRole() == pyatspi.ROLE_LABEL and name_of(n) for n, _ in walk(dialog)):
        problems.append("app lock introduction: its explanation is not in the tree as text")
    press(cont)

    save = find(app, pyatspi.ROLE_PUSH_BUTTON, "Save PIN")
    screens.check("create PIN")
    fields = [n for n, _ in walk(app) if n.getRole() == pyatspi.ROLE_PASSWORD_TEXT]
    if len(fields) != 2:
        raise StepFailed("create PIN: expected two PIN fields, found %d" % len(fields))
    type_into(fields[0], PIN)
    type_into(fields[1], PIN)
    press(save)

    unlock_to_home(app, screens, "home, empty vault")
    return problems


def unlock_to_home(app, screens, home_label):
    """From the lock screen: the PIN instead of the system's check, then home."""
    use_pin = find(app, pyatspi.ROLE_PUSH_BUTTON, "Use Corvantix PIN instead")
    screens.check("lock screen")
    press(use_pin)
    unlock = find(app, pyatspi.ROLE_PUSH_BUTTON, "Unlock")
    screens.check("enter PIN")
    type_into(find(app, pyatspi.ROLE_PASSWORD_TEXT), PIN)
    press(unlock)
    # Home: once the PIN dialog has gone and the page has settled.
    end = time.monotonic() + STEP_TIMEOUT_S
    while time.monotonic() < end and any(n.getRole() == pyatspi.ROLE_PASSWORD_TEXT for n, _ in walk(app)):
        pump(0.2)
    pump(1.5)
    screens.check(home_label)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("first-start", "with-account"):
        print("usage: check-accessibility.py first-start|with-account APP_PID", file=sys.stderr)
        return 2
    phase, pid = sys.argv[1], int(sys.argv[2])
    heard = Announcements()
    try:
        app = find_app(pid, 60)
        screens = Screens(app)
        if phase == "first-start":
            problems = first_start(app, screens, heard)
        else:
            unlock_to_home(app, screens, "home, one account")
            problems = []
    except StepFailed as error:
        print("accessibility check: could not go on: %s" % error)
        print("what was showing:")
        try:
            for node, path in walk(find_app(pid, 1)):
                print("  " + " / ".join(path))
        except StepFailed:
            print("  (the app is gone)")
        return 2

    print("accessibility check (%s): screens walked:" % phase)
    for screen in screens.seen:
        print("  " + screen)
    if phase == "first-start":
        print("announcer: notifications heard: %s" % ", ".join("'%s'" % h for h in heard.heard) if heard.heard
              else "announcer: no notification heard")
    for line in sorted(set(screens.warnings)):
        print("WARN " + line)
    for line in screens.offenders + problems:
        print("FAIL " + line)
    if screens.offenders or problems:
        print("accessibility check: %d nameless controls, %d other problems" % (len(screens.offenders), len(problems)))
        return 1
    print("accessibility check: every showing control has a name")
    return 0


if __name__ == "__main__":
    sys.exit(main())
