# Sourced by the scripts that need root for a step: `as_root_or_exit NAME WHAT` sets the array
# as_root to the prefix that runs a command as root (nothing for root, sudo otherwise) or
# exits with "NAME: need root or sudo to WHAT".
as_root_or_exit() {
    if [ "$(id -u)" -eq 0 ]; then
        as_root=()
    elif command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
    else
        echo "$1: need root or sudo to $2" >&2
        exit 1
    fi
}
