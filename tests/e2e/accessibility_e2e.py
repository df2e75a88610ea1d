#!/usr/bin/python3
"""What a screen reader reads of the window, through AT-SPI itself: roles, names, descriptions, labels, the progress
bar's value and its changes during a drawing, the buttons' actions, what the window announces (from Qt 6.8 on) and the
error box.

Run in an X server and a D-Bus session of its own: with-xvfb.sh dbus-run-session -- accessibility_e2e.py PROGRAM
RENDERER. The reader's side is Debian's python3-pyatspi, so this runs under /usr/bin/python3."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402
from PIL import Image  # noqa: E402

CAPTION = " " * 31 + "Фрактальное множество МАНДЕЛЬБРОТА !!!"
TITLE = "Зельдавин"
FIELD_NAME = "Укажи здесь название сохраняемого рисунка"
FIELD_HINT = FIELD_NAME + ". РисунОК сохранится там, где запустили проект !"
# The window's controls in the order the layout creates them: the role, the name and the description a reader
# gets, and the text of the fields.
CONTROLS = [
    ("Label1", pyatspi.ROLE_LABEL, "P min", "", None),
    ("Label2", pyatspi.ROLE_LABEL, "P max", "", None),
    ("Label3", pyatspi.ROLE_LABEL, "Q min", "", None),
    ("Label4", pyatspi.ROLE_LABEL, "Q max", "", None),
    ("Image1", pyatspi.ROLE_IMAGE, "Фрактал от Зельдавина", "Фрактал от Зельдавина", None),
    ("Button1", pyatspi.ROLE_PUSH_BUTTON, "Поехали !", "Жми и смотри результат !!!", None),
    ("Edit1", pyatspi.ROLE_TEXT, "P min", "", "-1,5"),
    ("Edit2", pyatspi.ROLE_TEXT, "P max", "", "0,5"),
    ("Edit3", pyatspi.ROLE_TEXT, "Q min", "", "-1"),
    ("Edit4", pyatspi.ROLE_TEXT, "Q max", "", "1"),
    ("ProgressBar1", pyatspi.ROLE_PROGRESS_BAR, "Линейка прогресса", "Линейка прогресса", None),
    ("BitBtn1", pyatspi.ROLE_PUSH_BUTTON, "Сохрани !", "Понравилось - тогда СОХРАНИ !!!", None),
    ("Edit5", pyatspi.ROLE_TEXT, FIELD_NAME, FIELD_HINT, "Имя рисунка"),
    ("Button2", pyatspi.ROLE_PUSH_BUTTON, "E.X.I.T", "Выход :(", None),
]
LABELS = {"Label1": "Edit1", "Label2": "Edit2", "Label3": "Edit3", "Label4": "Edit4"}
# A view inside the main cardioid: every point runs to the iteration limit, and the plain loop takes a good part of
# a second for it, while 101 value changes sent in one burst arrive within a few milliseconds.
SLOW_VIEW = ("-0,2", "-0,1", "-0,1", "0,1")
SPREAD_SECONDS = 0.1
# What the window announces, in Russian as the window is: a drawing done, the picture saved, or not.
DRAWN = "Рисунок готов"
SAVED = "Рисунок сохранён: Имя рисунка.JPG"
NOT_SAVED = "Рисунок не сохранён"
# A name in a folder that does not exist, relative to the folder the program runs in.
UNSAVABLE = "нет такой папки/рисунок"


class Failure(Exception):
    pass


def expect(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: {actual!r}, expected {expected!r}")


def turn_on_the_reader():
    """What a screen reader does as it starts: it says so on the session bus, and toolkits then open their side."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def run_loop(seconds):
    """Runs the reader's main loop, which delivers the events, for a while."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= deadline:
            return
        time.sleep(0.01)


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        run_loop(0.01)


def application_of(process):
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == process.pid:
            return application
    return None


def role(accessible):
    """The role that the object gives. Its name is AT-SPI's to choose and changes between releases (at-spi2-core 2.46
    calls a push button "push button", 2.56 "button"), so the role itself is compared."""
    return accessible.getRole()


def relations(accessible):
    """Each relation's name with the indices of its targets among the window's children."""
    found = {}
    for relation in accessible.getRelationSet():
        targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
        found[pyatspi.relationToString(relation.getRelationType())] = sorted(
            target.getIndexInParent() for target in targets)
    return found


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def tree(accessible, depth=0):
    """The tree as a reader walks it, one line per object, for the log."""
    lines = [f"{'  ' * depth}{accessible.getRoleName()} {accessible.name!r}"
             + (f" ({accessible.description!r})" if accessible.description else "")
             + ("" if accessible.getState().contains(pyatspi.STATE_SHOWING) else " [not showing]")
             + "".join(f" {pyatspi.relationToString(relation.getRelationType())} "
                       + ",".join(repr(relation.getTarget(i).name) for i in range(relation.getNTargets()))
                       for relation in accessible.getRelationSet())]
    for child in accessible:
        lines += tree(child, depth + 1)
    return lines


def press(accessible, action="Press"):
    actions = accessible.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if action not in names:
        raise Failure(f"{accessible.name!r} offers {names}, not {action}")
    if not actions.doAction(names.index(action)):
        raise Failure(f"{accessible.name!r} refused {action}")


def check_the_window(frame):
    """Every control as a reader finds it when the window opens; all that differs, at once."""
    mismatches = []

    def compare(actual, expected, what):
        if actual != expected:
            mismatches.append(f"{what}: {actual!r}, expected {expected!r}")

    compare(role(frame), pyatspi.ROLE_FRAME, "the window's role")
    compare(frame.name, CAPTION, "the window's name")
    expect(frame.childCount, len(CONTROLS), "controls in the window")
    controls = {}
    index_of = {}
    for index, (field, kind, name, description, text) in enumerate(CONTROLS):
        control = frame[index]
        controls[field] = control
        index_of[field] = index
        compare(role(control), kind, f"the role of {field}")
        compare(control.name, name, f"the name of {field}")
        compare(control.description, description, f"the description of {field}")
        if text is not None:
            compare(text_of(control), text, f"the text of {field}")
    for field, control in controls.items():
        expected = {}
        if field in LABELS:
            expected = {"label for": [index_of[LABELS[field]]]}
        labels = [label for label, edit in LABELS.items() if edit == field]
        if labels:
            expected = {"labelled by": [index_of[label] for label in labels]}
        compare(relations(control), expected, f"the relations of {field}")
    try:
        value = controls["ProgressBar1"].queryValue()
        compare((value.minimumValue, value.maximumValue, value.currentValue), (0, 100, 0), "the bar's range and value")
    except NotImplementedError:
        mismatches.append("the bar has no value")
    if mismatches:
        raise Failure("the window reads wrong:\n  " + "\n  ".join(mismatches))
    return controls


class ValueChanges:
    """The bar's value-change events as they reach the reader, with the time each arrived."""

    def __init__(self, bar):
        self.bar = bar
        self.arrivals = []
        self.read_during_drawing = None
        self.read_at_first_change = False
        pyatspi.Registry.registerEventListener(self.changed, "object:property-change:accessible-value")

    def changed(self, event):
        if event.source == self.bar:
            self.arrivals.append(time.monotonic())
            if self.read_at_first_change and self.read_during_drawing is None:
                # Answered once the drawing lets the window go: by then it has run to its end.
                self.read_during_drawing = self.bar.queryValue().currentValue

    def go(self, button, changes, read_at_first_change=False):
        """Presses Go and waits for its value changes; their arrival times."""
        self.arrivals = []
        self.read_at_first_change = read_at_first_change
        self.read_during_drawing = None
        press(button)
        wait_until(lambda: len(self.arrivals) >= changes, 60, f"{changes} value changes of the bar")
        # Time for a change too many to come.
        run_loop(0.2)
        expect(len(self.arrivals), changes, "value changes of the bar in one drawing")
        expect(self.bar.queryValue().currentValue, 100, "the bar's value once Go has drawn")
        return self.arrivals


