#!/usr/bin/python3
"""A first start under a login name the save file's text form cannot hold, as a player meets it: the program runs
headless (SDL's offscreen driver, Mesa's llvmpipe, OpenAL Soft's null backend) in a fresh copy of the data folder, its
user folders inside the work folder, under the login name "$(eval 1)" (the user database of nss_wrapper, preloaded, so
the program's look-up of its user finds that name), at a fixed step of 20 ms a frame, in developer mode so that the
dashboards open the first level and win it. The first run opens on the language list (its five buttons in the captured
frame), chooses its second language, opens Forest Path from the level list and wins it from the mission's dashboard,
then quits. The second run on the same user folder opens on the main menu (its four buttons), not the language list,
and quits soon after. The save file of each run holds the language chosen
and the level won, without the name, which reading would evaluate, and no run logs a failed assertion or an error of
the save data. Every check is run and reported; the test fails when any fails.

Usage: login_name_test.py PROGRAM DATA-DIR [WORK-DIR]
  WORK-DIR  kept for a look afterwards when given (emptied first), else a temporary folder that goes
"""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import png_probe  # noqa: E402
from e2e_support import (SMALL_WINDOW, check, check_exit, check_small_window, finish, program_with_window,  # noqa: E402
                         run_program, work_folder)

LOGIN_NAME = "$(eval 1)"
RUN_TIMEOUT = 600
# The language list's buttons, in their order: English (focused first), Spanish, German, French, Russian.
LANGUAGES = ["EN", "ES", "DE", "FR", "RU"]
# Forest Path, the level-group's first level.
FOREST_PATH = 1010
# The menu buttons' flat colours ("ui/menu_button" and "ui/menu_button_over") within 2/255, and the least area of a
# button in the small window: 400 pixels of the configuration's 1280 x 720, scaled to the window's share of them.
BUTTON_COLOURS = [(0x30, 0x50, 0xA0), (0x50, 0x78, 0xD0)]
BUTTON_AREA = 400 * SMALL_WINDOW[0] * SMALL_WINDOW[1] // (1280 * 720)


def user_database(work):
    """The passwd and group files of nss_wrapper: this process's user and group under the login name. Returns the
    environment that preloads the wrapper on them."""
    passwd = os.path.join(work, "passwd")
    group = os.path.join(work, "group")
    with open(passwd, "w") as f:
        f.write("%s:x:%d:%d:Player:%s:/bin/sh\n" % (LOGIN_NAME, os.geteuid(), os.getegid(), work))
    with open(group, "w") as f:
        f.write("players:x:%d:\n" % os.getegid())
    return dict(LD_PRELOAD="libnss_wrapper.so", NSS_WRAPPER_PASSWD=passwd, NSS_WRAPPER_GROUP=group)


def level_index(data, name):
    """The place of "level-<name>.tc" in the dashboard's level list: the data folder's "level-*.tc" by name."""
    return sorted(n for n in os.listdir(data) if n.startswith("level-") and n.endswith(".tc")).index(
        "level-%s.tc" % name)


def first_script(data):
    """Down and Return on the language list; the main menu's dashboard (F1), its level list (L), the keypad's 2 down
    to Forest Path and its 6 plays it; in the mission the dashboard (`), its GamePlay page (G) and Player0 Win (W)."""
    lines = ["10 capture language", "20 key down Down", "24 key up Down", "40 key down Return", "44 key up Return",
             "70 key down F1", "74 key up F1", "80 key down L", "84 key up L"]
    for i in range(level_index(data, "Forest01")):
        f = 90 + 10 * i
        lines += ["%d key down Keypad 2" % f, "%d key up Keypad 2" % (f + 4)]
    lines += ["150 key down Keypad 6", "154 key up Keypad 6",
              "300 key down `", "304 key up `", "320 key down G", "324 key up G", "340 key down W", "344 key up W",
              "700 quit"]
    return "\n".join(lines) + "\n"


def save_text(folder):
    path = os.path.join(folder, "xdg", "Brightfold", "KTW1R-steam", "savedata.bin")
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return None


