#!/usr/bin/env bash
# Installs the Debian packages Telvara needs to build and test, when they are missing.
set -euo pipefail

# The desktop tests validate the launcher and metainfo, read the manual page, build the
# Debian package (dpkg-shlibdeps finds its dependencies, with file telling programs apart)
# and check it with lintian; the desk tests start a private session bus with dbus-daemon;
# the printing tests read the CSV back with Python's csv module and the PDFs with poppler;
# the phone-app tests register a stand-in phone app with xdg-utils and run on a private Xvfb,
# and dial through the real GNOME Calls (with its dummy origin) on a private session bus;
# the CSV export is read back by LibreOffice Calc (the headless one, unless a LibreOffice is
# installed already: the two exclude each other);
# the window place tests run under a real window manager, openbox on an Xvfb display,
# and ask it whether it runs with xprop, and press keys through it with xdotool; the screen
# reader tests read the windows through AT-SPI (at-spi2-core, python3-pyatspi) and have Orca
# speak them through speech-dispatcher; the fuzz targets are built with clang and its
# libFuzzer runtime; the contacts tests read the phone book's vCards with python3-vobject,
# khard, abook and Evolution's contact library (through python3-gi), and the import writes
# names of other scripts in Latin letters through ICU; the network lab builds its guests'
# root with debootstrap, boots them
# as user-mode Linux kernels on a bridge (iproute2) and adds up times with bc; the power-cut
# test makes its guests' xfs and btrfs disks with xfsprogs and btrfs-progs.
packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgtest-dev libgmock-dev
          libxcb1-dev desktop-file-utils appstream dpkg-dev file man-db lintian dbus python3
          poppler-utils xdg-utils xvfb openbox x11-utils clang libclang-rt-14-dev
          debootstrap user-mode-linux iproute2 bc xdotool at-spi2-core python3-pyatspi orca speech-dispatcher
          libicu-dev python3-vobject khard abook python3-gi gir1.2-ebookcontacts-1.2 gnome-calls
          xfsprogs btrfs-progs)
if ! dpkg-query -W -f='${Status}' libreoffice-calc 2>/dev/null | grep -q 'install ok installed'; then
    packages+=(libreoffice-calc-nogui)
fi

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
    if ! command -v sudo >/dev/null; then
        echo "telvara: these Debian packages are missing: ${missing[*]}" >&2
        echo "telvara: you are not root and sudo is not installed, so root must install them with:" >&2
        echo "    apt-get install ${missing[*]}" >&2
        exit 1
    fi
    sudo=(sudo)
fi
echo "telvara: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