class Announcements:
    """What the window announces to the reader, as it arrives: whether it comes from the window, the words and how
    politely (AT-SPI's politeness: 1 polite, 2 assertive)."""

    def __init__(self, application, frame):
        self.frame = frame
        self.heard = []
        # Qt 6.8 brought announcements; before it the window has no way to make them, and the reader hears none.
        version = tuple(int(part) for part in application.get_toolkit_version().split(".")[:2])
        self.made = version >= (6, 8)
        print(f"Qt {application.get_toolkit_version()}: announcements {'expected' if self.made else 'not expected'}")
        pyatspi.Registry.registerEventListener(self.announced, "object:announcement")

    def announced(self, event):
        self.heard.append((event.source == self.frame, event.any_data, event.detail1))

    def expect(self, words, what):
        """That the reader has heard exactly these words since the last call, from the window, politely; none before
        Qt 6.8."""
        expected = [(True, words, 1)] if self.made and words is not None else []
        wait_until(lambda: len(self.heard) >= len(expected), 20, f"the announcement {words!r}")
        # Time for one too many to come.
        run_loop(0.2)
        heard, self.heard = self.heard, []
        expect(heard, expected, f"what the reader heard {what} (from the window, the words, the politeness)")


def check_the_saved_picture(path, renderer, work):
    expected = os.path.join(work, "expected.bmp")
    subprocess.run([renderer, "--decimal-separator=,", "-1,5", "0,5", "-1", "1", expected], check=True, timeout=60,
                   capture_output=True)
    with Image.open(path) as saved, Image.open(expected) as drawn:
        expect((saved.format, saved.size), ("BMP", (500, 500)), "the saved picture")
        if saved.convert("RGB").tobytes() != drawn.convert("RGB").tobytes():
            raise Failure("the saved picture is not the initial view")


