#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (with --fuzz,
# also the fuzzing toolchain). Idempotent: it
# asks apt only for what is missing, without prompts.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libpcre2-dev nlohmann-json3-dev libhowardhinnant-date-dev tzdata
  libicu-dev libsqlite3-dev libbrotli-dev libfmt-dev
)
# The fuzz targets need clang with libFuzzer: `install-deps.sh --fuzz`.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
