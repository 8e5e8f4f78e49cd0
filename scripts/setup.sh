#!/usr/bin/env bash
# Installs the Debian packages Kalvero needs to build, run and test.
# Does nothing when they are all present already.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-translations-l10n qt6-qpa-plugins
  libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
  libxlsxwriter-dev zlib1g-dev
  fonts-dejavu-core poppler-utils unzip
  libreoffice-writer libreoffice-calc
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The server package must not start a service during installation.
$SUDO sh -c 'printf "#!/bin/sh\nexit 101\n" > /usr/sbin/policy-rc.d.kalvero'
if [ ! -e /usr/sbin/policy-rc.d ]; then
  $SUDO cp /usr/sbin/policy-rc.d.kalvero /usr/sbin/policy-rc.d && $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO rm -f /usr/sbin/policy-rc.d.kalvero
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
