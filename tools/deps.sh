# Installs the Debian packages the build, the program and the tests need, when missing.
# Sourced with the argument "run" by ./run (the program and its companions only), and with
# "test" by ./test and ./fuzz (the tests and benchmarks as well).
qb_packages="cmake g++ make pkg-config libx11-dev libxft-dev libpng-dev libcsv-dev zlib1g-dev libarchive-dev libcairo2-dev fonts-dejavu-core xfonts-base xdg-utils x11-utils"
if [ "${1:-}" = test ]; then
  qb_packages="$qb_packages libxtst-dev libgtest-dev libbenchmark-dev poppler-utils xvfb man-db xclip desktop-file-utils clang-format zstd python3"
  # Only the browser test of quorbanel-overview's page needs Chromium, and it skips where
  # there is none: a machine that cannot install it still builds and tests the rest.
  qb_optional="chromium"
  # The readers the export test opens the exports with (python3-vobject for the vCards,
  # LibreOffice's spreadsheet without its GUI, headless, for the CSV files), without the
  # packages they only recommend; that test skips the reader that is missing.
  qb_readers="python3-vobject libreoffice-calc-nogui"
fi
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
qb_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
qb_missing=""
for p in $qb_packages; do
  qb_installed "$p" || qb_missing="$qb_missing $p"
done
qb_extra=""
for p in ${qb_optional:-} ${qb_readers:-}; do
  qb_installed "$p" || qb_extra="$qb_extra $p"
done
# One update of the package lists for everything that is missing.
if [ -n "$qb_missing$qb_extra" ]; then
  $sudo apt-get update -qq || { [ -z "$qb_missing" ] || { echo "could not update the package lists" >&2; exit 1; }; }
fi
if [ -n "$qb_missing" ]; then
  echo "installing:$qb_missing"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $qb_missing >/dev/null \
    || { echo "could not install:$qb_missing" >&2; exit 1; }
fi
for p in ${qb_optional:-}; do
  if ! qb_installed "$p"; then
    echo "installing (for the browser test only): $p"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$p" >/dev/null \
      || echo "could not install $p: the browser test will be skipped" >&2
  fi
done
qb_extra=""
for p in ${qb_readers:-}; do
  qb_installed "$p" || qb_extra="$qb_extra $p"
done
if [ -n "$qb_extra" ]; then
  echo "installing (for the export readers test only):$qb_extra"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $qb_extra >/dev/null \
    || echo "could not install$qb_extra: the export readers test will skip what is missing" >&2
fi
