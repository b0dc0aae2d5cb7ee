#!/usr/bin/env bash
# Makes a root of Debian 12's own arm64 packages, to cross-build setzarnel against and to
# run the arm64 programs in under qemu-user. The packages are unpacked, not installed (no
# arm64 program runs while making it), so what their installation would have set up for
# the build or the proof is done here: the font settings an installed Debian has, and the
# package records dpkg-shlibdeps reads to derive the package's Depends.
#
# usage: arm64-sysroot.sh DIR
# A root already made from the same list of packages is kept as it is.
set -euo pipefail

dir=${1:?usage: arm64-sysroot.sh DIR}
suite=bookworm
mirror=${SETZARNEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${SETZARNEL_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
packages=(
    qt6-base-dev qt6-serialport-dev libc6-dev libstdc++-12-dev
    # What the window uses at run time: pictures, and the fonts of the look test.
    libqt6svg6 qt6-image-formats-plugins fonts-liberation2 fontconfig
)

stamp=$dir/.setzarnel-sysroot
want="$suite arm64 ${packages[*]}"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    echo "arm64 sysroot: $dir (kept)"
    exit 0
fi

# Unpacking keeps the packages' owners, so it runs as root (through sudo otherwise, as the
# installer does); the root is then handed to the user who builds.
. "$(dirname "${BASH_SOURCE[0]}")/../as-root.sh"
as_root_or_exit "arm64 sysroot" "unpack the packages"
"${as_root[@]}" rm -rf "$dir"
mkdir -p "$(dirname "$dir")"
echo "arm64 sysroot: unpacking Debian $suite's arm64 packages into $dir"
include=$(IFS=,; echo "${packages[*]}")
"${as_root[@]}" mmdebstrap --quiet --mode=root --variant=extract --architectures=arm64 \
    --skip=cleanup/apt/cache --include="$include" "$suite" "$dir" \
    "deb $mirror $suite main" "deb $mirror $suite-updates main" \
    "deb $security $suite-security main"
if [ "$(id -u)" -ne 0 ]; then
    "${as_root[@]}" chown -R "$(id -u):$(id -g)" "$dir"
fi

# fontconfig-config's installation links Debian's default choices: slight hinting, no
# bitmap fonts. Without them text renders differently from an installed system.
conf=$dir/etc/fonts/conf.d
for choice in 10-hinting-slight.conf 70-no-bitmaps.conf; do
    ln -sfn "/usr/share/fontconfig/conf.avail/$choice" "$conf/$choice"
done

# Package records for dpkg-shlibdeps: each package as installed, its files named by where
# they lie on this machine (inside the root), and its shlibs and symbols files.
db=$dir/var/lib/dpkg-sysroot
mkdir -p "$db/info" "$db/updates"
echo arm64 >"$db/arch"
echo 1 >"$db/info/format" # file names qualified by architecture, as dpkg writes them now
: >"$db/status"
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
for deb in "$dir"/var/cache/apt/archives/*.deb; do
    package=$(dpkg-deb -f "$deb" Package)
    name=$package
    if [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ]; then
        name=$package:$(dpkg-deb -f "$deb" Architecture)
    fi
    dpkg-deb -f "$deb" | awk 'NR == 1 { print; print "Status: install ok installed"; next } { print }' \
        >>"$db/status"
    echo >>"$db/status"
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./||' -e 's|/$||' |
        awk -v root="$dir" 'length($0) { print root "/" $0 }' >"$db/info/$name.list"
    rm -rf "${control:?}"/*
    dpkg-deb -e "$deb" "$control"
    for kind in shlibs symbols; do
        if [ -f "$control/$kind" ]; then cp "$control/$kind" "$db/info/$name.$kind"; fi
    done
done

echo "$want" >"$stamp"
echo "arm64 sysroot: $dir ($(ls "$dir"/var/cache/apt/archives/*.deb | wc -l) packages)"
