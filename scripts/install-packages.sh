#!/usr/bin/env bash
# Installs the Debian packages Telvara needs to build and test, when they are missing.
set -euo pipefail

# The desktop tests validate the launcher and metainfo, read the manual page and build
# the Debian package (dpkg-shlibdeps finds its dependencies, with file telling programs apart).
# The printing tests read the CSV back with Python's csv module and the PDFs with poppler.
packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgtest-dev libgmock-dev
          desktop-file-utils appstream dpkg-dev file man-db python3 poppler-utils)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "telvara: all needed packages are installed"
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "telvara: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
