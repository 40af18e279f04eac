#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real vestrane window from outside, as a screen reader user would:
through the desktop's accessibility interface (AT-SPI). Finds every control by
the name a screen reader announces, ticks two applications, presses Add,
cancels the question Add asks about one of them, presses Delete, closes the
Done box, and then checks the firmware folder: exactly the other
application's files are gone.

Run by atspi_end_to_end.sh inside a private D-Bus session under Xvfb:
    atspi_end_to_end.py BIN_DIR DATA_DIR FIRMWARE_SOURCE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

BIN, DATA, SOURCE = sys.argv[1], sys.argv[2], sys.argv[3]
STEP_TIMEOUT = 30   # seconds for any one thing to appear
RUN_TIMEOUT = 150   # seconds for the whole run


class Failure(Exception):
    pass


START = time.monotonic()


def wait_for(what, find):
    deadline = min(time.monotonic() + STEP_TIMEOUT, START + RUN_TIMEOUT)
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the tree changes under us while windows open and close
            found = None
        if found:
            return found
        time.sleep(0.2)
    raise Failure(f"{what}: not seen within {STEP_TIMEOUT} s")


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def control(app, name, role):
    for node in walk(app):
        if node.getRole() == role and node.name == name and node.getState().contains(pyatspi.STATE_SHOWING):
            return node
    return None


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Press", "press", "Toggle", "toggle", "click"):
        if wanted in names:
            try:
                action.doAction(names.index(wanted))
            except GLib.GError as error:
                # A button that opens a modal box answers only once the box
                # closes; the press itself has happened. What it does is
                # checked by what appears next.
                if "reply" not in str(error):
                    raise
            return
    raise Failure(f"'{node.name}' offers no press action ({names})")


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def box_with_text(app, text):
    """A message box: a dialog or alert holding a label with `text`."""
    for node in walk(app):
        if node.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT) and \
                any(child.name == text or text in (child.name or "") for child in walk(node)
                    if child.getRole() == pyatspi.ROLE_LABEL):
            return node
    return None


def button_in(node, *names):
    for child in walk(node):
        if child.getRole() == pyatspi.ROLE_PUSH_BUTTON and child.name.replace("&", "") in names:
            return child
    return None


def folded_files(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            files[os.path.relpath(path, root).lower()] = path
    return files


def main():
    work = tempfile.mkdtemp(prefix="vestrane-atspi-")
    program_dir = os.path.join(work, "program")
    firmware = os.path.join(work, "firmware")
    os.makedirs(os.path.join(program_dir, "lang"))
    shutil.copy2(os.path.join(BIN, "vestrane"), program_dir)
    shutil.copytree(os.path.join(DATA, "SISDel"), os.path.join(program_dir, "SISDel"))
    # English only, so every name below is the English one.
    shutil.copy2(os.path.join(DATA, "lang", "English.lng"), os.path.join(program_dir, "lang"))
    shutil.copytree(SOURCE, firmware)

    # What the calculator consists of, as the command line lists it.
    listed = subprocess.run([os.path.join(BIN, "vestrane-cli"), "list", firmware, "--apps", "Calc"],
                            check=True, capture_output=True, text=True, timeout=60).stdout.splitlines()
    before = folded_files(firmware)
    calculator_files = set()
    for line in listed:
        key = line[len(firmware):].replace("\\", "/").lstrip("/").lower()
        if key in before:
            calculator_files.add(key)
    if not calculator_files:
        raise Failure("the sample holds no file of the calculator")

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("QT_QPA_PLATFORM", None)
    program = subprocess.Popen([os.path.join(program_dir, "vestrane"), "unused", firmware], env=env)
    try:
        app = wait_for("the vestrane application on the accessibility bus", lambda: application(program.pid))
        calculator = wait_for("the Calculator box", lambda: control(app, "Calculator", pyatspi.ROLE_CHECK_BOX))
        wait_for("detection ticking the Calculator", lambda: checked(calculator))

        select_all = control(app, "Select All", pyatspi.ROLE_CHECK_BOX)
        press(select_all)
        wait_for("Select All ticking everything", lambda: checked(select_all) and checked(calculator))
        press(select_all)
        wait_for("Select All unticking everything", lambda: not checked(calculator))

        wizard = control(app, "Settings wizard", pyatspi.ROLE_CHECK_BOX)
        for box in (calculator, wizard):
            press(box)
        wait_for("the two boxes ticked", lambda: checked(calculator) and checked(wizard))

        press(wait_for("the Add button", lambda: control(app, "Add", pyatspi.ROLE_PUSH_BUTTON)))
        question = wait_for("Add's question about the settings wizard", lambda: box_with_text(app, "Settings wizard"))
        press(wait_for("the question's Cancel button", lambda: button_in(question, "Cancel")))
        wait_for("the list state 'ready'", lambda: control(app, "ready", pyatspi.ROLE_LABEL))
        if checked(wizard):
            raise Failure("Cancel to the question left the Settings wizard ticked")

        press(control(app, "Delete", pyatspi.ROLE_PUSH_BUTTON))
        done = wait_for("the Done box", lambda: box_with_text(app, "Done!"))
        press(wait_for("the Done box's OK button", lambda: button_in(done, "OK")))
        wait_for("the Done box closing", lambda: box_with_text(app, "Done!") is None)
    finally:
        program.terminate()
        try:
            program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()

    after = folded_files(firmware)
    left = sorted(calculator_files & after.keys())
    if left:
        raise Failure(f"Delete left {len(left)} files of the calculator, for example {left[0]}")
    gone = sorted(before.keys() - after.keys() - calculator_files)
    if gone:
        raise Failure(f"Delete removed {len(gone)} files of other applications, for example {gone[0]}")
    shutil.rmtree(work)
    print(f"PASS: {len(calculator_files)} files of the calculator deleted through the accessibility interface, "
          f"{len(after)} other files kept")


try:
    main()
except Failure as failure:
    print(f"FAIL: {failure}", file=sys.stderr)
    sys.exit(1)
