#!/usr/bin/python3
# Runs each benchmark program given with --benchmark_format=csv and a short minimum time, and fails when one ends
# badly or writes a line to standard output that is neither the CSV header nor a CSV row.
import subprocess
import sys

failed = False
for program in sys.argv[1:]:
    run = subprocess.run([program, "--benchmark_format=csv", "--benchmark_min_time=0.01",
                          "--benchmark_repetitions=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=300)
    lines = [line for line in run.stdout.decode("utf-8", "replace").splitlines() if line]
    bad = [line for line in lines if not (line.startswith("name,") or line.startswith('"'))]
    if run.returncode != 0 or not lines or bad:
        failed = True
        print("%s: exit %d, %d lines, not CSV: %r" % (program, run.returncode, len(lines), bad[:3]))
sys.exit(1 if failed else 0)
