#!/bin/sh
# Runs one phase of `make test` and prints how long it took: timed.sh NAME COMMAND [ARG ...]
name=$1
shift
start=$(date +%s)
"$@"
status=$?
echo "phase $name: $(( $(date +%s) - start )) s (exit $status)"
exit $status
