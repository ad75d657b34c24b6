# shellcheck shell=bash
# Sourced by the project's scripts: what they share about the programs, and the installing of
# the Debian packages they need where missing.

# The three programs, and the bytes each must write on Linux.
# shellcheck disable=SC2034 # used by the scripts that source this file
programs=(person_class person_method person_byvalue)
sample_hex="96 BC 91 4F 3A 83 6B 83 82 83 67 83 50 0A 94 4E 97 EE 3A 33 30 0A"

# hex_of FILE: the file's bytes as upper-case hex pairs separated by single blanks.
hex_of() { od -An -tx1 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//' | tr a-f A-F; }

# ensure_packages NAME...: installs those of the named packages that are not installed,
# through sudo when not run as root.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ "${#missing[@]}" -eq 0 ] && return 0

    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    echo "Installing missing packages: ${missing[*]}"
    "${as_root[@]}" apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}
