# Sourced by the package tests: builds the Debian package of a release build
# into a directory of its own and sets $deb to it.
#     build_package RELEASE_BUILD OUT_DIR
build_package() {
    local build=$1 out=$2
    [ -f "$build/CPackConfig.cmake" ] ||
        { echo "no release build in $build (make build makes it)" >&2; exit 1; }
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
        { cat "$out/cpack.log" >&2; exit 1; }
    deb=$(find "$out" -maxdepth 1 -name 'kalventor_1.0_*.deb')
    [ -n "$deb" ] || { echo "no package kalventor_1.0_*.deb" >&2; ls "$out" >&2; exit 1; }
}
