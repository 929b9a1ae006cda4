#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine: installs what the build and
# the tests need, configures, builds, then runs the game or the tests.
#   tools/dev.sh run [kettle options...]   play (window with a display, headless autoplay without)
#   tools/dev.sh test                      build and run every test (ctest)
#   tools/dev.sh asan                      the tests under AddressSanitizer + UBSan
#   tools/dev.sh tsan                      the thread tests (in-calls from another thread, the
#                                          game thread's queue) under ThreadSanitizer
#   tools/dev.sh cross arm64|armhf [clang]  cross-build for ARM Linux (GCC, or clang-14) and run
#                                          the tests under qemu-user, then the binary checks
#   tools/dev.sh format [--fix]            check (or apply) .clang-format on every tracked C++ file
#   tools/dev.sh web [serve [PORT]]        the web build (build-web/game/site/), then serve it on
#                                          127.0.0.1 (default port 8080) to try it
#   tools/dev.sh fuzz [SECONDS [NAME...]]  every tests/fuzz harness (or the named ones) under
#                                          libFuzzer (clang-14, ASan + UBSan) for SECONDS each
#                                          (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-run}"; shift || true

packages=(build-essential cmake ninja-build pkg-config
  libsdl2-dev libopenal-dev libtinyxml2-dev libstb-dev libspng-dev libfreetype-dev
  libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
  openjdk-17-jdk-headless
  libmpg123-dev mpg123
  python3 python3-pil python3-numpy python3-matplotlib python3-distributed sox libsox-fmt-mp3 lame fonts-dejavu-core imagemagick)

# The fuzz mode alone needs clang and its libFuzzer runtime.
[ "$mode" = fuzz ] && packages+=(clang-14 libclang-rt-14-dev llvm-14)
[ "$mode" = format ] && packages+=(clang-format)
# The web build and its browser test (run by `test` where Chromium is installed, or asked for
# with KE_WEB_TEST=1, as CI does): emcc, Debian's source packages, headless Chromium, npm.
# Chromium and npm count as there when their commands are (a machine may have them from
# elsewhere, e.g. npm inside NodeSource's nodejs, which Debian's npm cannot join).
web_packages=(emscripten dpkg-dev libstb-dev)
command -v chromium >/dev/null || web_packages+=(chromium)
command -v npm >/dev/null || web_packages+=(npm)
web_test=0
if [ "$mode" = test ] && { [ "${KE_WEB_TEST:-0}" = 1 ] || command -v chromium >/dev/null; }; then web_test=1; fi
if [ "$mode" = web ] || [ "$web_test" = 1 ]; then packages+=("${web_packages[@]}"); fi
# The cross mode: Debian's cross compilers, qemu-user and the target's own
# build of every library the native build links (multiarch, same versions).
cross_arch="${1:-}"
if [ "$mode" = cross ]; then
  case "$cross_arch" in
    arm64|armhf) ;;
    *) echo "usage: tools/dev.sh cross arm64|armhf [clang]" >&2; exit 2 ;;
  esac
  packages+=(crossbuild-essential-"$cross_arch" qemu-user-static)
  for p in libsdl2-dev libopenal-dev libtinyxml2-dev libstb-dev libspng-dev libfreetype-dev libgles-dev \
           libegl-dev libegl-mesa0 libgl1-mesa-dri libgtest-dev libgmock-dev libmpg123-dev; do
    packages+=("$p:$cross_arch")
  done
  [ "${2:-}" = clang ] && packages+=(clang-14)
fi

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if [ "$mode" = cross ] && ! dpkg --print-foreign-architectures | grep -qx "$cross_arch"; then
    $sudo dpkg --add-architecture "$cross_arch"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

export JAVA_HOME="${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}"
jobs="${KE_JOBS:-$(nproc)}"  # KE_JOBS caps the build on a shared machine

build() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

