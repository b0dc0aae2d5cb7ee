#!/usr/bin/env bash
# Builds the .deb with CPack, unpacks it into a scratch root and checks it the way a
# distribution would: metadata validators, lintian with the hardening, file layout, derived
# dependencies, no maintainer scripts touching users or groups, and a program that starts.
#
# usage: check-deb.sh CPACK CPACK_CONFIG SCRATCH APP_ID VERSION WITH_SIM(yes|no) HARDENED(yes|no)
# HARDENED: the build took Debian's hardening flags, so lintian must find none missing (the
# sanitizer build goes without them).
set -euo pipefail

cpack=$1 config=$2 scratch=$3 app_id=$4 version=$5 with_sim=$6 hardened=$7

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
need() {
    command -v "$1" >/dev/null || {
        echo "missing tool $1 (scripts/install-deps.sh installs it)" >&2
        exit 1
    }
}
for tool in dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli file readelf; do
    need "$tool"
done

rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/control"
root=$scratch/root

# --- build and unpack -------------------------------------------------------------
(cd "$scratch" && "$cpack" -G DEB --config "$config" -B "$scratch/out") >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack did not build the package" >&2
    exit 1
}
debs=("$scratch"/out/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAIL: expected one .deb in $scratch/out, found: ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"

# --- control fields ---------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = setzarnel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', project says $version"
depends=$(field Depends)
echo "Depends: $depends"
# dpkg-shlibdeps writes versioned entries for every library the programs link,
# including the C and C++ runtimes nobody would list by hand.
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libc6 libstdc++6; do
    grep -Eq "(^|, )${lib//+/\\+} \(>= [^)]+\)" <<<"$depends" ||
        fail "Depends lacks a derived entry for $lib"
done

# --- maintainer scripts -----------------------------------------------------------
for script in preinst postinst prerm postrm config; do
    f=$scratch/control/$script
    [ -e "$f" ] || continue
    if grep -Eqw 'useradd|usermod|userdel|groupadd|groupmod|groupdel|adduser|addgroup|deluser|delgroup|gpasswd|chown|chgrp|setfacl|systemd-sysusers' "$f"; then
        fail "maintainer script $script changes users, groups or ownership"
    fi
done
# Files in the archive belong to root and nothing is setuid or setgid.
while read -r perms owner _; do
    if [ "$owner" != root/root ]; then
        fail "archive entry owned by $owner"
    fi
    if [[ $perms == *[sS]* ]]; then
        fail "archive entry with set-id bit: $perms"
    fi
done < <(dpkg-deb -c "$deb")

# --- layout -----------------------------------------------------------------------
expect=(
    usr/bin/setzarnel
    "usr/share/applications/$app_id.desktop"
    "usr/share/icons/hicolor/32x32/apps/$app_id.png"
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    "usr/share/metainfo/$app_id.metainfo.xml"
    usr/share/man/man1/setzarnel.1.gz
)
if [ "$with_sim" = yes ]; then
    expect+=(usr/bin/zarnel-sim usr/share/man/man1/zarnel-sim.1.gz)
fi
expect+=(
    usr/bin/zarnel
    usr/share/man/man1/zarnel.1.gz
    usr/share/bash-completion/completions/zarnel
    usr/share/doc/setzarnel/copyright
    usr/share/doc/setzarnel/changelog.gz
)
for f in "${expect[@]}"; do
    [ -f "$root/$f" ] || fail "missing /$f"
done
# Nothing outside the places a desktop application owns.
while read -r f; do
    case $f in
    usr/bin/* | usr/share/applications/* | usr/share/icons/hicolor/* | usr/share/metainfo/* | \
        usr/share/man/man1/* | usr/share/doc/setzarnel/* | \
        usr/share/bash-completion/completions/* | usr/share/lintian/overrides/setzarnel) ;;
    *) fail "unexpected file /$f" ;;
    esac
done < <(cd "$root" && find . -type f -printf '%P\n')

for prog in setzarnel zarnel-sim zarnel; do
    bin=$root/usr/bin/$prog
    [ -f "$bin" ] || continue
    [ -x "$bin" ] || fail "/usr/bin/$prog is not executable"
    file -b "$bin" | grep -q '^ELF' || fail "/usr/bin/$prog is not an ELF program"
    # Programs in /usr/bin take their libraries from the system only; a run path would let
    # files beside them shadow the system's Qt.
    if readelf -d "$bin" | grep -Eq 'R(UN)?PATH'; then
        fail "/usr/bin/$prog carries a run path: $(readelf -d "$bin" | grep -E 'R(UN)?PATH')"
    fi
    if ldd "$bin" | grep -q 'not found'; then
        fail "/usr/bin/$prog needs libraries the system lacks: $(ldd "$bin" | grep 'not found')"
    fi
done

png=$root/usr/share/icons/hicolor/32x32/apps/$app_id.png
if [ -f "$png" ]; then
    file -b "$png" | grep -q 'PNG image data, 32 x 32' || fail "32x32 icon is $(file -b "$png")"
fi
svg=$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg
if [ -f "$svg" ]; then
    file -b "$svg" | grep -q 'SVG' || fail "scalable icon is $(file -b "$svg")"
fi

# --- metadata validators ----------------------------------------------------------
desktop=$root/usr/share/applications/$app_id.desktop
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejected $app_id.desktop"
    grep -qx "Icon=$app_id" "$desktop" || fail "desktop entry does not name the icon $app_id"
fi
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli rejected the metainfo"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo does not list release $version"
    grep -q '<screenshot type="default">' "$metainfo" || fail "metainfo has no default screenshot"
fi
if command -v man >/dev/null; then
    for page in "$root"/usr/share/man/man1/*; do
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || true
        [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    done
fi

# --- lintian: no error, no warning, nothing missing of the hardening -------------------
if command -v lintian >/dev/null; then
    # Root is how CI and the build container run; lintian only warns about it.
    if ! lintian --allow-root --fail-on error,warning --display-level '>=info' "$deb" \
        >"$scratch/lintian.log" 2>&1; then
        fail "lintian reports errors or warnings: $(grep -E '^[EW]:' "$scratch/lintian.log" || cat "$scratch/lintian.log")"
    fi
    if [ "$hardened" = yes ] && grep -q 'hardening-' "$scratch/lintian.log"; then
        fail "lintian finds hardening missing: $(grep 'hardening-' "$scratch/lintian.log")"
    fi
    cat "$scratch/lintian.log"
else
    echo "lintian not installed (scripts/install-deps.sh installs it): skipped"
fi

# The companion needs no window system: it runs with no display at all.
if [ -x "$root/usr/bin/zarnel" ]; then
    version_line=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$root/usr/bin/zarnel" --version 2>&1) ||
        fail "zarnel --version failed: $version_line"
    [ "$version_line" = "zarnel $version" ] || fail "zarnel --version says '$version_line'"
    if ldd "$root/usr/bin/zarnel" | grep -Eq 'libQt6(Gui|Widgets)'; then
        fail "zarnel links a GUI library: $(ldd "$root/usr/bin/zarnel" | grep -E 'libQt6(Gui|Widgets)')"
    fi
fi

# --- the unpacked program starts --------------------------------------------------
# Offscreen shows nothing, so starting means: still running a second later.
runtime=$scratch/runtime
mkdir -m 700 "$runtime"
if [ -x "$root/usr/bin/setzarnel" ]; then
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime "$root/usr/bin/setzarnel" \
        >"$scratch/run.log" 2>&1 &
    pid=$!
    sleep 1
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    else
        status=0
        wait "$pid" || status=$?
        fail "setzarnel ended within 1 s (exit status $status): $(cat "$scratch/run.log")"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
