#!/usr/bin/env bash
# Installs what the web build needs and builds its libraries with emcc from
# Debian's source packages: Bullet (float), SDL2 (static, Emscripten backend)
# and the SQLite amalgamation. They go into a sysroot under
# ${DR_WEB_CACHE:-~/.cache/discrelay-web}, keyed by the package versions and
# this recipe, reused when present and rebuilt when not. Safe to run again.
# Prints nothing but progress; the sysroot's path is in $CACHE/sysroot (a link).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
RECIPE=1   # bump when the build flags below change

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
PACKAGES=(emscripten chromium tcl8.6 dpkg-dev gzip python3
          nlohmann-json3-dev libspdlog-dev libfmt-dev libglm-dev libstb-dev fonts-dejavu-core
          libbullet-dev libsdl2-dev libsqlite3-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

srcver() { dpkg-query -W -f='${source:Version}' "$1"; }
V_BULLET=$(srcver libbullet-dev)
V_SDL=$(srcver libsdl2-dev)
V_SQLITE=$(srcver libsqlite3-dev)
V_EMCC=$(dpkg-query -W -f='${Version}' emscripten)
KEY=$(printf 'r%s emcc=%s bullet=%s sdl=%s sqlite=%s' "$RECIPE" "$V_EMCC" "$V_BULLET" "$V_SDL" "$V_SQLITE" |
      sha256sum | cut -c1-12)

CACHE=${DR_WEB_CACHE:-$HOME/.cache/discrelay-web}
SYSROOT=$CACHE/sysroot-$KEY
mkdir -p "$CACHE"
export NODE_PATH=/usr/share/nodejs      # emscripten's tools need acorn & co. from Debian's node tree
JOBS=${DR_JOBS:-$(nproc)}

# npm's playwright-core, from the lock file, with no browser download.
if [ ! -d web/node_modules/playwright-core ] ||
   ! cmp -s web/package-lock.json web/node_modules/.package-lock.json 2>/dev/null; then
  (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

if [ -f "$SYSROOT/.done" ]; then
  ln -sfn "$SYSROOT" "$CACHE/sysroot"
  exit 0
fi

echo "web-deps: building the sysroot $SYSROOT (bullet $V_BULLET, sdl $V_SDL, sqlite $V_SQLITE, emscripten $V_EMCC)"
WORK=$CACHE/work-$KEY
rm -rf "$WORK" "$SYSROOT.tmp"
mkdir -p "$WORK/src" "$SYSROOT.tmp/lib" "$SYSROOT.tmp/include"
ST=$SYSROOT.tmp

# Debian's source packages (deb-src next to the binary entries).
if ! apt-get source --download-only -q --print-uris "bullet=$V_BULLET" >/dev/null 2>&1; then
  for f in /etc/apt/sources.list.d/*.sources; do
    if grep -q '^Types: deb$' "$f" && [ ! -f "${f%.sources}-src.sources" ] && [[ "$f" != *-src.sources ]]; then
      sed 's/^Types: deb$/Types: deb-src/' "$f" | $SUDO tee "${f%.sources}-src.sources" >/dev/null
    fi
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list &&
     ! grep -q '^deb-src ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee /etc/apt/sources.list.d/discrelay-src.list >/dev/null
  fi
  $SUDO apt-get update -qq
fi
(cd "$WORK/src" && apt-get source -qq --download-only 2>/dev/null "bullet=$V_BULLET" "libsdl2=$V_SDL" "sqlite3=$V_SQLITE" >/dev/null &&
 for d in *.dsc; do dpkg-source -q -x "$d" >/dev/null 2>&1; done)
BULLET_SRC=$(find "$WORK/src" -maxdepth 1 -type d -name 'bullet-*' | head -1)
SDL_SRC=$(find "$WORK/src" -maxdepth 1 -type d -name 'libsdl2-*' | head -1)
SQLITE_SRC=$(find "$WORK/src" -maxdepth 1 -type d -name 'sqlite3-*' | head -1)

# Debian's emscripten comes with its system libraries built (a frozen cache);
# check that the compiler works before the long builds.
echo 'int main(){return 0;}' >"$WORK/check.cpp"
em++ -O2 -fexceptions "$WORK/check.cpp" -o "$WORK/check.js" >"$WORK/check.log" 2>&1 ||
  { echo "web-deps: em++ does not work:" >&2; tail -5 "$WORK/check.log" >&2; exit 1; }

build_sdl() {   # configure is serial (each check is an emcc link) and is most of the time
  mkdir -p "$WORK/sdl" && cd "$WORK/sdl"
  emcmake cmake "$SDL_SRC" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$ST" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF >log.txt 2>&1
  cmake --build . -j "$JOBS" >>log.txt 2>&1
  cmake --install . >>log.txt 2>&1
}
build_bullet() {
  mkdir -p "$WORK/bullet" && cd "$WORK/bullet"
  emcmake cmake "$BULLET_SRC" -DCMAKE_BUILD_TYPE=Release -DUSE_DOUBLE_PRECISION=OFF -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DBUILD_EGL=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_CMAKE_FILES=OFF >log.txt 2>&1
  cmake --build . -j "$JOBS" --target LinearMath BulletCollision BulletDynamics >>log.txt 2>&1
  find . -name 'lib*.a' -exec cp {} "$ST/lib/" \;
  (cd "$BULLET_SRC/src" && find . -name '*.h' -exec cp --parents {} "$ST/include/bullet/" \;) 2>/dev/null ||
    { mkdir -p "$ST/include/bullet" && (cd "$BULLET_SRC/src" && find . -name '*.h' -exec cp --parents {} "$ST/include/bullet/" \;); }
}
build_sqlite() {   # the Debian tree is the full source: make the amalgamation natively, then compile it
  mkdir -p "$WORK/sqlite" && cd "$WORK/sqlite"
  "$SQLITE_SRC/configure" --disable-tcl >log.txt 2>&1
  make sqlite3.c sqlite3.h >>log.txt 2>&1
  emcc -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DQS=0 >>log.txt 2>&1
  emar rcs "$ST/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h "$ST/include/"
}
fail() { echo "web-deps: $1 failed; log in $WORK/$2/log.txt" >&2; tail -20 "$WORK/$2/log.txt" >&2 || true; exit 1; }
mkdir -p "$ST/include/bullet"
(build_sdl) & SDL_PID=$!
(build_bullet) || fail bullet bullet
(build_sqlite) || fail sqlite sqlite
wait "$SDL_PID" || fail SDL2 sdl

for f in libSDL2.a libBulletDynamics.a libBulletCollision.a libLinearMath.a libsqlite3.a; do
  [ -f "$ST/lib/$f" ] || { echo "web-deps: $f missing from the sysroot" >&2; exit 1; }
done
printf 'emscripten %s\nbullet %s\nsdl %s\nsqlite %s\n' "$V_EMCC" "$V_BULLET" "$V_SDL" "$V_SQLITE" >"$ST/versions.txt"
touch "$ST/.done"
rm -rf "$SYSROOT"
mv "$ST" "$SYSROOT"
ln -sfn "$SYSROOT" "$CACHE/sysroot"
rm -rf "$WORK"
# Sysroots for other versions are not used again.
for old in "$CACHE"/sysroot-*; do
  [ "$old" = "$SYSROOT" ] || [ ! -d "$old" ] || rm -rf "$old"
done
echo "web-deps: sysroot ready"
