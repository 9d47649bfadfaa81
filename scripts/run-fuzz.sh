#!/bin/sh
# Builds the fuzz targets with clang-14 and libFuzzer and runs each for a bounded time on a copy of its
# checked-in seed corpus. Usage: run-fuzz.sh [build-dir] [seconds]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-fuzz}
SECONDS_PER_TARGET=${2:-60}
cmake -S "$ROOT/tests/fuzz" -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
WORK="$BUILD/corpus-config"
rm -rf "$WORK"
mkdir -p "$WORK"
cp "$ROOT/tests/fuzz/corpus/config/"* "$WORK/"
# A single input that runs longer than 10 s is reported as a hang.
"$BUILD/fuzz_config_parser" "$WORK" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -max_len=8192 \
    -rss_limit_mb=2048 -print_final_stats=1
WORK="$BUILD/corpus-readers"
rm -rf "$WORK"
mkdir -p "$WORK"
cp "$ROOT/tests/fuzz/corpus/readers/"* "$WORK/"
"$BUILD/fuzz_data_readers" "$WORK" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -max_len=8192 \
    -rss_limit_mb=2048 -print_final_stats=1
WORK="$BUILD/corpus-images"
rm -rf "$WORK"
mkdir -p "$WORK"
cp "$ROOT/tests/fuzz/corpus/images/"* "$WORK/"
"$BUILD/fuzz_image_loaders" "$WORK" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -max_len=8192 \
    -rss_limit_mb=2048 -print_final_stats=1
WORK="$BUILD/corpus-archive"
rm -rf "$WORK"
mkdir -p "$WORK"
cp "$ROOT/tests/fuzz/corpus/archive/"* "$WORK/"
"$BUILD/fuzz_archive" "$WORK" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -max_len=8192 \
    -rss_limit_mb=2048 -print_final_stats=1
