#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with.
# Idempotent: when everything is present it prints nothing and exits 0.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3 clang libclang-rt-14-dev
  # testing and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libboost-dev libboost-filesystem-dev libboost-regex-dev libboost-stacktrace-dev libboost-system-dev
  libasio-dev libspdlog-dev libfmt-dev libgflags-dev libgoogle-glog-dev
  libssl-dev libcurl4-openssl-dev librapidxml-dev libmxml-dev rapidjson-dev
  libflatbuffers-dev flatbuffers-compiler libtbb-dev libcctz-dev zlib1g-dev uuid-dev
  libcpu-features-dev libconcurrentqueue-dev libprotobuf-dev protobuf-compiler
  # benchmark reference libraries (linked only by bench programs)
  libisal-dev
  # real peers of the HTTP client tests
  nginx
  # certificates made at test time
  openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
