#!/usr/bin/env bash
# The kit's two set-up commands:
#   ./kit.sh demo    build, then run the installer on the bundled demo disk set
#   ./kit.sh test    build with AddressSanitizer and UBSan, then run every test
# and, for contributors (.ci/run runs it before the tests):
#   ./kit.sh check   every C and C++ file in clang-format's layout, and the
#                    kit's own code clean of the clang-tidy checks in .clang-tidy
# Both install the Debian packages they need when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ clang pkg-config libncurses-dev libsdl2-dev libpng-dev
          libgtest-dev libgmock-dev libbenchmark-dev libstorm-dev ffmpeg libavcodec-dev
          libavformat-dev libavutil-dev tmux dialog netpbm xvfb mtools dosfstools
          libadplug-dev adplay clang-format clang-tidy ccache libtomlplusplus-dev
          libasound2-dev pulseaudio pulseaudio-utils libchafa-dev zlib1g-dev xterm
          imagemagick x11-apps kitty)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Compiled objects are kept in ccache's own folder outside the clone
# (KIT_CCACHE_DIR, else ccache's default ~/.cache/ccache), with paths taken
# relative to the clone, so another clone of the same commit builds from the
# cache. `ccache -C` (or removing that folder) clears it; KIT_CCACHE=0 builds
# without it.
build() {  # build DIR [cmake options...]
  local dir=$1; shift
  local launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
  if [ "${KIT_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
    [ -n "${KIT_CCACHE_DIR:-}" ] && export CCACHE_DIR="$KIT_CCACHE_DIR"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir"
}

case "${1:-}" in
  demo)
    install_packages
    build build -DKIT_TESTS=OFF -DKIT_BENCH=OFF
    exec demo/run-demo.sh build
    ;;
  test)
    install_packages
    build build-test -DKIT_SANITIZE=ON -DKIT_WERROR=ON
    ctest --test-dir build-test --output-on-failure -j"$(nproc)" --timeout 600
    ;;
  check)
    install_packages
    unformatted=$(git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run 2>&1 |
                  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' |
                  sort -u)
    if [ -n "$unformatted" ]; then
      echo "Not in clang-format's layout (run clang-format -i on them):" >&2
      echo "$unformatted" | sed 's/^/  /' >&2
      exit 1
    fi
    # clang-tidy reads the compile commands; configuring is enough.
    cmake -S . -B build-test -G Ninja -DKIT_SANITIZE=ON -DKIT_WERROR=ON >/dev/null
    run-clang-tidy -p build-test -j "$(nproc)" -quiet \
      "$PWD/(host|orladev|installer|player|codec|tools)/" >build-test/clang-tidy.log 2>&1 || {
      grep -E '(warning|error):' build-test/clang-tidy.log >&2 || tail -20 build-test/clang-tidy.log >&2
      echo "clang-tidy found the problems above (the whole log: build-test/clang-tidy.log)" >&2
      exit 1
    }
    echo "Format and clang-tidy checks passed."
    ;;
  *)
    echo "usage: $0 demo|test|check" >&2
    exit 2
    ;;
esac
