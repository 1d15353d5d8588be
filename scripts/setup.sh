#!/usr/bin/env bash
# Installs what one command needs (Debian 12, apt-get), then configures and
# builds into ${BUILD_DIR:-build}. Sourced with the command's name:
#
#   source scripts/setup.sh run     # run.sh: the program alone
#   source scripts/setup.sh test    # test.sh: the program, tests, fuzzer, benchmarks
#   source scripts/setup.sh bench   # bench/run.sh: the program and benchmarks
#
# Nothing here installs a kernel: QEMU guests unpack theirs from Debian's
# package file into a cache (tests/support/guest_kernel.py).
set -euo pipefail

# What building and running the program needs.
RUN_PACKAGES=(
    cmake make g++        # the build (g++ brings binutils: readelf, objcopy, strip)
    qt6-base-dev          # Qt Widgets, moc and uic, the X11 platform plugin
    libx11-dev            # Xlib, on Qt's own connection: frame widths, key repeats
    qt6-translations-l10n # Qt's own texts in French
    fonts-dejavu-core     # a font for the window's texts
)

# What the tests and benchmarks need on top.
TEST_PACKAGES=(
    python3                               # the test drivers
    libgtest-dev                          # unit tests
    clang libclang-rt-14-dev              # the fuzzer: libFuzzer and the sanitizers
    xvfb openbox xdotool x11-utils        # end to end: X server, window manager, input, xprop
    imagemagick                           # screenshots; the icon checked against MAINICON
    qemu-system-x86 busybox-static cpio   # QEMU guests and their initramfs
    strace                                # the library's tests: which files a run opens
    dpkg-dev file                         # cpack: dependencies of the package's binaries
    lintian desktop-file-utils appstream groff-base libcap2-bin # the package's checks
    libbenchmark-dev libxcb1-dev          # benchmarks, the start-up probe
)

SETUP_FOR="${1:-run}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

case "$SETUP_FOR" in
run)
    packages=("${RUN_PACKAGES[@]}")
    # Only when the tree is first configured: a tree that test.sh set up keeps its tests.
    first_options=(-DBUILD_TESTING=OFF -DQUINDRAL_BENCH=OFF -DQUINDRAL_FUZZ=OFF)
    options=()
    targets=(--target Quindral)
    ;;
test)
    packages=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
    first_options=()
    options=(-DBUILD_TESTING=ON -DQUINDRAL_BENCH=ON -DQUINDRAL_FUZZ=ON)
    targets=()
    ;;
bench)
    packages=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
    first_options=(-DBUILD_TESTING=OFF -DQUINDRAL_FUZZ=OFF)
    options=(-DQUINDRAL_BENCH=ON)
    targets=()
    ;;
*)
    echo "setup: unknown command '$SETUP_FOR' (run, test or bench)" >&2
    return 2 2>/dev/null || exit 2
    ;;
esac

# One query for every package; those not installed are installed in one go.
installed="$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
    awk '$1 == "ii" { print $2 }' || true)"
missing=()
for package in "${packages[@]}"; do
    grep -qx -- "$package" <<<"$installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    SUDO=()
    if [[ $(id -u) -ne 0 ]]; then SUDO=(sudo); fi
    APT=(apt-get -o DPkg::Lock::Timeout=600 -qq)
    "${SUDO[@]}" "${APT[@]}" update
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" "${APT[@]}" install -y --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

# Configure when the tree is new or this command needs a switch it lacks;
# otherwise the build re-runs CMake by itself if a CMakeLists.txt changed.
cache="$BUILD_DIR/CMakeCache.txt"
configure=()
if [[ ! -f "$cache" ]]; then
    # Make then prints what it builds, not every target it finds up to date.
    configure=(-DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DCMAKE_TARGET_MESSAGES=OFF
        "${first_options[@]}" "${options[@]}")
else
    for option in "${options[@]}"; do
        name="${option#-D}" && name="${name%%=*}"
        grep -qx -- "$name:BOOL=${option#*=}" "$cache" || configure=("${options[@]}")
    done
    if [[ -n "${BUILD_TYPE:-}" ]] && ! grep -qx "CMAKE_BUILD_TYPE:STRING=$BUILD_TYPE" "$cache"; then
        configure+=(-DCMAKE_BUILD_TYPE="$BUILD_TYPE")
    fi
fi
if ((${#configure[@]})); then
    cmake -S "$ROOT" -B "$BUILD_DIR" "${configure[@]}" >/dev/null
fi

cmake --build "$BUILD_DIR" "${targets[@]}" -j"$(nproc)"
