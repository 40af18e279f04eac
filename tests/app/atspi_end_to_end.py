#!/usr/bin/python3
"""Drives the real vestrane window from outside, as a screen reader user would:
through the desktop's accessibility interface (AT-SPI). Ticks one application
by its caption, presses Add and Delete by their names, answers the box, and
checks the firmware folder afterwards.

Run by atspi_end_to_end.sh inside a private D-Bus session under Xvfb:
    atspi_end_to_end.py BIN_DIR FIRMWARE_SOURCE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

BIN, SOURCE = sys.argv[1], sys.argv[2]
TIMEOUT = 60


def wait_for(what, find):
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    raise SystemExit(f"FAIL: {what} did not appear within {TIMEOUT} s")


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "vestrane":
            return app
    return None


def control(app, name, roles):
    for node in walk(app):
        if node.name == name and node.getRole() in roles and node.getState().contains(pyatspi.STATE_SHOWING):
            return node
    return None


def act(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Press", "press", "Toggle", "toggle", "click"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    raise SystemExit(f"FAIL: {node.name} offers no press action ({names})")


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def main():
    work = tempfile.mkdtemp(prefix="vestrane-atspi-")
    firmware = os.path.join(work, "firmware")
    shutil.copytree(SOURCE, firmware)
    listed = subprocess.run([os.path.join(BIN, "vestrane-cli"), "list", firmware, "--apps", "Calc"],
                            check=True, capture_output=True, text=True).stdout.split("\n")
    calc = [p.replace("\\", "/") for p in listed if p and os.path.isfile(p.replace("\\", "/"))]
    if not calc:
        raise SystemExit("FAIL: the sample holds no file of the calculator")
    others = sorted(os.path.join(d, f) for d, _, fs in os.walk(firmware) for f in fs
                    if os.path.join(d, f) not in calc)

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    program = subprocess.Popen([os.path.join(BIN, "vestrane"), "unused", firmware], env=env)
    try:
        app = wait_for("the vestrane application", application)
        roles = (pyatspi.ROLE_CHECK_BOX,)
        buttons = (pyatspi.ROLE_PUSH_BUTTON,)
        calculator = wait_for("the Calculator box", lambda: control(app, "Калькулятор", roles))
        wait_for("detection's ticks", lambda: calculator if checked(calculator) else None)

        select_all = control(app, "Выбрать все", roles)
        act(select_all)  # all on
        wait_for("select-all on", lambda: select_all if checked(select_all) else None)
        act(select_all)  # all off
        wait_for("everything unticked", lambda: calculator if not checked(calculator) else None)
        act(calculator)
        wait_for("the Calculator ticked", lambda: calculator if checked(calculator) else None)

        act(control(app, "Добавить", buttons))
        ready = wait_for("the list state 'ready'", lambda: control(app, "ready", (pyatspi.ROLE_LABEL,)))
        act(control(app, "Удалить", buttons))
        done = wait_for("the Done box", lambda: control(app, "Done!", (pyatspi.ROLE_LABEL,)))
        ok = wait_for("the box's OK button", lambda: control(app, "OK", buttons) or control(app, "&OK", buttons))
        act(ok)
        wait_for("the box closed", lambda: None if control(app, "Done!", (pyatspi.ROLE_LABEL,)) else True)
        del ready, done
    finally:
        program.terminate()
        program.wait(timeout=30)

    left = [p for p in calc if os.path.exists(p)]
    if left:
        raise SystemExit(f"FAIL: Delete left {len(left)} files of the calculator, e.g. {left[0]}")
    gone = [p for p in others if not os.path.exists(p)]
    if gone:
        raise SystemExit(f"FAIL: Delete removed {len(gone)} files of other applications, e.g. {gone[0]}")
    shutil.rmtree(work)
    print(f"PASS: {len(calc)} files of the calculator deleted through the accessibility interface, "
          f"{len(others)} other files kept")


main()
