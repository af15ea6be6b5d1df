# Sourced by setup.sh: the sources of the Info-ZIP Zip and UnZip libraries that tavzip is built from.
#
# They come from Debian's source packages, with Debian's own patches and then the project's, into the cache folder;
# the repository keeps only this recipe and the patches. The Debian revision is not pinned, since the archive keeps
# only the newest, but the upstream tarballs are checked.

infozip_packages=(zip unzip)
declare -A infozip_sha256=(
    [zip]=f0e8bb1f9b7eb0b01285495a2699df3a4b766784c1765a8f1aeedf63c0806369
    [unzip]=036d96991646d0449ed0aa952e4fbe21b476ce994abc276e49d30e686708bd37
)

# apt-get with the system's own sources turned into source lists, and state of its own.
source_apt() {
    local folder=$1
    shift
    mkdir -p "$folder"/{parts,state/lists/partial,archives/partial}
    : >"$folder/empty.list"
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && sed 's/^Types: deb$/Types: deb-src/' "$file" >"$folder/parts/$(basename "$file")"
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$folder/parts/system.list"
    fi
    (cd "$folder" && apt-get -qq -o Dir::Etc::SourceList="$folder/empty.list" -o Dir::Etc::SourceParts="$folder/parts" \
        -o Dir::State="$folder/state" -o Dir::State::status=/var/lib/dpkg/status -o Dir::Cache="$folder" \
        -o APT::Sandbox::User="$(id -un)" "$@") >&2
}

# unpack_infozip PACKAGE DOWNLOADS TARGET: the upstream tree with Debian's patches and ours applied.
unpack_infozip() {
    local package=$1 downloads=$2 target=$3 tarball patch rest
    tarball=$(echo "$downloads/${package}_"*.orig.tar.gz)
    echo "${infozip_sha256[$package]}  $tarball" | sha256sum -c --quiet >&2 || die "$package: the upstream tarball is not the one expected"
    mkdir -p "$target"
    tar -xzf "$tarball" -C "$target" --strip-components=1
    tar -xJf "$downloads/${package}_"*.debian.tar.xz -C "$target"
    while read -r patch rest; do
        case "$patch" in '' | '#'*) continue ;; esac
        patch -d "$target" -p1 -s <"$target/debian/patches/$patch" >&2 || die "$package: Debian's patch $patch does not apply"
    done <"$target/debian/patches/series"
    for patch in "$root/third_party/infozip/patches/$package"-*.patch; do
        [ -f "$patch" ] || continue
        patch -d "$target" -p1 -s <"$patch" >&2 || die "$package: $(basename "$patch") does not apply"
    done
}

# The patches are part of what the tree is made from, so a change to one makes it anew.
infozip_stamp() {
    cat "$root/tools/infozip.sh" "$root"/third_party/infozip/patches/*.patch | sha256sum | cut -c1-16
}

install_infozip() {
    local folder=$cache/infozip stamp package
    stamp=$(infozip_stamp)
    [ "$(cat "$folder/stamp" 2>/dev/null)" = "$stamp" ] && return 0
    say "fetching and patching the sources of Info-ZIP Zip and UnZip"
    rm -rf "$folder"
    mkdir -p "$folder/apt"
    source_apt "$folder/apt" update
    source_apt "$folder/apt" source --tar-only "${infozip_packages[@]}" || die "the Info-ZIP sources could not be fetched"
    source_apt "$folder/apt" source --diff-only "${infozip_packages[@]}" || die "the Info-ZIP sources could not be fetched"
    for package in "${infozip_packages[@]}"; do unpack_infozip "$package" "$folder/apt" "$folder/$package"; done
    rm -rf "$folder/apt"
    echo "$stamp" >"$folder/stamp"
}
