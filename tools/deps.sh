# Installs the Debian packages the build, the program and the tests need, when missing.
# Sourced by ./run and ./test.
qb_packages="cmake g++ make pkg-config libx11-dev libxft-dev libxtst-dev libgtest-dev libbenchmark-dev libcsv-dev libpng-dev zlib1g-dev libcairo2-dev fonts-dejavu-core poppler-utils xvfb xfonts-base x11-utils man-db xclip xdg-utils desktop-file-utils"
qb_missing=""
for p in $qb_packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || qb_missing="$qb_missing $p"
done
if [ -n "$qb_missing" ]; then
  echo "installing:$qb_missing"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $qb_missing >/dev/null \
    || { echo "could not install:$qb_missing" >&2; exit 1; }
fi
