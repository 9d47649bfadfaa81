#!/usr/bin/python3
"""The placeholder program's demo end to end: the program runs headless (SDL's offscreen driver, Mesa's llvmpipe,
OpenAL's null driver) in a fresh copy of the data folder, without -smoketest, so that the demo hero stands in the
demo level beside the training dummy and the debug pass draws their collision parts, at a fixed step of 20 ms a frame
for a little over a second, and is then closed as its user would. Its session log must hold no assertion and no
error: the hero's package loads whole (his clips among them), and every frame's debug drawing, the first one's too,
goes into a debug drawing that is ready for it.

Usage: demo_test.py PROGRAM DATA-DIR [WORK-DIR]
"""
import os
import shutil
import sys

from e2e_support import check, check_exit, finish, run_program, work_folder

RUN_TIMEOUT = 120
SCRIPT = """# The demo for 60 frames, then the window is closed.
60 quit
"""


def main():
    program, data = (os.path.abspath(a) for a in sys.argv[1:3])
    kept = sys.argv[3] if len(sys.argv) > 3 else None
    work = work_folder(kept, "tarvos-demo-")
    shutil.copytree(data, work, dirs_exist_ok=True)
    script = os.path.join(work, "demo.script")
    with open(script, "w") as f:
        f.write(SCRIPT)
    rc, text = run_program(program, work, script, work, os.path.join(work, "demo.out"), RUN_TIMEOUT)
    check_exit(rc)
    lines = text.splitlines()
    check("app un-initialized" in text, "the run reaches the orderly shutdown")
    asserts = [line for line in lines if "Assert failure" in line]
    check(not asserts, "no assertion fails (%d in the log%s)" % (len(asserts), (", the first " + asserts[0]) if asserts
                                                                 else ""))
    errors = [line for line in lines if "[E]" in line]
    check(not errors, "no error is logged (%d in the log%s)" % (len(errors), (", the first " + errors[0]) if errors
                                                                else ""))
    check('loading "hero"' in text, "the hero's package is loaded")
    return finish("demo test", work, kept)


if __name__ == "__main__":
    sys.exit(main())