# Seeds a harness takes from the shipped resources, by harness name (the rest
# start from tests/fuzz/corpus/<name>/ and the kept regressions alone).
fuzz_resource_seeds() {
  case "$1" in
    sheet) find Resources/images Resources/loading -name '*.plist' ;;
    fnt) find Resources/fonts -name '*.fnt' ;;
    particle) find Resources/particle -name '*.plist' ;;
    object) find Resources/data -name '*.xml' ;;
    image) find Resources -name '*.png' -size -100k ;;
    ttf) find Resources -name '*.ttf' ;;
  esac
}

# One harness for $2 seconds; its log, corpus and findings under build-fuzz/.
fuzz_one() {
  local exe="$1" seconds="$2" name
  name="$(basename "$exe")"; name="${name#fuzz_}"
  local work="build-fuzz/work/$name" findings="build-fuzz/findings/$name" seeds="build-fuzz/seeds/$name"
  mkdir -p "$work" "$findings" "$seeds"
  fuzz_resource_seeds "$name" | while read -r f; do cp -f "$f" "$seeds/"; done
  local dirs=("$work" "$seeds")
  for d in "tests/fuzz/corpus/$name" "tests/fuzz/regressions/$name"; do [ -d "$d" ] && dirs+=("$d"); done
  # New inputs go to the first directory (the work corpus), never into the tree.
  "$exe" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dirs[@]}" >"build-fuzz/logs/$name.log" 2>&1 || true
}

