#!/usr/bin/env bash
# Cross-builds the outside libraries of the Windows build from Debian's own source packages:
# scripts/windows-deps.sh ARCH (i686 or x86_64) prints the prefix that holds them.
#
# zlib comes prebuilt from libz-mingw-w64-dev. libzip, SQLite, libdeflate and libxml2 are built
# here as static libraries, from the source packages of the same Debian archive the machine
# installs from (source entries are added for it when missing). Each library is built once per
# source version: a stamp in the prefix makes a second run cost a few checks. The cache lives outside
# the work tree ($QV_WINDOWS_CACHE, else ~/.cache/qv-windows), so fresh clones share it.
set -euo pipefail

arch=${1:?usage: windows-deps.sh i686|x86_64}
case "$arch" in i686|x86_64) ;; *) echo "unknown architecture: $arch" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${QV_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qv-windows}
prefix=$cache/$arch
sources=$cache/sources
triple=$arch-w64-mingw32
toolchain=$root/cmake/toolchains/mingw-$arch.cmake
mkdir -p "$prefix" "$sources"

log() { echo "windows-deps($arch): $*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Source entries for the archive the binary entries name, added once.
ensure_source_entries() {
  if apt-get source --print-uris -q libzip >/dev/null 2>&1; then return; fi
  local list=/etc/apt/sources.list.d/debian.sources
  if [ -f "$list" ]; then
    sed -e 's/^Types: deb$/Types: deb-src/' "$list" |
      as_root tee /etc/apt/sources.list.d/qv-debian-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' |
      as_root tee /etc/apt/sources.list.d/qv-debian-src.list >/dev/null
  else
    log "no Debian package sources found"; exit 1
  fi
  as_root apt-get update -q >&2
}

# The version apt would fetch for a source package.
source_version() {
  { apt-cache showsrc "$1" 2>/dev/null || true; } | awk '/^Version:/ { print $2; exit }'
}

# Unpacks source package $1 under $sources and prints its folder.
fetch_source() {
  local package=$1 version=$2
  local dir=$sources/$package-$version
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$sources/fetch-$package"
    mkdir -p "$sources/fetch-$package"
    (cd "$sources/fetch-$package" && apt-get source -q "$package=$version" >&2)
    local unpacked
    unpacked=$(find "$sources/fetch-$package" -mindepth 1 -maxdepth 1 -type d | head -1)
    mv "$unpacked" "$dir"
    rm -rf "$sources/fetch-$package"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# Runs "build_$1 SOURCE_DIR" unless the prefix already has this version of it.
build_once() {
  local package=$1
  local version
  version=$(source_version "$package")
  if [ -z "$version" ]; then
    ensure_source_entries
    version=$(source_version "$package")
  fi
  [ -n "$version" ] || { log "no source package $package"; exit 1; }
  local stamp=$prefix/.built-$package
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then return; fi
  ensure_source_entries
  log "building $package $version"
  local dir
  dir=$(fetch_source "$package" "$version")
  "build_$package" "$dir"
  echo "$version" >"$stamp"
}

build_libzip() {
  local build=$cache/build-$arch-libzip
  rm -rf "$build"
  cmake -S "$1" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF >&2
  cmake --build "$build" -j2 >&2
  cmake --install "$build" >&2
  rm -rf "$build"
}

# SQLite's tree makes its one-file form with its own generators (built for this machine and
# run by tclsh); that file is then compiled for Windows.
build_sqlite3() {
  local build=$cache/build-$arch-sqlite3
  rm -rf "$build"
  mkdir -p "$build"
  if [ ! -f "$1/sqlite3.c" ]; then
    (cd "$build" && "$1/configure" --disable-tcl --disable-readline >/dev/null &&
       make -j2 sqlite3.c >/dev/null && cp sqlite3.c sqlite3.h "$1/")
  fi
  "$triple-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
    -c "$1/sqlite3.c" -o "$build/sqlite3.o"
  mkdir -p "$prefix/lib" "$prefix/include"
  rm -f "$prefix/lib/libsqlite3.a"
  "$triple-ar" rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o"
  cp "$1/sqlite3.h" "$prefix/include/"
  rm -rf "$build"
}

# libdeflate's own build is a Makefile that guesses the target from the compiler's name; its
# few sources (the generic ones and each processor family's, which compile to nothing
# elsewhere) are compiled here directly.
build_libdeflate() {
  local build=$cache/build-$arch-libdeflate
  rm -rf "$build"
  mkdir -p "$build" "$prefix/lib" "$prefix/include"
  local source
  for source in "$1"/lib/*.c "$1"/lib/*/*.c; do
    "$triple-gcc-posix" -O2 -std=c99 -DNDEBUG -I"$1" -c "$source" \
      -o "$build/$(basename "$(dirname "$source")")-$(basename "$source" .c).o"
  done
  rm -f "$prefix/lib/libdeflate.a"
  "$triple-ar" rcs "$prefix/lib/libdeflate.a" "$build"/*.o
  cp "$1/libdeflate.h" "$prefix/include/"
  rm -rf "$build"
}

# libxml2 for the notifier's message lists, static, through its own CMake build: only the
# parser, the tree and the writer it needs, without iconv (MinGW has none; the lists' code page
# is a handler of the notifier's own over the platform's conversions), without network access
# (HTTP, FTP), compression or Python.
build_libxml2() {
  local build=$cache/build-$arch-libxml2
  rm -rf "$build"
  cmake -S "$1" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_HTTP=OFF \
    -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF \
    -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_CATALOG=OFF -DLIBXML2_WITH_DOCB=OFF >&2
  cmake --build "$build" -j2 >&2
  cmake --install "$build" >&2
  rm -rf "$build"
}

# The test programs' HTTP server: the source package's single header (Debian's own build
# splits it into a header and a shared library for this machine).
build_cpp-httplib() {
  mkdir -p "$prefix/include/cpp-httplib"
  cp "$1/httplib.h" "$prefix/include/cpp-httplib/httplib.h"
}

build_once libzip
build_once sqlite3
build_once libdeflate
build_once cpp-httplib
build_once libxml2
echo "$prefix"
