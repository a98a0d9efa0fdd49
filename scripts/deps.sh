# Sourced by run.sh and test.sh: installs the Debian 12 packages that are missing.
# Uses sudo only when not already root.

TLCONFIG_PACKAGES=(
    build-essential cmake ninja-build        # compiler and build tools
    qt6-base-dev qt6-qpa-plugins             # Qt Widgets, and the plugins that open windows
    qt6-multimedia-dev                       # wave playback for the taunts
    libgtest-dev libgmock-dev                # store and command-line tests
    libbenchmark-dev                         # speed measurements under bench/
    fonts-comic-neue                         # the look-alike of the window's font
    desktop-file-utils appstream             # checks of the desktop entry and metainfo
)

tlconfig_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "Installing packages needs root: run this as root, or install sudo." >&2
        return 1
    fi
}

tlconfig_install_packages() {
    local missing=() package
    for package in "${TLCONFIG_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    tlconfig_as_root apt-get update
    tlconfig_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}
