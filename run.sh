#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and starts medorin on the default home.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEDORIN_TESTS=OFF -DMEDORIN_BENCH=OFF
cmake --build build -j"$(nproc)" --target medorin medorin-cli run delivered_db
exec build/bin/medorin "$@"
