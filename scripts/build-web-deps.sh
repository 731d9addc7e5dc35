#!/bin/sh
# Builds the C libraries the web runner links, for WebAssembly, from Debian's source packages.
# Each package lands in its own folder of a cache outside the clone, named after the package and
# its version, so a second run only reads the versions; then the folders are merged into one
# prefix (printed on the last line) that the web build hands to CMake.
#   KESTRIN_WEB_CACHE  the cache (default ~/.cache/kestrin-web)
#   JOBS               parallel compile jobs (default 2)
set -eu
CACHE=${KESTRIN_WEB_CACHE:-$HOME/.cache/kestrin-web}
JOBS=${JOBS:-2}
# Debian's emcc runs its JavaScript tools with the system Node.js, which does not look in
# Debian's own module folder; and Node 20 rejects the option emcmake gives try_run's emulator.
export NODE_PATH=/usr/share/nodejs
EMULATOR="-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

log() { echo "build-web-deps: $*" >&2; }

command -v emcc >/dev/null || { log "emcc is missing: run ./scripts/install-deps.sh --web"; exit 1; }
mkdir -p "$CACHE"

# apt-get source needs deb-src entries: mirror the system's deb entries once.
source_version() {
    apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}
if [ -z "$(source_version zlib)" ]; then
    list=/etc/apt/sources.list.d/kestrin-deb-src.sources
    log "adding deb-src entries ($list)"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        [ "$f" = "$list" ] && continue
        sed 's/^Types: *deb *$/Types: deb-src/' "$f"
        echo
    done | $SUDO tee "$list.tmp" >/dev/null
    if [ -f /etc/apt/sources.list ]; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            $SUDO tee /etc/apt/sources.list.d/kestrin-deb-src.list >/dev/null
    fi
    $SUDO mv "$list.tmp" "$list"
    $SUDO apt-get update -qq
fi

# fetch PACKAGE: unpacks the source of PACKAGE into a fresh work folder and enters it.
fetch() {
    work="$CACHE/work/$1"
    rm -rf "$work"
    mkdir -p "$work"
    cd "$work"
    apt-get source -qq "$1=$(source_version "$1")" >/dev/null 2>&1 ||
        { log "apt-get source $1 failed"; exit 1; }
    cd "$(find . -mindepth 1 -maxdepth 1 -type d | head -1)"
}

ecmake() {
    emcmake cmake -S . -B web-build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
        "$EMULATOR" -DCMAKE_INSTALL_PREFIX="$out" "$@" >build.log 2>&1 ||
        { tail -30 build.log; exit 1; }
}
emake() {
    emmake make -C "${dir_for_make:-web-build}" -j"$JOBS" "$@" >>build.log 2>&1 ||
        { tail -30 build.log; exit 1; }
}

build_zlib() {
    emconfigure ./configure --static --prefix="$out" >build.log 2>&1
    dir_for_make=. emake libz.a
    dir_for_make=. emake install
}
build_libpng1_6() {
    ecmake -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY="$PREFIX_zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX_zlib/include"
    emake install
}
build_libjpeg_turbo() {
    ecmake -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
    emake jpeg-static
    mkdir -p "$out/lib" "$out/include"
    cp web-build/libjpeg.a "$out/lib/"
    cp jpeglib.h jmorecfg.h jerror.h web-build/jconfig.h "$out/include/"
}
build_giflib() {
    dir_for_make=. emake libgif.a CC=emcc AR=emar
    mkdir -p "$out/lib" "$out/include"
    cp libgif.a "$out/lib/"
    cp gif_lib.h "$out/include/"
}
build_freetype() {
    ecmake -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
        -DFT_DISABLE_BZIP2=ON -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON \
        -DZLIB_LIBRARY="$PREFIX_zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX_zlib/include" \
        -DPNG_LIBRARY="$PREFIX_libpng1_6/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$PREFIX_libpng1_6/include"
    emake install
}
build_libsdl2() {
    ecmake -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    emake install
}
build_libsndfile() {
    ecmake -DBUILD_SHARED_LIBS=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF
    emake install
}
build_libsamplerate() {
    ecmake -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DLIBSAMPLERATE_EXAMPLES=OFF
    emake install
}
# Dear ImGui has no build system of its own: the core, the std::string helpers and the SDL2 and
# OpenGL 3 backends, laid out as Debian's libimgui-dev lays out its headers.
build_imgui() {
    inc="$out/include/imgui"
    mkdir -p "$inc/backends" "$out/lib" objects
    sdl_backend=backends/imgui_impl_sdl.cpp
    [ -f "$sdl_backend" ] || sdl_backend=backends/imgui_impl_sdl2.cpp
    for source in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp \
        misc/cpp/imgui_stdlib.cpp misc/freetype/imgui_freetype.cpp "$sdl_backend" \
        backends/imgui_impl_opengl3.cpp; do
        em++ -O2 -std=c++17 -I. -I"$PREFIX_libsdl2/include/SDL2" -DIMGUI_IMPL_OPENGL_ES3 \
            -I"$PREFIX_freetype/include/freetype2" \
            -c "$source" -o "objects/$(basename "$source" .cpp).o" >>build.log 2>&1 ||
            { tail -30 build.log; exit 1; }
    done
    emar rcs "$out/lib/libimgui.a" objects/*.o
    cp imgui.h imconfig.h imgui_internal.h imstb_*.h misc/cpp/imgui_stdlib.h misc/freetype/imgui_freetype.h "$inc/"
    cp backends/imgui_impl_sdl*.h backends/imgui_impl_opengl3*.h "$inc/backends/"
    [ -f "$inc/backends/imgui_impl_sdl.h" ] || cp "$inc/backends/imgui_impl_sdl2.h" "$inc/backends/imgui_impl_sdl.h"
}

# Recipe revisions, part of a package's cache folder name.
REVISION_imgui=2

# In dependency order.
PACKAGES="zlib libpng1.6 libjpeg-turbo giflib freetype libsdl2 libsndfile libsamplerate imgui"
folders=""
for package in $PACKAGES; do
    version=$(source_version "$package")
    [ -n "$version" ] || { log "no source package $package"; exit 1; }
    name=$(echo "$package" | tr '.-' '__')
    # A changed recipe gets a new folder too.
    revision=$(eval "echo \${REVISION_$name:-}")
    out="$CACHE/$package-$version${revision:+-k$revision}"
    eval "PREFIX_$name=\$out"
    folders="$folders $out"
    [ -f "$out/.built" ] && continue
    log "building $package $version"
    started=$(date +%s)
    rm -rf "$out"
    (fetch "$package" && "build_$name")
    touch "$out/.built"
    rm -rf "$CACHE/work/$package"
    log "built $package in $(($(date +%s) - started)) s"
done

# One prefix for CMake, remade only when a package folder changed.
key=$(echo "$folders" | md5sum | cut -c1-12)
prefix="$CACHE/prefix-$key"
if [ ! -f "$prefix/.built" ]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    for folder in $folders; do cp -a "$folder/." "$prefix/"; done
    rm -f "$prefix/.built"
    touch "$prefix/.built"
fi
echo "$prefix"
