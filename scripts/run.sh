#!/usr/bin/env bash
# Builds Kalvero and starts it. On the first run an empty database
# KALVERO.FDB is created beside the program (embedded Firebird, no server).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kalvero kalvero-createdb
BIN=build/bin
[ -f "$BIN/KALVERO.FDB" ] || "$BIN/kalvero-createdb" "$BIN/KALVERO.FDB"
exec "$BIN/kalvero" "$@"
