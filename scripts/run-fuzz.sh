#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 and libFuzzer and runs each for a bounded time on a copy of its
# checked-in seed corpus. Usage: run-fuzz.sh [build-dir] [seconds]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-fuzz}
SECONDS_PER_TARGET=${2:-60}
cmake -S "$ROOT/tests/fuzz" -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
# Faults inside the engine heap's blocks are only seen when the heap poisons what it does not hand out.
"$BUILD/heap_poison_check"
# Runs one target on a fresh copy of its seed corpus: the files of a corpus folder, or those of its
# files that match the pattern given third. A single input that runs longer than 10 s is reported as a
# hang. Targets run side by side, as many at once as there are processors (FUZZ_JOBS overrides), each
# writing into its own log; what a failing target found is written into the build folder.
JOBS=${FUZZ_JOBS:-$(nproc)}
TARGETS=""
fuzz_one() {
    work="$BUILD/corpus-$1"
    rm -rf "$work"
    mkdir -p "$work"
    cp "$ROOT/tests/fuzz/corpus/$2/"${3:-*} "$work/"
    "$BUILD/$1" "$work" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -max_len=8192 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$BUILD/$1-"
}
run_target() {
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
        wait -n || true
    done
    rm -f "$BUILD/status-$1"
    ( status=0; fuzz_one "$@" >"$BUILD/log-$1.txt" 2>&1 || status=$?; echo "$status" >"$BUILD/status-$1" ) &
    TARGETS="$TARGETS $1"
}
run_target fuzz_config_parser config
run_target fuzz_config_readers readers_text
run_target fuzz_data_readers readers
run_target fuzz_image_tga images '*.tga'
run_target fuzz_image_bmp images '*.bmp'
run_target fuzz_image_dds images '*.dds'
run_target fuzz_image_hdr images '*.hdr'
run_target fuzz_image_jpeg images '*.jpg'
run_target fuzz_image_png images '*.png'
run_target fuzz_image_psd images '*.psd'
run_target fuzz_curve_reader curve
run_target fuzz_archive archive
run_target fuzz_shader_translator shaders
run_target fuzz_texture textures
run_target fuzz_shader_records shader_records
run_target fuzz_texture_atlas texture_atlas
run_target fuzz_state_blocks state_blocks
run_target fuzz_collision_geometry collision_geometry
run_target fuzz_audio_buffer audio_buffer
run_target fuzz_ogg_stream ogg_stream
run_target fuzz_clipmesh2 clipmesh2
run_target fuzz_font_list font_list
run_target fuzz_render_pipeline render_pipeline
run_target fuzz_material material
run_target fuzz_animation_channel animation_channel
run_target fuzz_animation_clip animation_clip
run_target fuzz_generic_animation generic_animation
run_target fuzz_lua_script lua_script
run_target fuzz_mesh_blocks mesh_blocks
run_target fuzz_mesh_skeleton mesh_skeleton
run_target fuzz_multimesh2 multimesh2
run_target fuzz_staticmesh2 staticmesh2
run_target fuzz_staticscene2 staticscene2
run_target fuzz_request_head request_head
run_target fuzz_post_effect_config post_effect_config
run_target fuzz_gltf_clips gltf_clips
run_target fuzz_gltf_mesh gltf_mesh
run_target fuzz_audio_scene audio_scene
run_target fuzz_trigger_set trigger_set
run_target fuzz_marker_set marker_set
run_target fuzz_graph_set graph_set
run_target fuzz_spawn_point_set spawn_point_set
run_target fuzz_particle_config particle_config
run_target fuzz_steam_standin steam_standin
run_target fuzz_comics_composition comics_composition
wait
# Each target's closing lines; the whole log of a target that failed.
failed=""
for t in $TARGETS; do
    status=$(cat "$BUILD/status-$t" 2>/dev/null || echo 1)
    if [ "$status" = 0 ]; then
        echo "$t: $(grep -E '^Done [0-9]+ runs' "$BUILD/log-$t.txt" | tail -n 1)"
    else
        echo "$t: FAILED (exit $status)"
        cat "$BUILD/log-$t.txt"
        failed="$failed $t"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzz targets that failed:$failed"
    exit 1
fi
