"""Writes a folder of test fixtures whole: the writer fills a fresh folder beside the target, which is then
renamed into place, under a lock, so that test processes started together build it once. A folder stamped
with the writing script's digest is left as it is."""
import fcntl
import hashlib
import os
import shutil
import sys
import tempfile


def write_folder(out, script, write):
    with open(script, "rb") as f:
        stamp = hashlib.md5(f.read()).hexdigest()
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stamp_file = os.path.join(out, "stamp")
        if os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
            return
        work = tempfile.mkdtemp(prefix=os.path.basename(out) + ".new.", dir=os.path.dirname(os.path.abspath(out)))
        write(work)
        with open(os.path.join(work, "stamp"), "w") as f:
            f.write(stamp)
        shutil.rmtree(out, ignore_errors=True)
        os.rename(work, out)


def run(script, write, write_seeds):
    """The command line of a fixture script: "<folder>" writes the fixtures there (see write_folder), "--seeds
    <folder>" writes the fuzz seeds there."""
    if len(sys.argv) > 2 and sys.argv[1] == "--seeds":
        write_seeds(sys.argv[2])
    else:
        write_folder(sys.argv[1], script, write)
