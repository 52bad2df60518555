#!/usr/bin/env bash
# Installs what the project builds and tests with, and says what it installs:
#  - the Debian packages below (with apt-get, through sudo unless run as root);
#  - s3rver, an independent S3 server that the object-store tests also run against, with npm
#    into testing/s3rver (ignored by git; npm itself comes from Debian when missing).
# Idempotent: when everything is present it prints nothing and exits 0. When s3rver cannot
# be installed it says so and still exits 0: its tests are then skipped, or fail when CI is
# set (as .ci/run sets it).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3 clang libclang-rt-14-dev
  # the layout check (scripts/check-format.sh) keeps to clang-format 14
  clang-format-14
  # testing and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libboost-dev libboost-filesystem-dev libboost-regex-dev libboost-stacktrace-dev libboost-system-dev
  libasio-dev libspdlog-dev libfmt-dev libgflags-dev libgoogle-glog-dev
  libssl-dev libcurl4-openssl-dev librapidxml-dev libmxml-dev rapidjson-dev
  libflatbuffers-dev flatbuffers-compiler libtbb-dev libcctz-dev zlib1g-dev uuid-dev
  libcpu-features-dev libconcurrentqueue-dev libprotobuf-dev protobuf-compiler
  # benchmark reference libraries (linked only by bench programs)
  libisal-dev libpugixml-dev libexpat1-dev
  # real peers of the HTTP client tests
  nginx
  # certificates made at test time
  openssl
  # the object-store emulator checks S3 signatures with botocore's signers
  python3-botocore
  # s3rver, an independent S3 server for the object-store tests, runs on Node.js
  nodejs
)

# s3rver is installed with npm into a folder of the project that git ignores.
S3RVER_DIR="$(cd "$(dirname "$0")/.." && pwd)/testing/s3rver"
S3RVER_VERSION=3.7.1
install_s3rver() {
  [ -x "$S3RVER_DIR/node_modules/.bin/s3rver" ] && return 0
  echo "setup: installing s3rver $S3RVER_VERSION with npm into $S3RVER_DIR (the object-store tests also run against it)"
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup: installing the Debian package npm, which installs s3rver"
    { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null; } ||
      echo "setup: npm could not be installed" >&2
  fi
  if ! npm install --prefix "$S3RVER_DIR" --no-audit --no-fund --loglevel=error "s3rver@$S3RVER_VERSION" >/dev/null ||
    [ ! -x "$S3RVER_DIR/node_modules/.bin/s3rver" ]; then
    if [ -n "${CI:-}" ]; then
      echo "setup: s3rver could not be installed: with CI set, the tests that need it will FAIL" >&2
    else
      echo "setup: s3rver could not be installed: the tests that need it will be SKIPPED" >&2
    fi
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -eq 0 ]; then
  install_s3rver
  exit 0
fi

echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
install_s3rver
echo "setup: done"
