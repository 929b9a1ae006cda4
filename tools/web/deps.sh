#!/usr/bin/env bash
# The five libraries the web build links, from Debian's own source packages, built with emcc into
# a prefix under the build folder: once, then reused. apt-get reads a sources list of this
# script's own (the system's apt configuration is left as it is).
#   tools/web/deps.sh BUILD_DIR     -> BUILD_DIR/prefix/{include,lib}
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$build/prefix"
src="$build/src"
stamp="$prefix/.deps-v2"
[ -f "$stamp" ] && exit 0
# shellcheck source=tools/web/env.sh
. "$root/tools/web/env.sh"

# Pinned: the versions Debian 12 ships for the desktop build, so that both builds decode, parse
# and rasterise with the same code.
pins=(zlib=1:1.2.13.dfsg-1+deb12u1 libspng=0.7.3-3 freetype=2.12.1+dfsg-5+deb12u4
      mpg123=1.31.2-1+deb12u1 tinyxml2=9.0.0+dfsg-3.1)

apt_dir="$build/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$src"
cat >"$apt_dir/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir" -o "APT::Get::List-Cleanup=0")
apt-get "${apt_opts[@]}" update -qq
( cd "$src" && apt-get "${apt_opts[@]}" source -qq --download-only "${pins[@]}" )
for dsc in "$src"/*.dsc; do
  name="$(basename "$dsc" .dsc)"
  [ -d "$src/$name" ] || dpkg-source --no-check -x "$dsc" "$src/$name" >/dev/null
done
dir_of() { ls -d "$src/$1"_*/ | grep -v '\.orig' | head -n 1; }

mkdir -p "$prefix/include" "$prefix/lib"
cflags=(-O2 -ffp-contract=off)
objs="$build/objs"
rm -rf "$objs"; mkdir -p "$objs"

# zlib: the library's C files.
z="$(dir_of zlib)"
# The gz* file functions are left out: the engine inflates buffers, never files.
for f in adler32 crc32 deflate infback inffast inflate inftrees trees zutil compress uncompr; do
  emcc "${cflags[@]}" -c "$z/$f.c" -o "$objs/z_$f.o"
done
emar rcs "$prefix/lib/libz.a" "$objs"/z_*.o
cp "$z/zlib.h" "$z/zconf.h" "$prefix/include/"

# libspng: one C file over that zlib.
s="$(dir_of libspng)"
emcc "${cflags[@]}" -DSPNG_STATIC -I"$prefix/include" -c "$s/spng/spng.c" -o "$objs/spng.o"
emar rcs "$prefix/lib/libspng.a" "$objs/spng.o"
cp "$s/spng/spng.h" "$prefix/include/"

# tinyxml2: one C++ file.
t="$(dir_of tinyxml2)"
em++ "${cflags[@]}" -c "$t/tinyxml2.cpp" -o "$objs/tinyxml2.o"
emar rcs "$prefix/lib/libtinyxml2.a" "$objs/tinyxml2.o"
cp "$t/tinyxml2.h" "$prefix/include/"

# FreeType: TrueType outlines only, none of the optional helpers. Its gzip stream is built in
# whatever the options say; told to use a zlib, it uses the one above instead of a copy of its own.
f="$(dir_of freetype)"
emcmake cmake -S "$f" -B "$build/freetype" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="${cflags[*]}" -DHAVE_UNISTD_H=1 -DHAVE_FCNTL_H=1 \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DFT_REQUIRE_ZLIB=ON \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON >/dev/null
cmake --build "$build/freetype" >/dev/null
cmake --install "$build/freetype" >/dev/null

# libmpg123: the decoder only, the generic float synth (wasm has no SIMD of its own here).
# check_type_size reads the size out of the compiled probe, and a wasm probe does not hold it
# where CMake looks (it answers 9): wasm32's sizes, given.
m="$(dir_of mpg123)"
emcmake cmake -S "$m/ports/cmake" -B "$build/mpg123" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="${cflags[*]}" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF -DNETWORK=OFF -DCPU_OPTIMIZATION=generic_float \
  -DCMAKE_PROJECT_INCLUDE="$root/tools/web/mpg123_checks.cmake" \
  -DHAVE_SIZEOF_LONG=TRUE -DSIZEOF_LONG=4 -DHAVE_SIZEOF_OFF_T=TRUE -DSIZEOF_OFF_T=8 >/dev/null
cmake --build "$build/mpg123" >/dev/null
cmake --install "$build/mpg123" >/dev/null

touch "$stamp"
echo "web deps: $(ls "$prefix/lib" | tr '\n' ' ')"
