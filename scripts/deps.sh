#!/usr/bin/env bash
# Installs what the shell, its tests and its simulated unit need on Debian, skipping what is there.
set -euo pipefail
packages=(build-essential cmake ninja-build qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
          libgl-dev fonts-dejavu-core ser2net xvfb)
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
# sudo drops the caller's environment, so the setting goes on apt-get's own command line.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
[ "$(id -u)" -ne 0 ] && apt=(sudo "${apt[@]}")
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