def read_the_error_box(application, message):
    """The error box as a reader finds it: its name, the one text that shows and its one button, which closes it."""
    alert = None

    def alert_shown():
        nonlocal alert
        alert = the_alert(application)
        return alert is not None

    wait_until(alert_shown, 20, "the error box")
    print("\n".join(tree(alert)))
    expect(alert.name, TITLE, "the error box's name")
    # A reader speaks the labels that show; the box's hidden ones it passes over.
    texts = [child.name for child in alert
             if role(child) == pyatspi.ROLE_LABEL and child.getState().contains(pyatspi.STATE_SHOWING)]
    expect(texts, [message], "what the error box says")
    buttons = pyatspi.findAllDescendants(alert, lambda accessible: role(accessible) == pyatspi.ROLE_PUSH_BUTTON)
    expect(len(buttons), 1, "buttons of the error box")
    press(buttons[0])
    wait_until(lambda: the_alert(application) is None, 20, "the error box to close")


def the_alert(application):
    for window in application:
        try:
            if window is not None and role(window) == pyatspi.ROLE_ALERT:
                return window
        except GLib.GError:
            # A window that closed between the listing and the question, as the error box does.
            continue
    return None


def main():
    if len(sys.argv) != 3:
        print("usage: accessibility_e2e.py MANDELBROT RENDERER", file=sys.stderr)
        return 2
    program, renderer = sys.argv[1:]
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ or "DISPLAY" not in os.environ:
        print("needs a D-Bus session and an X server of its own", file=sys.stderr)
        return 1
    turn_on_the_reader()
    work = tempfile.mkdtemp(prefix="mandelbrot-a11y-")
    # The plain loop for every drawing: the slow view is then slow enough to tell changes sent during a drawing from
    # changes sent after it.
    env = dict(os.environ, LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8", MANDELBROT_RENDER_PATH="plain")
    for name in ("QT_QPA_PLATFORM", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"):
        env.pop(name, None)
    app = subprocess.Popen([program], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        application = None

        def window_shown():
            nonlocal application
            application = application_of(app)
            return application is not None and application.childCount > 0 and application[0].childCount > 0

        wait_until(window_shown, 20, "the window on the accessibility bus")
        expect(application.name, TITLE, "the application's name")
        frame = application[0]
        print("\n".join(tree(application)))
        controls = check_the_window(frame)
        changes = ValueChanges(controls["ProgressBar1"])
        announcements = Announcements(application, frame)
        # The window answers only between actions: this tells that it has heard of the listener.
        controls["ProgressBar1"].queryValue().currentValue

        # Go from 0: one change for each new position, 1 to 100.
        changes.go(controls["Button1"], 100, read_at_first_change=True)
        expect(changes.read_during_drawing, 100, "the bar's value read at its first change")
        announcements.expect(DRAWN, "after Go")

        # A reader cannot move the bar, whatever Qt's bridge offers it.
        press(controls["ProgressBar1"], "Increase")
        expect(controls["ProgressBar1"].queryValue().currentValue, 100, "the bar's value after Increase")

        press(controls["BitBtn1"])
        saved = os.path.join(work, "Имя рисунка.JPG")
        wait_until(lambda: os.path.exists(saved), 20, "the saved picture")
        check_the_saved_picture(saved, renderer, work)
        announcements.expect(SAVED, "after Save")

        # Typed through the fields' editable text; a drawing of it long enough to see the changes come while it
        # runs: from 100 to 0 at the first column, then 1 to 100.
        for field, text in zip(("Edit1", "Edit2", "Edit3", "Edit4"), SLOW_VIEW):
            if not controls[field].queryEditableText().setTextContents(text):
                raise Failure(f"{field} refused its text")
            expect(text_of(controls[field]), text, f"the text typed into {field}")
        arrivals = changes.go(controls["Button1"], 101)
        spread = arrivals[-1] - arrivals[0]
        print(f"value changes of the slow view arrived over {spread:.3f} s")
        if spread < SPREAD_SECONDS:
            raise Failure(f"the value changes arrived within {spread:.3f} s: after the drawing, not during it")
        announcements.expect(DRAWN, "after the slow Go")

        # No drawing, so nothing announced: the box says what went wrong.
        controls["Edit1"].queryEditableText().setTextContents("abc")
        press(controls["Button1"])
        read_the_error_box(application, "'abc' is not a valid floating point value.")
        expect(controls["ProgressBar1"].queryValue().currentValue, 100, "the bar's value after the error")
        announcements.expect(None, "after a Go with a wrong bound")

        # A Save that fails is announced, and the box says why.
        if not controls["Edit5"].queryEditableText().setTextContents(UNSAVABLE):
            raise Failure("Edit5 refused its text")
        press(controls["BitBtn1"])
        missing = os.path.join(work, UNSAVABLE + ".JPG")
        read_the_error_box(application, f'Cannot create file "{missing}". No such file or directory.')
        announcements.expect(NOT_SAVED, "after a Save that failed")
        # Nothing of what the window announced shows in it.
        expect(frame.childCount, len(CONTROLS), "controls in the window after the announcements")

        press(controls["Button2"])
        try:
            code = app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after E.X.I.T's action") from None
        expect(code, 0, "the program's exit status")
        print("accessibility e2e passed")
        return 0
    except (Failure, subprocess.SubprocessError, GLib.GError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        output = app.stdout.read().decode(errors="replace").strip()
        if output:
            print(f"the program said: {output}", file=sys.stderr)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
