# Sourced by every command of the project: installs what is missing and builds what is stale.
# Progress goes to standard error. Each step leaves its mark last, so an interrupted one is done again.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=$(realpath -m "${TAV_CACHE:-$root/.cache}")
jobs=${TAV_JOBS:-$(nproc)}

packages=(g++-mingw-w64-i686-win32 mingw-w64-tools libz-mingw-w64-dev cmake ninja-build doctest-dev clang-format
    wine wine32:i386 wine64 gcc libc6-dev:i386 xvfb patch xz-utils unzip python3 openssl osslsigncode mawk)

say() { echo "tav: $*" >&2; }

die() {
    say "$*"
    exit 2
}

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local installed
    installed=$(dpkg-query -W -f '${db:Status-Status}\n' "${packages[@]}" 2>/dev/null | grep -cx installed || true)
    [ "$installed" -lt "${#packages[@]}" ] || return 0
    say "installing Debian packages: ${packages[*]}"
    {
        as_root dpkg --add-architecture i386
        as_root dpkg --configure -a
        as_root apt-get update -qq || true # an unrelated source that fails must not stop us
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}"
    } >&2 </dev/null || die "the packages could not be installed"
}

# The address of Debian's archive, as this system's own apt sources give it.
debian_mirror() {
    apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Codename: bookworm' 'Identifier: Packages' | head -n 1
}

# private_apt FOLDER ARG...: apt-get with FOLDER/sources.list and state of its own; it needs no root.
private_apt() {
    local folder=$1
    shift
    mkdir -p "$folder"/{lists/partial,archives/partial,empty}
    (cd "$folder" && apt-get -qq -o Dir::Etc::SourceList="$folder/sources.list" -o Dir::Etc::SourceParts="$folder/empty" \
        -o Dir::State::Lists="$folder/lists" -o Dir::Cache="$folder" -o APT::Sandbox::User="$(id -un)" "$@") >&2
}

. "$root/tools/wine.sh"
. "$root/tools/infozip.sh"

set_up() {
    mkdir -p "$cache"
    (
        flock 9
        install_packages
        install_wine
        install_infozip
    ) 9>"$cache/setup.lock"
}

# build PRESET [TARGET...]: silent when there is nothing to do.
build() {
    local preset=$1 folder=$root/build/$1
    shift
    mkdir -p "$folder"
    (
        flock 9
        if [ ! -f "$folder/build.ninja" ]; then
            say "configuring the $preset build"
            (cd "$root" && cmake --preset "$preset" -DTAV_CACHE="$cache" --log-level=WARNING) >/dev/null
        fi
        [ -f "$folder/bin/tavcore.dll" ] || say "building ($preset)"
        if ! ninja -C "$folder" -j "$jobs" -k 30 "$@" >"$folder/build.log" 2>&1; then
            grep -vE '^(\[[0-9]+/[0-9]+\]|ninja: Entering| +inlined from |.*i686-w64-mingw32-g(cc|\+\+) )' "$folder/build.log" >&2
            die "the $preset build failed"
        fi
    ) 9>"$folder/build.lock" </dev/null
}
