#!/bin/bash
# Builds the guests' root file system once: a minimal Debian 12 with the file servers, the
# clients and the Qt runtime of the program, as one ext4 image. Cached in
# /var/cache/telvara-netlab/root-HASH/, HASH over the package list and this script, so a
# changed list builds a new root and an unchanged one is reused.
#
#   build-root.sh          prints the image's path on its last line; exit 77 when the
#                          archive cannot be reached (an environmental skip), 1 on failure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache=/var/cache/telvara-netlab

# The guests' packages. The Qt libraries are the runtime of telvara and desk_driver (found
# with ldd on the binaries and dpkg -S); libqt6gui6 carries the offscreen platform plugin.
packages=(
    nfs-kernel-server nfs-common rpcbind samba cifs-utils smbclient
    iproute2 iputils-ping procps kmod
    libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6serialport6 libqt6dbus6
    fonts-dejavu-core
)

key=$( (printf '%s\n' "${packages[@]}"; cat "$0") | sha256sum | cut -c1-16)
root_dir=$cache/root-$key
image=$root_dir/base.img
if [[ -f $root_dir/done ]]; then
    echo "$image"
    exit 0
fi

# The archive this machine itself installs from: the first non-security URI in its sources.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ {print $2} /^deb / {for (i = 2; i <= NF; ++i) if ($i ~ /^https?:/) {print $i; break}}' |
    grep -v security | head -1 || true)
if [[ -z $mirror ]]; then
    echo "SKIP: no Debian archive found in /etc/apt/sources.list*" >&2
    exit 77
fi

for tool in debootstrap mkfs.ext4; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-packages.sh installs it)" >&2
        exit 77
    fi
done
modules=$(ls -d /usr/lib/uml/modules/*/ 2>/dev/null | head -1 || true)
if [[ -z $modules ]]; then
    echo "SKIP: user-mode-linux is not installed (no /usr/lib/uml/modules)" >&2
    exit 77
fi

rm -rf "$root_dir"
mkdir -p "$root_dir"
tree=$root_dir/tree
echo "building the guests' root in $tree" >&2
if ! debootstrap --variant=minbase bookworm "$tree" "$mirror" > "$root_dir/debootstrap.log" 2>&1; then
    tail -5 "$root_dir/debootstrap.log" >&2
    if grep -qiE 'Failed getting release file|Could not resolve|Connection|Temporary failure' "$root_dir/debootstrap.log"; then
        echo "SKIP: the Debian archive cannot be reached for debootstrap" >&2
        rm -rf "$root_dir"
        exit 77
    fi
    exit 1
fi

# No service starts inside the chroot while installing.
printf '#!/bin/sh\nexit 101\n' > "$tree/usr/sbin/policy-rc.d"
chmod +x "$tree/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$tree/etc/resolv.conf"
if ! chroot "$tree" /usr/bin/env DEBIAN_FRONTEND=noninteractive bash -c \
    "apt-get update && apt-get install -y --no-install-recommends ${packages[*]} && apt-get clean" \
    > "$root_dir/apt.log" 2>&1; then
    tail -5 "$root_dir/apt.log" >&2
    if grep -qiE 'Could not resolve|Temporary failure|Unable to fetch' "$root_dir/apt.log"; then
        echo "SKIP: the Debian archive cannot be reached for the guests' packages" >&2
        rm -rf "$root_dir"
        exit 77
    fi
    exit 1
fi
rm -f "$tree/usr/sbin/policy-rc.d" "$tree/etc/resolv.conf"
rm -rf "$tree/var/lib/apt/lists"/*

# The kernel's modules, and the guest's first process: it mounts the host folder that the
# kernel command line names and hands over to the script there, so the script can change
# without a new image.
mkdir -p "$tree/lib/modules"
cp -a "$modules" "$tree/lib/modules/"
cat > "$tree/sbin/lab-init" << 'EOF'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
mkdir -p /host
mount -t hostfs none /host -o "$labdir"
exec /bin/bash /host/guest-init.sh
EOF
chmod +x "$tree/sbin/lab-init"
echo "lab" > "$tree/etc/hostname"

truncate -s 0 "$image"
mkfs.ext4 -q -F -d "$tree" "$image" 3G
rm -rf "$tree"
touch "$root_dir/done"
echo "$image"
