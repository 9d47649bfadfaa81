"""What the end-to-end runs share: the reported checks, the program run headless (SDL's offscreen driver, Mesa's
llvmpipe, OpenAL Soft's null backend unless told otherwise) at a fixed step of 20 ms a frame with its user folders
inside its work folder, its session log, and the work folder kept or removed at the end."""
import os
import re
import shutil
import subprocess
import tempfile

STEP_MS = 20

# The window of the runs whose checks read no pixels: llvmpipe's time goes with the pixels it draws, and a window a
# quarter as wide and as high as the application configuration's 1280 x 720 (the same shape, so that the scene and
# the cursor's place in it are the same) draws a sixteenth of them.
SMALL_WINDOW = (320, 180)

# The checks that failed so far, by what they check.
failures = []


def check(ok, what):
    print("%s: %s" % ("ok" if ok else "FAILED", what))
    if not ok:
        failures.append(what)
    return ok


def read_bytes(path):
    """The file's bytes, or None when it cannot be read."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def work_folder(kept, prefix):
    """The folder a test works in: kept, emptied first, when it is given (for a look afterwards), else a new
    temporary one."""
    if not kept:
        return tempfile.mkdtemp(prefix=prefix)
    work = os.path.abspath(kept)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    return work


def bypassed_copy(data, work, lua_name, lua_text, script_name, script_text):
    """Copies the data folder into work with settings whose bypass_menu starts the first level at once and a Lua file
    of the run's own among its scripts, and writes the input script there. Returns the frames folder (made) and the
    input script's path."""
    shutil.copytree(data, work, dirs_exist_ok=True)
    with open(os.path.join(work, "kitewing01.tc"), "w") as f:
        f.write("ktw1_Game { bypass_menu = true }\n")
    with open(os.path.join(work, "scripts", lua_name), "w") as f:
        f.write(lua_text)
    frames = os.path.join(work, "frames")
    os.makedirs(frames)
    script = os.path.join(work, script_name)
    with open(script, "w") as f:
        f.write(script_text)
    return frames, script


def small_window_settings(profile):
    """Gives a save's profile (savedata_ref.py's) the small window: display mode 1, a window of SMALL_WINDOW."""
    profile["settings"]["display"].update(width=SMALL_WINDOW[0], height=SMALL_WINDOW[1], mode=1)


def check_small_window(text, name=None, window=SMALL_WINDOW):
    """Checks that the run's log shows it drew in the small window (or in the window given)."""
    size = "%dx%d" % window
    check("using %s back-buffer" % size in text,
          "%sthe program draws in the %s window" % (name + ": " if name else "", size))


def program_with_window(program, data, folder, size):
    """The program in a folder of its own, inside folder, whose application configuration (the data folder's
    Kitewing01-app.tc, read beside the program) opens the window at size (width, height) in developer mode; the
    packages and everything else the build put beside the program are linked in. Returns the program's path there,
    the same folder on later calls."""
    own = os.path.join(folder, "program-%dx%d" % size)
    path = os.path.join(own, os.path.basename(program))
    if os.path.exists(path):
        return path
    os.makedirs(own)
    beside = os.path.dirname(program)
    for name in os.listdir(beside):
        if name in (os.path.basename(program), "Kitewing01-app.tcb"):
            continue
        os.symlink(os.path.join(beside, name), os.path.join(own, name))
    # The program finds its folder from its own file's path, so it must be a file here, not a link to the build's.
    try:
        os.link(program, path)
    except OSError:
        shutil.copy2(program, path)
    with open(os.path.join(data, "Kitewing01-app.tc"), encoding="utf-8") as f:
        text = f.read()
    text, n = re.subn(r"(window \{\s*width = )\d+(\s*height = )\d+", r"\g<1>%d\g<2>%d" % size, text, count=1)
    if n != 1:
        raise RuntimeError("no window size in %s" % os.path.join(data, "Kitewing01-app.tc"))
    # The configuration reader takes text as well as the build's binary form.
    with open(os.path.join(own, "Kitewing01-app.tcb"), "w", encoding="utf-8") as f:
        f.write(text)
    return path


def session_log_path(folder):
    """The session log the program wrote in folder, or None."""
    logs = sorted(n for n in os.listdir(folder) if n.startswith("Tarvos") and n.endswith(".log"))
    return os.path.join(folder, logs[0]) if logs else None


def remove_session_logs(folder):
    for name in os.listdir(folder):
        if name.startswith("Tarvos") and name.endswith(".log"):
            os.remove(os.path.join(folder, name))


def run_program(program, folder, script, frames, out_path, timeout, audio=None, extra_env=None):
    """Runs the program in folder on the input script, capturing to frames, HOME and XDG_DATA_HOME inside folder,
    its output written to out_path; audio, OpenAL Soft's settings (its null backend when None); extra_env, more
    variables of the program's environment. Returns the exit code ("timeout" when it ran past timeout seconds) and
    the session log's text ("" when it wrote none)."""
    env = dict(os.environ)
    env.update(audio or dict(ALSOFT_DRIVERS="null"))
    env.update(extra_env or {})
    env.update(HOME=folder, XDG_DATA_HOME=os.path.join(folder, "xdg"),
               SDL_VIDEODRIVER="offscreen", GALLIUM_DRIVER="llvmpipe", LP_NUM_THREADS="2",
               TARVOS_FRAME_STEP=str(STEP_MS), TARVOS_INPUT_SCRIPT=script, TARVOS_CAPTURE_DIR=frames)
    with open(out_path, "wb") as out:
        try:
            rc = subprocess.run([program], cwd=folder, env=env, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            rc = "timeout"
    path = session_log_path(folder)
    text = ""
    if path:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    return rc, text


def check_exit(rc, who=None):
    check(rc == 0, "%sthe program exits with 0 (it gave %s)" % (who + ": " if who else "", rc))


def finish(name, work, kept):
    """Removes a temporary work folder and reports: 1 when any check failed, else 0."""
    if not kept:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%s: %d checks failed" % (name, len(failures)))
        return 1
    print("%s passed" % name)
    return 0
