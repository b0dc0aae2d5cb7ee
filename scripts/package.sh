#!/usr/bin/env bash
# Builds a release of the checked-out commit into dist/:
#   setzarnel_VERSION_amd64.deb, setzarnel_VERSION_arm64.deb (cross-built against Debian 12's
#   own arm64 packages), setzarnel-VERSION.tar.gz (git archive of the commit) and SHA256SUMS.
# Both packages are built from that source archive, in Release with Debian's hardening, and
# checked with lintian; the amd64 one with the test suite's package checks, the arm64 one
# under qemu-user. Installs what it needs, like the other scripts.
#
# Reproducible: the time in every archive is the commit's, and no build folder reaches the
# binaries. A run on the commit that dist/ already holds compares its results with them;
# --twice builds everything a second time in another folder and compares at once.
#
# usage: scripts/package.sh [--twice]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
here=$root/scripts/packaging

twice=no
case "${1:-}" in
"") ;;
--twice) twice=yes ;;
*)
    echo "usage: scripts/package.sh [--twice]" >&2
    exit 2
    ;;
esac

bash "$root/scripts/install-deps.sh" git mmdebstrap qemu-user-static \
    g++-aarch64-linux-gnu binutils-aarch64-linux-gnu

step() { printf '\n== %s\n' "$*"; }

commit=$(git -C "$root" rev-parse HEAD)
version=$(sed -n 's/^project(setzarnel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || {
    echo "package: no version in CMakeLists.txt's project()" >&2
    exit 1
}
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    echo "package: the working tree has uncommitted changes; they are not in the packages," \
        "which are built from commit $commit" >&2
fi
jobs=$(nproc)
sysroot=${SETZARNEL_SYSROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/setzarnel/sysroot-arm64}
# The run's folders have names of their own each time: a build path that reached a binary
# would show as a difference between two runs.
work=$(mktemp -d "${TMPDIR:-/tmp}/setzarnel-package.XXXXXX")
# Kept when the run fails: the logs and the programs are in it.
trap 'status=$?; if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "package: failed; its folder is kept: $work" >&2; fi' EXIT

run_logged() { # LOG COMMAND...: quiet unless it fails
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -40 "$log" >&2
        echo "package: failed: $*" >&2
        exit 1
    fi
}

# Builds every file of the release into OUT, working in BUILD.
build_release() {
    local out=$1 build=$2
    mkdir -p "$out" "$build"
    git -C "$root" archive --format=tar --prefix="setzarnel-$version/" "$commit" |
        gzip -9 -n >"$out/setzarnel-$version.tar.gz"
    tar -xzf "$out/setzarnel-$version.tar.gz" -C "$build"
    local src=$build/setzarnel-$version arch
    for arch in amd64 arm64; do
        local tree=$build/$arch cross=()
        if [ "$arch" = arm64 ]; then
            cross=(-DCMAKE_TOOLCHAIN_FILE="$src/packaging/cross/aarch64-linux-gnu.cmake"
                -DSETZARNEL_SYSROOT="$sysroot")
        fi
        echo "building the $arch package in $tree"
        run_logged "$build/$arch-configure.log" cmake -S "$src" -B "$tree" -G Ninja \
            -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSETZARNEL_BENCH=OFF "${cross[@]}"
        run_logged "$build/$arch-build.log" cmake --build "$tree" -j "$jobs"
        # Every compilation took the distribution's hardening.
        local unhardened
        unhardened=$(grep -c '"command"' "$tree/compile_commands.json")
        unhardened=$((unhardened - $(grep '"command"' "$tree/compile_commands.json" |
            grep -c -e '-D_FORTIFY_SOURCE=2.*-fstack-protector-strong')))
        if [ "$unhardened" -ne 0 ]; then
            echo "package: $unhardened compilations of the $arch build lack the hardening flags" >&2
            exit 1
        fi
        run_logged "$build/$arch-cpack.log" bash -c "cd '$tree' && cpack -G DEB -B '$build/$arch-deb'"
        cp "$build/$arch-deb/setzarnel_${version}_$arch.deb" "$out/"
    done
    (cd "$out" && sha256sum "setzarnel_${version}_amd64.deb" "setzarnel_${version}_arm64.deb" \
        "setzarnel-$version.tar.gz" >SHA256SUMS)
}

