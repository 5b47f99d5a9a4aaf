#!/usr/bin/python3
# What a screen reader gets from the real program, through AT-SPI (the interface Orca reads), on a
# virtual X display under openbox with a session bus of its own (atspi_test.sh starts them):
# the road driven by keys alone (xdotool) from the sign-in through a test of all five answer
# kinds with a picture, a document and a sound, its results, and a rating test whose tabs have
# no captions and its results. It fails on
#   - a control the keyboard reaches without a name (or a label naming it), an image without a
#     name, a document without text;
#   - a verdict that appears without being announced (an alert shown, named as it reads), or a
#     keyboard focus lost (nothing showing holds it) while the verdict shows;
#   - no announcement of the 10-minute warning on a test whose limit leaves 10:03;
#   - a rating results' tab list, tab or message without a name.
# Usage: atspi_test.py BUILD_DIR. Exits 77 (skipped) without pyatspi or xdotool.
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as e:  # the packages of scripts/packages.sh are missing
    print("skipped: %s" % e)
    sys.exit(77)
if not shutil.which("xdotool"):
    print("skipped: no xdotool")
    sys.exit(77)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
PASSWORD = "Пароль-1"
ALL_KINDS = "Демонстрация: оценка (все виды вопросов)"
RATING = "Демонстрация: рейтинг"

failures = []


def fail(text):
    print("FAIL: " + text, flush=True)
    failures.append(text)


def stop(text):
    """A step of the road that failed: what follows cannot be reached."""
    fail(text)
    print("%d failure(s)" % len(failures))
    program.kill()
    sys.exit(1)


def note(text):
    print(text, flush=True)


# ---- the data directory and the program ------------------------------------------------------

work = tempfile.mkdtemp(prefix="zv-atspi-")
data = os.path.join(work, "data")
exe = os.path.join(work, "exe")
os.makedirs(exe)
db = os.path.join(BUILD, "zorvet-db")
subprocess.run([db, "demo", data, "--password", PASSWORD], check=True, stdout=subprocess.DEVNULL)


def sql(statement, *values):
    subprocess.run([db, "sql", os.path.join(data, "test32.mdb"), statement, *values, "--password", PASSWORD],
                   check=True, stdout=subprocess.DEVNULL)


# The test of all kinds under a whole-test limit of 10:03 (the 10-minute warning comes about 5 s
# after it opens); the rating test's tab captions empty; no test that starts by itself.
sql("update scenarii set limscen = True, timescen = ? where scenario = ?", "0:10:03", ALL_KINDS)
sql("update scenarii set msgzagolovok1 = '', msgzagolovok2 = '', msgzagolovok3 = '', msgzagolovok4 = '', "
    "msgzagolovok5 = '' where scenario = ?", RATING)
sql("delete from prava_scen where scenarioid in (select scenarioid from scenarii where scenario like ?)",
    "%автомат%")
shutil.copy(os.path.join(BUILD, "zorvet"), exe)
subprocess.run([db, "install", exe, data], input=(PASSWORD + "\n").encode(), check=True, stdout=subprocess.DEVNULL)

env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb")
program = subprocess.Popen([os.path.join(exe, "zorvet")], env=env, cwd=work)

# ---- what the screen reader is told ----------------------------------------------------------

events = []  # (time, kind, role, name)
focus = {"obj": None}


def on_event(e):
    try:
        src = e.source
        role = src.getRoleName() if src else ""
        name = src.name if src else ""
    except Exception:
        return
    if e.type.startswith("object:state-changed:focused"):
        if e.detail1:
            focus["obj"] = src
        return
    if e.type.startswith("object:state-changed:showing") and e.detail1:
        events.append((time.time(), "shown", role, name))
    elif e.type.startswith("object:property-change:accessible-name"):
        events.append((time.time(), "named", role, name))


pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing", "object:state-changed:focused",
                                       "object:property-change:accessible-name")
ctx = GLib.MainContext.default()


def pump(seconds):
    end = time.time() + seconds
    while time.time() < end:
        while ctx.iteration(False):
            pass
        time.sleep(0.02)


def until(cond, seconds=20.0):
    end = time.time() + seconds
    while time.time() < end:
        pump(0.05)
        try:
            if cond():
                return True
        except Exception:
            pass
    return False


def alerts_since(t):
    return [name for (at, kind, role, name) in events if at >= t and role == "alert"]


def key(*names):
    for n in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", n], check=True)
        pump(0.15)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)
    pump(0.2)


def app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name == "zorvet":
            return a
    return None


def state(o, s):
    try:
        return o.getState().contains(s)
    except Exception:
        return False


def walk(o, out, depth=0):
    if o is None or depth > 30:
        return out
    out.append(o)
    try:
        kids = list(o)
    except Exception:
        kids = []
    for c in kids:
        walk(c, out, depth + 1)
    return out


