# Sourced by run.sh, test.sh, ci-extra.sh and check-format.sh: installs the Debian 12 packages
# that are missing.
# Uses sudo only when not already root.

TLCONFIG_PACKAGES=(
    build-essential cmake ninja-build        # compiler and build tools
    qt6-base-dev                             # Qt Widgets (X11 and headless platforms included)
    qt6-wayland                              # windows on a Wayland desktop
    qt6-multimedia-dev                       # wave playback for the taunts
    libgtest-dev libgmock-dev                # store and command-line tests
    libbenchmark-dev                         # speed measurements under bench/
    fonts-comic-neue                         # the look-alike of the window's font
    desktop-file-utils appstream             # checks of the desktop entry and metainfo
    help2man                                 # the manual page, from --help
)

# Only for building and checking the Debian package (ci-extra.sh).
TLCONFIG_PACKAGING_PACKAGES=(
    debhelper dpkg-dev fakeroot lintian
)

# Only for the format check (check-format.sh).
TLCONFIG_FORMAT_PACKAGES=(
    clang-format                             # checks every C++ file against .clang-format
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

# Installs what is missing of the given packages, by default of TLCONFIG_PACKAGES.
tlconfig_install_packages() {
    local missing=() package
    [ "$#" -gt 0 ] || set -- "${TLCONFIG_PACKAGES[@]}"
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    tlconfig_as_root apt-get update
    tlconfig_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

tlconfig_install_packaging_packages() {
    tlconfig_install_packages "${TLCONFIG_PACKAGING_PACKAGES[@]}"
}

tlconfig_install_format_packages() {
    tlconfig_install_packages "${TLCONFIG_FORMAT_PACKAGES[@]}"
}