fuzz_run() {  # SECONDS [HARNESS...]: every harness when none is named
  local seconds="$1"; shift
  # At most six harnesses at once: the machine is shared.
  local parallel=$(( jobs < 6 ? jobs : 6 ))
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKE_FUZZ=ON -DKE_BUILD_TESTS=OFF -DKE_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzz_harnesses
  # Findings are per run: the last run's were printed when it ended.
  rm -rf build-fuzz/findings
  mkdir -p build-fuzz/logs
  # A small quarantine: the RSS limit is for inputs that ask for too much, and the picture
  # decoder's largest legal image twice over plus ASan's default 256 MB quarantine
  # would pass it on its own.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:quarantine_size_mb=32}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  export -f fuzz_one fuzz_resource_seeds
  local harnesses=(build-fuzz/tests/fuzz/fuzz_*)
  if [ $# -gt 0 ]; then
    harnesses=()
    for h in "$@"; do harnesses+=("build-fuzz/tests/fuzz/fuzz_$h"); done
  fi
  echo "Fuzzing ${#harnesses[@]} harness(es) for ${seconds}s each, $parallel at a time; logs in build-fuzz/logs/"
  printf '%s\n' "${harnesses[@]}" | xargs -P "$parallel" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$seconds"

  local found=0
  printf '%-10s %14s %8s  %s\n' harness executions exec/s result
  for exe in "${harnesses[@]}"; do
    local name log execs rate result
    name="$(basename "$exe")"; name="${name#fuzz_}"; log="build-fuzz/logs/$name.log"
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
    result="clean"
    if ls "build-fuzz/findings/$name/" 2>/dev/null | grep -q .; then
      result="FOUND: $(ls "build-fuzz/findings/$name/" | tr '\n' ' ')"
      found=1
    fi
    printf '%-10s %14s %8s  %s\n' "$name" "${execs:-?}" "${rate:-?}" "$result"
  done
  if [ "$found" -ne 0 ]; then
    echo "Inputs that crashed, hung or ran out of memory are in build-fuzz/findings/<harness>/ (details in"
    echo "build-fuzz/logs/<harness>.log). Mend the reader, then keep each input as"
    echo "tests/fuzz/regressions/<harness>/<short-descriptive-name> so ctest replays it from now on."
    return 1
  fi
}

# The libraries once (build-web/prefix, reused), then the game: build-web/game/site/ is the
# folder to serve (index.html, kettle.js, kettle.wasm, kettle.data with the packed Resources/).
web_build() {
  # shellcheck source=tools/web/env.sh
  . tools/web/env.sh
  bash tools/web/deps.sh build-web
  emcmake cmake -S app/web -B build-web/game -G Ninja -DKE_WEB_PREFIX="$PWD/build-web/prefix" >/dev/null
  cmake --build build-web/game -j "$(( jobs < 6 ? jobs : 6 ))"
}

# Headless Chromium against the desktop runner (tests/web/browser_test.mjs), through
# playwright-core from the npm registry, pinned, installed under build-web/ once.
web_browser_test() {
  web_build
  local node_dir=build-web/node
  [ -d "$node_dir/node_modules/playwright-core" ] ||
    npm install --silent --no-audit --no-fund --prefix "$node_dir" playwright-core@1.66.1
  NODE_PATH="$PWD/$node_dir/node_modules" node tests/web/browser_test.mjs build-web/game/site build/kettle build-web/test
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
    tools/art/check_reproducible.sh
    if [ "$web_test" = 1 ]; then web_browser_test; fi ;;
  asan)
    build asan
    export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    ctest --preset asan -j "$jobs" ;;
  tsan)
    # Only kettle_tests, and only its tests of threads: gcc's ThreadSanitizer (libtsan, part of build-essential).
    cmake --preset tsan >/dev/null
    cmake --build --preset tsan -j "$jobs" --target kettle_tests
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null TSAN_OPTIONS="halt_on_error=1" \
      build-tsan/kettle_tests --gtest_filter='NativeBridgeTest.*:DirectorTest.Functions*:SchedulerTest.*:AndroidHostTest.Safe*' ;;
  web)
    web_build
    echo "web build: build-web/game/site/ (any static web server can serve it)"
    if [ "${1:-}" = serve ]; then
      port="${2:-8080}"
      echo "serving on http://127.0.0.1:$port/ (Ctrl-C stops)"
      exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/game/site
    fi ;;
  cross)
    # At most six compilers at once, and the tests as many at a time: each runs
    # under qemu, several times slower than natively.
    cross_jobs=$(( jobs < 6 ? jobs : 6 ))
    dir="build-$cross_arch"; compilers=()
    if [ "${2:-}" = clang ]; then
      dir="build-$cross_arch-clang"; compilers=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
    fi
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKE_BUILD_BENCH=OFF \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/cross-$cross_arch.cmake" "${compilers[@]}" >/dev/null
    cmake --build "$dir" -j "$cross_jobs"
    export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
    skip=()
    if [ "$cross_arch" = armhf ]; then
      # Mesa's llvmpipe draws nothing but the clear colour for most scenes in its 32-bit ARM build
      # under qemu-arm (softpipe draws the same calls right): softpipe, then. The whole-screen game
      # references are llvmpipe's, which softpipe's filtering misses by up to 11 levels, and it
      # takes over 20 minutes a screen set; arm64 compares them.
      export GALLIUM_DRIVER=softpipe
      skip=(-E '^(GameSceneGoldenTest|Devices/ScreensGoldenTest)\.')
    fi
    # Among them arm_binary_checks: fused multiply-adds, the library's exports and alignment.
    ctest --test-dir "$dir" --output-on-failure -j "$cross_jobs" "${skip[@]}" ;;
  fuzz)
    fuzz_run "${1:-600}" "${@:2}" ;;
  format)
    # Regression inputs are data, not code.
    mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/fuzz/regressions/')
    if [ "${1:-}" = "--fix" ]; then
      clang-format -i "${sources[@]}"
    else
      clang-format --dry-run -Werror "${sources[@]}" && echo "format: ${#sources[@]} files match .clang-format"
    fi ;;
  *) echo "usage: tools/dev.sh run|test|asan|tsan|cross arm64|armhf [clang]|fuzz [SECONDS [NAME...]]|format [--fix]|web [serve [PORT]]" >&2; exit 2 ;;
esac