def showing(role=None, name=None):
    """The visible objects of the program's active window (of every window when none is active);
    a control scrolled out of the view is visible but not showing."""
    a = app()
    if a is None:
        return []
    frames = [f for f in a if f is not None and state(f, pyatspi.STATE_ACTIVE)] or [f for f in a if f is not None]
    out = []
    for f in frames:
        for o in walk(f, []):
            if not state(o, pyatspi.STATE_VISIBLE):
                continue
            if role and o.getRoleName() != role:
                continue
            if name is not None and o.name != name:
                continue
            out.append(o)
    return out


def window_name():
    a = app()
    if a is None:
        return ""
    for f in a:
        if f is not None and state(f, pyatspi.STATE_ACTIVE):
            return f.name
    return ""


def labelled(o):
    try:
        for r in o.getRelationSet():
            if r.getRelationType() == pyatspi.RELATION_LABELLED_BY and r.getNTargets() > 0:
                if (r.getTarget(0).name or "").strip():
                    return True
    except Exception:
        pass
    return False


# Controls that hold the keyboard only through a part of theirs (a list's rows, a scroll bar's
# parts) are not looked at; a disabled control is never reached.
SKIP_ROLES = {"list item", "table cell", "scroll bar", "menu item", "filler", "panel", "page tab"}


def check_names(where):
    for o in showing():
        role = o.getRoleName()
        if role == "image" and not (o.name or "").strip():
            fail("%s: an image without a name" % where)
        if role in SKIP_ROLES or not state(o, pyatspi.STATE_FOCUSABLE) or not state(o, pyatspi.STATE_ENABLED):
            continue
        # The text part of an editable list hands the keyboard to the list, which is named.
        try:
            if role == "text" and o.parent is not None and o.parent.getRoleName() == "combo box":
                continue
        except Exception:
            pass
        if not (o.name or "").strip() and not labelled(o):
            fail("%s: a %s without a name" % (where, role))


def focused():
    o = focus["obj"]
    if o is not None and state(o, pyatspi.STATE_FOCUSED) and state(o, pyatspi.STATE_VISIBLE):
        return o
    return None


def focus_to(pred, what, presses=40):
    """Tab until the focused object satisfies pred."""
    for _ in range(presses):
        o = focused()
        if o is not None and pred(o):
            return o
        key("Tab")
    fail("the keyboard never reached %s" % what)
    return None


def choose(role, target, what):
    """Down in a list or box until its current entry reads target."""
    for _ in range(40):
        o = focused()
        if o is not None and (o.name == target or any(target == c.name and state(c, pyatspi.STATE_SELECTED)
                                                      for c in walk(o, [])[1:] if c is not None)):
            return True
        key("Down")
    fail("%s: %s not chosen" % (what, target))
    return False


# ---- the road --------------------------------------------------------------------------------

ok = until(lambda: window_name().startswith("РЕГИСТРАЦИЯ"), 60)
if not ok:
    fail("no sign-in window")
    program.kill()
    sys.exit(1)
pump(1)
check_names("sign-in")
# The group, the examinee (no password), then Enter on the button.
choose("combo box", "Группа 101", "the group")
key("Tab")
choose("combo box", "Петрова", "the examinee")
focus_to(lambda o: o.getRoleName() == "push button", "the sign-in button")
key("Return")
until(lambda: showing("push button", "Выбрать новый тест ..."), 20) or stop("no menu")
pump(0.5)
check_names("menu")


def start_test(title):
    focus_to(lambda o: o.name == "Выбрать новый тест ...", "Выбрать новый тест")
    key("Return")
    until(lambda: showing("list"), 20) or stop("no catalogue")
    pump(0.5)
    check_names("catalogue")
    focus_to(lambda o: o.getRoleName() in ("list", "list item"), "the catalogue's list")
    for _ in range(40):
        items = [c for c in showing("list item") if state(c, pyatspi.STATE_SELECTED)]
        if items and items[0].name.startswith(title):
            break
        key("Down")
    else:
        stop("the test %s not found in the catalogue" % title)
    key("Return")
    return until(lambda: window_name().startswith("ТЕСТ"), 30) or stop("no test screen for " + title)


def question_number():
    for o in showing("label"):
        if o.name.startswith("вопрос № "):
            return o.name
    return ""


