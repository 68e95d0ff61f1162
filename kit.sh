#!/usr/bin/env bash
# The kit's two set-up commands:
#   ./kit.sh demo    build, then run the installer on the bundled demo disk set
#   ./kit.sh test    build with AddressSanitizer and UBSan, then run every test
# Both install the Debian packages they need when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ clang pkg-config libncurses-dev libsdl2-dev libpng-dev
          libgtest-dev libgmock-dev libbenchmark-dev libstorm-dev ffmpeg libavcodec-dev
          libavformat-dev libavutil-dev tmux dialog netpbm xvfb mtools dosfstools
          libadplug-dev adplay)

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

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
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
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