step "arm64 sysroot"
bash "$here/arm64-sysroot.sh" "$sysroot"

step "release $version of $commit (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
out=$work/dist
build_release "$out" "$work/one"
src=$work/one/setzarnel-$version

step "lintian"
lintian_args=(--fail-on error,warning --display-level '>=info')
if [ "$(id -u)" -eq 0 ]; then lintian_args+=(--allow-root); fi
for arch in amd64 arm64; do
    deb=$out/setzarnel_${version}_$arch.deb
    if ! report=$(lintian "${lintian_args[@]}" "$deb" 2>&1); then
        echo "$report" >&2
        echo "package: lintian reports errors or warnings on $(basename "$deb")" >&2
        exit 1
    fi
    if grep -q 'hardening-' <<<"$report"; then
        echo "$report" >&2
        echo "package: lintian reports missing hardening on $(basename "$deb")" >&2
        exit 1
    fi
    echo "$(basename "$deb"): no error, no warning, no hardening tag${report:+; also:}"
    if [ -n "$report" ]; then sed 's/^/  /' <<<"$report"; fi
done

step "Depends, derived from each package's own programs"
names() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *\([^ ]*\).*/\1/' | sort; }
for arch in amd64 arm64; do
    echo "$arch: $(dpkg-deb -f "$out/setzarnel_${version}_$arch.deb" Depends)"
done
# The same programs need the same libraries on either machine.
if [ "$(names "$out/setzarnel_${version}_amd64.deb")" != "$(names "$out/setzarnel_${version}_arm64.deb")" ]; then
    echo "package: the two packages depend on different packages" >&2
    exit 1
fi

step "the amd64 package as the test suite checks it"
run_logged "$work/check-amd64.log" bash "$src/tests/packaging/check-deb.sh" \
    cpack "$work/one/amd64/CPackConfig.cmake" "$work/check-amd64" org.zarnel.setzarnel "$version" yes yes
# The check builds the package again from the same tree: the same bytes.
cmp "$work/check-amd64/out/setzarnel_${version}_amd64.deb" "$out/setzarnel_${version}_amd64.deb"
echo "package checks passed"

step "the arm64 package under qemu-user"
bash "$here/prove-arm64.sh" "$out/setzarnel_${version}_arm64.deb" "$sysroot" "$src" \
    "$work/check-amd64/root/usr/bin/zarnel-sim" "$work/proof"

step "reproducibility"
compare_with() { # DIR WHAT
    local other=$1 what=$2 f same=yes
    for f in "setzarnel_${version}_amd64.deb" "setzarnel_${version}_arm64.deb" \
        "setzarnel-$version.tar.gz" SHA256SUMS; do
        if ! cmp -s "$out/$f" "$other/$f"; then
            echo "package: $f differs from $what" >&2
            same=no
        fi
    done
    if [ "$same" = no ]; then
        mkdir -p "$root/dist/differing"
        cp "$out"/* "$root/dist/differing/"
        echo "package: this run's files are in dist/differing/" >&2
        exit 1
    fi
    echo "every file is byte for byte the same as $what"
}
if [ "$twice" = yes ]; then
    echo "building everything again in another folder"
    build_release "$work/dist-again" "$work/two"
    compare_with "$work/dist-again" "the second build"
elif [ -f "$root/dist/.commit" ] && [ "$(cat "$root/dist/.commit")" = "$commit" ]; then
    compare_with "$root/dist" "the previous run's in dist/"
else
    echo "dist/ holds no earlier run of this commit: run again (or with --twice) to compare"
fi

rm -rf "$root/dist"
mkdir -p "$root/dist"
cp "$out"/* "$root/dist/"
echo "$commit" >"$root/dist/.commit"
step "dist/"
(cd "$root/dist" && cat SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