def check_save(name, folder, language):
    text = save_text(folder)
    if not check(text is not None, "%s: the save file is written" % name):
        return
    check(re.search(r'^\s*language:s = "%s"$' % language, text, re.M) is not None,
          "%s: the save file holds the language chosen, %s" % (name, language))
    check(re.search(r"^\s*level_info\s*\{\s*uid:n = %d$" % FOREST_PATH, text.replace("\r", ""), re.M) is not None,
          "%s: the save file holds Forest Path (%d) won" % (name, FOREST_PATH))
    check("eval" not in text, "%s: the save file holds no expression that reading would evaluate" % name)
    check(not os.path.exists(os.path.join(folder, "xdg", "Brightfold", "KTW1R-steam", "savedata.bin.broken")),
          "%s: no save file is kept aside as unreadable" % name)


def check_buttons(name, folder, capture, expected, what):
    path = os.path.join(folder, "frames", capture + ".png")
    if not check(os.path.exists(path), "%s: frame \"%s\" is captured" % (name, capture)):
        return
    found = png_probe.blobs(png_probe.read(path), BUTTON_COLOURS, 2, BUTTON_AREA)
    check(len(found) == expected, "%s: %s shows its %d buttons (%d found)" % (name, what, expected, len(found)))


def run(program, folder, name, script):
    path = os.path.join(folder, name + ".script")
    with open(path, "w") as f:
        f.write(script)
    for log in os.listdir(folder):
        if log.startswith("Tarvos") and log.endswith(".log"):
            os.remove(os.path.join(folder, log))
    rc, text = run_program(program, folder, path, os.path.join(folder, "frames"), os.path.join(folder, name + ".out"),
                           RUN_TIMEOUT, extra_env=user_database(folder))
    check_exit(rc, name)
    check_small_window(text, name)
    asserts = [line for line in text.splitlines() if "Assert failure" in line]
    check(not asserts, "%s: no assertion fails%s" % (name, (" (" + asserts[0] + ")") if asserts else ""))
    refused = [line for line in text.splitlines() if "save data is not written" in line]
    check(not refused, "%s: the save data is written%s" % (name, (" (" + refused[0] + ")") if refused else ""))
    return text


def main():
    program, data = (os.path.abspath(a) for a in sys.argv[1:3])
    kept = sys.argv[3] if len(sys.argv) > 3 else None
    work = work_folder(kept, "kt-login-")
    # The wrapper itself: a child under the same environment finds the login name.
    env = dict(os.environ, **user_database(work))
    seen = subprocess.run(["/usr/bin/python3", "-c", "import os, pwd; print(pwd.getpwuid(os.geteuid()).pw_name)"],
                          env=env, capture_output=True, text=True).stdout.strip()
    if not check(seen == LOGIN_NAME, "the preloaded user database gives the login name %s (%r)" % (LOGIN_NAME, seen)):
        return finish("login name", work, kept)
    program = program_with_window(program, data, work, SMALL_WINDOW)
    folder = os.path.join(work, "user")
    shutil.copytree(data, folder)
    for leftover in ("kitewing01.tc", "Kitewing01-dev.tc"):
        if os.path.exists(os.path.join(folder, leftover)):
            os.remove(os.path.join(folder, leftover))
    open(os.path.join(folder, "Kitewing01-dev.tc"), "w").close()
    os.makedirs(os.path.join(folder, "frames"))

    text = run(program, folder, "first", first_script(data))
    check_buttons("first", folder, "language", len(LANGUAGES), "the language list")
    check("level complete\n" in text, "first: Player0 Win finishes Forest Path (its results are logged)")
    check_save("first", folder, LANGUAGES[1])

    text = run(program, folder, "again", "40 capture menu\n60 quit\n")
    check_buttons("again", folder, "menu", 4, "the main menu")
    selected = re.findall(r'"(\w+)" locale selected', text[:text.find('start segment "main-menu"')])
    check(selected[-1:] == [LANGUAGES[1]], "again: the main menu opens in the language chosen, %s (%s)"
          % (LANGUAGES[1], selected))
    check_save("again", folder, LANGUAGES[1])
    return finish("login name", work, kept)


if __name__ == "__main__":
    sys.exit(main())