def answer_question(indik):
    """Answers the question on screen by keys and records it; checks the verdict and the focus."""
    shown_as = question_number()
    # A document or a medium first loads (its loading note gives way to it).
    until(lambda: not showing(name="Загрузка …"), 60)
    pump(0.5)
    check_names("test screen, " + shown_as)
    for d in showing("document frame"):
        try:
            text = d.queryText()
            if text.characterCount <= 0:
                fail("%s: a document without text" % shown_as)
            else:
                note("document text: %r" % text.getText(0, min(60, text.characterCount)))
        except NotImplementedError:
            fail("%s: a document without a text interface" % shown_as)
    radios = showing("radio button")
    checks = [o for o in showing("check box") if o.name != "Текст документа"]
    entries = [o for o in showing("text") if state(o, pyatspi.STATE_EDITABLE)]
    combos = showing("combo box")
    if combos:
        entries = []
    note("%s: %d options, %d check boxes, %d boxes, %d lists" % (shown_as, len(radios), len(checks), len(entries),
                                                                len(combos)))
    if radios:
        focus_to(lambda o: o.getRoleName() == "radio button", "an option")
        key("Down")
    elif checks:
        focus_to(lambda o: o.getRoleName() == "check box", "a check box")
        key("space")
    elif entries:
        focus_to(lambda o: o.getRoleName() == "text" and state(o, pyatspi.STATE_EDITABLE), "the answer box")
        type_text("otvet")
        o = focused()
        note("typed into %s" % (o.name if o is not None else None))
    elif combos:
        for i, c in enumerate(combos):
            focus_to(lambda o, c=c: o.getRoleName() == "combo box" and o.name == c.name and
                     abs(o.queryComponent().getExtents(0).y - c.queryComponent().getExtents(0).y) < 2 and
                     abs(o.queryComponent().getExtents(0).x - c.queryComponent().getExtents(0).x) < 2,
                     "a list of the answer")
            for _ in range(i + 1):
                key("Down")
    else:
        fail("%s: no answer control" % shown_as)
    before = time.time()
    had = focused()
    key("Return")
    if indik:
        if not until(lambda: any(n in ("Верно", "Неверно") for n in alerts_since(before)), 10):
            fail("%s: the verdict was not announced" % shown_as)
        # While it shows, the keyboard stays on a control that shows (looked at only while the
        # verdict is still there: afterwards the focus moves on to the next question).
        verdict = [o for o in showing("alert") if o.name in ("Верно", "Неверно")]
        for _ in range(3):
            if not verdict or not state(verdict[0], pyatspi.STATE_VISIBLE):
                break
            if focused() is None:
                fail("%s: the focus was lost while the verdict showed" % shown_as)
                break
            pump(0.4)
    note("%s recorded (focus before: %s)" % (shown_as, had.name if had is not None else None))
    until(lambda: question_number() != shown_as or not window_name().startswith("ТЕСТ"), 15)


def run_test(title, questions, indik):
    opened = time.time()
    if not start_test(title):
        return opened
    for _ in range(questions + 3):
        if window_name() == "Зорвет":  # a message box
            note("box: %s" % [a.name for a in showing("alert")])
            key("Return")
            pump(0.5)
        if not window_name().startswith("ТЕСТ"):
            note("left the test screen for %r" % window_name())
            break
        answer_question(indik)
        # A box (an answer the kind does not take, or any other) is read as an alert too; Enter
        # closes it.
    return opened


# 1. All five kinds, a picture, a document and a sound, under a limit that leaves 10:03.
opened = run_test(ALL_KINDS, 8, True)
pictures = [n for (_, kind, role, n) in events if role == "image" and kind == "shown"]
if "Рисунок к вопросу" not in pictures:
    fail("the question's picture was never shown named (%s)" % pictures)
until(lambda: "Осталось 10 минут" in alerts_since(opened), max(1, 15 - (time.time() - opened)))
if "Осталось 10 минут" not in alerts_since(opened):
    fail("the 10-minute warning was not announced: %s" % alerts_since(opened))
until(lambda: window_name().startswith("ИТОГ"), 60) or stop("no results after the test")
pump(0.5)
check_names("results")
focus_to(lambda o: o.name == "Выход в меню", "Выход в меню")
key("Return")
until(lambda: showing("push button", "Выбрать новый тест ..."), 20) or stop("no menu after the results")

# 2. The rating test; its results' tabs have no captions of their own.
run_test(RATING, 4, True)
until(lambda: window_name().startswith("ИТОГ"), 60) or stop("no results after the rating")
pump(0.5)
check_names("rating results")
tabs = showing("page tab list")
if not tabs:
    fail("the rating results have no tab list")
for t in tabs:
    if not (t.name or "").strip():
        fail("the rating results' tab list has no name")
    names = [c.name for c in t if c is not None and c.getRoleName() == "page tab"]
    note("tabs: %s" % names)
    if len(names) != 5 or any(not (n or "").strip() for n in names):
        fail("the rating results' tabs are not all named: %s" % names)
messages = [o for o in showing("text") if not state(o, pyatspi.STATE_EDITABLE) or True]
if any(not (o.name or "").strip() and not labelled(o) for o in messages):
    fail("a rating message without a name")

note("alerts: %s" % [n for (_, kind, role, n) in events if role == "alert"])
program.terminate()
try:
    program.wait(10)
except subprocess.TimeoutExpired:
    program.kill()
shutil.rmtree(work, ignore_errors=True)
if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("passed")
