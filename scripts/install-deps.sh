#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Does nothing when every package is already present.
set -euo pipefail

PACKAGES=(
    # build and test tools
    cmake ninja-build g++ make pkg-config ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    # libraries the engine links
    liblua5.2-dev lua5.2
    libbullet-dev
    libstb-dev
    libopenal-dev
    libvorbis-dev
    liblzf-dev
    liblz4-dev
    libjpeg62-turbo-dev
    libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core
    libgl-dev libegl-dev libgl1-mesa-dri
    libcurl4-openssl-dev
    libdw-dev
    libmojoshader-dev
    # the font baker in tools/
    libfreetype-dev
    # the glTF reading of the model converters in tools/
    libtinygltf-dev
    # used only by tests and benchmarks
    lz4 vorbis-tools sox xvfb xauth imagemagick netpbm python3
    libjpeg-turbo-progs libnvtt-bin
    libmimalloc-dev libglm-dev libpugixml-dev rapidjson-dev libabsl-dev
    libgsl-dev
    # the font references (FreeType from Python, the misc-fixed fonts) and the text-layout benchmark's peer
    python3-freetype python3-pil xfonts-base libharfbuzz-dev
    # the keyframe channels' references (scipy's rotations)
    python3-numpy python3-scipy
    # the debug-draw fonts' reference bitmaps (the misc-fixed fonts in BDF form)
    pcf2bdf
    # a login name of the test's own for the program (a preloaded user database)
    libnss-wrapper
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
