#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine: installs what the build and
# the tests need, configures, builds, then runs the game or the tests.
#   tools/dev.sh run [kettle options...]   play (window with a display, headless autoplay without)
#   tools/dev.sh test                      build and run every test (ctest)
#   tools/dev.sh asan                      the tests under AddressSanitizer + UBSan
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-run}"; shift || true

packages=(build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-mixer-dev libtinyxml2-dev libstb-dev libspng-dev libfreetype-dev
  libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
  openjdk-17-jdk-headless
  libmpg123-dev mpg123
  python3 python3-pil python3-numpy python3-matplotlib sox libsox-fmt-mp3 lame fonts-dejavu-core imagemagick)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

export JAVA_HOME="${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}"
jobs="$(nproc)"

build() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

install_packages
case "$mode" in
  run)
    build default
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec ./build/kettle "$@"
    else
      echo "No display: one autoplayed headless run (pass --headless options to change it)."
      exec ./build/kettle --headless --autoplay --runs 1 "$@"
    fi ;;
  test)
    build default
    export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
    ctest --preset default -j "$jobs"
    tools/art/check_reproducible.sh ;;
  asan)
    build asan
    export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    ctest --preset asan -j "$jobs" ;;
  *) echo "usage: tools/dev.sh run|test|asan" >&2; exit 2 ;;
esac
