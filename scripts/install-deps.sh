#!/usr/bin/env bash
# Installs what building, running and testing setzarnel needs on Debian 12.
# Idempotent: packages already installed are skipped, and apt is not touched
# at all when nothing is missing. Runs apt-get as root, through sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format clang-tidy-14 clang-14
  libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
  libqt6svg6 qt6-image-formats-plugins
  fonts-liberation2 fontconfig
  xvfb xauth x11-utils libx11-dev libxtst-dev libxdamage-dev libglib2.0-dev
  desktop-file-utils appstream dpkg-dev file lintian bash-completion
  ser2net
)
if [ "$#" -gt 0 ]; then packages+=("$@"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

. "$(dirname "${BASH_SOURCE[0]}")/as-root.sh"
as_root_or_exit install-deps "install: ${missing[*]}"

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
