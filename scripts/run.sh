#!/usr/bin/env bash
# Installs what is missing, builds the page and the program (Release), and
# opens the window on the user's own data folder. Arguments go to chiplore.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build-page.sh

build_dir=${BUILD_DIR:-build-release}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHIPLORE_TESTS=OFF -DCHIPLORE_BENCH=OFF >/dev/null
cmake --build "$build_dir" --target chiplore
exec "$build_dir/chiplore" "$@"
