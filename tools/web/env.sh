# Sourced by the web build's scripts: what Debian's emcc needs to run here.
# Its JavaScript tools load acorn and friends from Debian's node modules.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# The frozen cache under /usr/share is writable by root only; anyone else gets a private copy
# of it (symlinks, so nothing is rebuilt) that emcc may add to.
if [ -z "${EM_CACHE:-}" ] && [ ! -w /usr/share/emscripten/cache ]; then
  export EM_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/kettle-emcache"
  [ -d "$EM_CACHE" ] || cp -as /usr/share/emscripten/cache "$EM_CACHE"
fi
