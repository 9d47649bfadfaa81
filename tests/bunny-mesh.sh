#!/bin/sh
# Installs the Stanford bunny (npm package bunny) under the build folder and writes it as a Wavefront OBJ
# file, <dir>/bunny.obj. Does nothing when the file is there already; exits 0 with a message when npm or
# the registry cannot be reached (the bunny test then skips, saying so).
# Usage: bunny-mesh.sh <dir>
set -u
DIR=$1
[ -f "$DIR/bunny.obj" ] && exit 0
. "${0%/*}/npm-corpus.sh"
npm_corpus "$DIR" bunny "the bunny ray test" || exit 0
node -e "
const b = require('$DIR/node_modules/bunny');
const lines = [];
for (const p of b.positions) lines.push('v ' + p.join(' '));
for (const c of b.cells) lines.push('f ' + c.map((i) => i + 1).join(' '));
require('fs').writeFileSync('$DIR/bunny.obj.tmp', lines.join('\n') + '\n');
" && mv "$DIR/bunny.obj.tmp" "$DIR/bunny.obj"
