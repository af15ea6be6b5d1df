# Sourced by setup.sh: Wine, its prefixes and their displays.
#
# A "desktop" is a prefix with a running server and an X display. Focus, clipboard and registry are shared within
# one, so every test that runs at the same time as another gets its own.

export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe,winedbg.exe="

# Some kernels run no 32-bit Linux programs; there Wine goes through QEMU. TAV_EMULATE=1 forces that road.
choose_wine() {
    if [ -n "${TAV_EMULATE:-}" ] || ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        wine_folder=$cache/emulated/lib/wine
        export WINESERVER=$wine_folder/wineserver
    else
        wine_folder=/usr/lib/wine
        export WINESERVER=$wine_folder/wineserver64
    fi
    export WINELOADER=$wine_folder/wine
}

# Wine starts each child through the loader beside its own libraries, so the emulator needs a private tree.
install_emulated_wine() {
    local tree=$cache/emulated libraries=lib/i386-linux-gnu/wine
    say "this kernel runs no 32-bit programs: fetching QEMU from bookworm-backports"
    rm -rf "$tree"
    mkdir -p "$tree"/{apt,lib/wine,share,$libraries}
    echo "deb [arch=$(dpkg --print-architecture) signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
        "$(debian_mirror) bookworm-backports main" >"$tree/apt/sources.list"
    private_apt "$tree/apt" update
    private_apt "$tree/apt" download qemu-user
    dpkg -x "$tree"/apt/qemu-user_*.deb "$tree/apt/unpacked"
    cp "$tree/apt/unpacked/usr/bin/qemu-i386" "$tree/"
    rm -rf "$tree/apt"

    cp -r "/usr/$libraries/i386-unix" "$tree/$libraries/"
    ln -s "/usr/$libraries/i386-windows" "$tree/$libraries/"
    ln -s /usr/share/wine "$tree/share/"
    cp /usr/lib/wine/wine "$tree/lib/wine/wine.elf"
    cp /usr/lib/wine/wineserver64 "$tree/lib/wine/wineserver"
    gcc -m32 -shared -fPIC -nostdlib -fno-stack-protector -I/usr/include/i386-linux-gnu \
        -o "$tree/trap_numbers.so" "$root/tools/trap_numbers.c"
    printf '#!/bin/bash\nexec %q -E LD_PRELOAD=%q -0 %q %q "$@"\n' "$tree/qemu-i386" "$tree/trap_numbers.so" \
        "$WINELOADER" "$WINELOADER.elf" >"$WINELOADER.new"
    chmod +x "$WINELOADER.new"
    mv "$WINELOADER.new" "$WINELOADER"
}

install_wine() {
    choose_wine
    [ -x "$WINELOADER" ] || install_emulated_wine
    [ ! -d "$cache/prefix" ] || return 0
    say "making the Wine prefix"
    rm -rf "$cache/prefix.new"
    (
        export WINEPREFIX=$cache/prefix.new WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree,mshtml=" DISPLAY=
        "$WINELOADER" wineboot -i && "$WINESERVER" -w
    ) >/dev/null 2>&1 </dev/null 9>&- || die "Wine does not start"
    mv "$cache/prefix.new" "$cache/prefix"
}

# Programs are linked, not copied, so a further prefix costs next to nothing. With "own-frames", Wine draws the
# windows' frames itself: on a display without a window manager it would otherwise wait two seconds for one each time
# it hides a window that has a caption.
clone_prefix() {
    rm -rf "$1.new"
    cp -al "$cache/prefix" "$1.new"
    (cd "$cache/prefix" && find . -type f \( -name '*.reg' -o -name '*.ini' -o -name .update-timestamp \) \
        -exec cp --parents --remove-destination -t "$1.new" {} +)
    [ "${2:-}" != own-frames ] || printf '\n[Software\\\\Wine\\\\X11 Driver]\n"Managed"="N"\n' >>"$1.new/user.reg"
    mv "$1.new" "$1"
}

