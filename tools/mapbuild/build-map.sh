#!/usr/bin/env bash
# Rebuilds data/uk.map from the Natural Earth country outlines and tools/mapbuild/areas.txt.
# Needs npm, libgeos-dev, nlohmann-json3-dev and libpng-dev. The outlines (npm package
# world-atlas, pinned) go into a temporary folder that is removed afterwards.
# usage: tools/mapbuild/build-map.sh [PREVIEW.png]
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm install --no-save --no-audit --no-fund --silent world-atlas@2.0.2 >/dev/null)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j8 --target qb-mapbuild
build/tools/mapbuild/qb-mapbuild "$tmp/node_modules/world-atlas/countries-50m.json" tools/mapbuild/areas.txt \
  data/uk.map ${1:+"$1"}
