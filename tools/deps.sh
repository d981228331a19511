# Installs the Debian packages the build, the program and the tests need, when missing.
# Sourced with the argument "run" by ./run (the program and its companions only), and with
# "test" by ./test and ./fuzz (the tests and benchmarks as well).
qb_packages="cmake g++ make pkg-config libx11-dev libxft-dev libpng-dev libcsv-dev zlib1g-dev libarchive-dev libcairo2-dev fonts-dejavu-core xfonts-base xdg-utils x11-utils"
if [ "${1:-}" = test ]; then
  qb_packages="$qb_packages libxtst-dev libgtest-dev libbenchmark-dev poppler-utils xvfb man-db xclip desktop-file-utils clang-format zstd python3"
  # Only the browser test of quorbanel-overview's page needs Chromium, and it skips where
  # there is none: a machine that cannot install it still builds and tests the rest.
  qb_optional="chromium"
fi
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
qb_missing=""
for p in $qb_packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || qb_missing="$qb_missing $p"
done
if [ -n "$qb_missing" ]; then
  echo "installing:$qb_missing"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $qb_missing >/dev/null \
    || { echo "could not install:$qb_missing" >&2; exit 1; }
fi
for p in ${qb_optional:-}; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "installing (for the browser test only): $p"
    $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$p" >/dev/null \
      || echo "could not install $p: the browser test will be skipped" >&2
  fi
done