# Runs detached: keeps the server, and the private display if there is one, until ten idle minutes have passed.
keep_desktop() {
    local desktop=$1 display_server=
    flock 7
    if [ -z "${DISPLAY:-}" ]; then
        exec 6< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 7>&-)
        display_server=$!
        read -r -u 6 DISPLAY
        export DISPLAY=:$DISPLAY
    fi
    "$WINESERVER" -p600 7>&-
    "$WINELOADER" wineboot 7>&-
    echo "$DISPLAY" >"$desktop/display"
    "$WINESERVER" -w 7>&-
    rm -f "$desktop/display"
    [ -z "$display_server" ] || kill "$display_server"
} 7>"$1/running"

desktop_runs() { [ -f "$1/running" ] && ! flock -n "$1/running" true; }

close_desktop() {
    desktop_runs "$1" || return 0
    choose_wine
    WINEPREFIX=$1/prefix "$WINESERVER" -k || true
    flock "$1/running" true
}

# open_desktop FOLDER [own-frames]: sets WINEPREFIX and DISPLAY, starting the desktop when it does not run.
open_desktop() {
    local desktop=$1 waited=0
    choose_wine
    export WINEPREFIX=$desktop/prefix
    mkdir -p "$desktop"
    {
        flock 9
        [ -d "$WINEPREFIX" ] || clone_prefix "$WINEPREFIX" "${2:-}"
        if ! desktop_runs "$desktop"; then
            rm -f "$desktop/display"
            # Wine's services must inherit none of the caller's streams, or a pipe would never end.
            (
                set +e -m
                cd /
                keep_desktop "$desktop" >/dev/null 2>&1 </dev/null 8>&- 9>&- &
            )
        fi
        until [ -s "$desktop/display" ]; do
            ((waited++ < 2400)) || die "Wine did not come up"
            sleep 0.05
        done
    } 9>"$desktop/lock"
    DISPLAY=$(<"$desktop/display")
    export DISPLAY
}

# open_test_desktop: opens a desktop of the tests that no other test is using, and keeps it as long as this shell
# holds its descriptor 8. Only tests use these displays, and no window manager runs on them.
open_test_desktop() {
    local n
    mkdir -p "$cache/test-desktops"
    for ((n = 0; ; n++)); do
        exec 8>"$cache/test-desktops/$n.taken"
        flock -n 8 && break
    done
    unset DISPLAY
    LC_ALL=C.UTF-8 open_desktop "$cache/test-desktops/$n" own-frames
}

# Copies its input to its output line by line until a line that ends with the mark $1, leaving out the lines that
# match the pattern $2. It reads only what has arrived, so it stops at the mark even while the pipe stays open. A
# last line without a newline, which then stands before the mark, is passed on without one.
relay_until() {
    LC_ALL=C mawk -W interactive -v mark="$1" -v drop="$2" '
        function kept(line) { return drop == "" || line !~ drop }
        { before = length($0) - length(mark) }
        before >= 0 && substr($0, before + 1) == mark {
            last = substr($0, 1, before)
            if (last != "" && kept(last)) printf "%s", last
            exit
        }
        kept($0) { print }'
}

# Runs a Windows program with Wine's own notes taken out of standard error, and returns as soon as it has ended.
# The programs that it starts inherit the Unix ends of its streams and may keep them open long after, so both go
# through relays that the shell stops with a mark once the program has ended: all that the program wrote lies before
# the mark, and whatever comes later finds no reader.
run_windows() {
    local mark="tav-run-ended-$$-$RANDOM$RANDOM" out err out_relay err_relay code=0
    exec {out}> >(relay_until "$mark" '' 8>&-)
    out_relay=$!
    exec {err}> >(relay_until "$mark" '^wine: ' >&2 8>&- {out}>&-)
    err_relay=$!
    "$WINELOADER" "$@" >&$out 2>&$err {out}>&- {err}>&- 8>&- || code=$?
    printf '%s\n' "$mark" >&$out
    printf '%s\n' "$mark" >&$err
    exec {out}>&- {err}>&-
    wait "$out_relay" "$err_relay" || true
    return $code
}
