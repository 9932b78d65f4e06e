#!/usr/bin/env bash
# Installs and removes the preset bank, for `make install` and `make uninstall`:
#
#   bash tools/install-presets.sh install BANK DEST   # BANK: build/presets; DEST: .../presets/Orvalle
#   bash tools/install-presets.sh uninstall DEST
#
# DEST holds one folder per class, shared with the user's own presets of that class: hosts
# save there too. So what install writes is listed in DEST/.tavrel-presets (a checksum and
# the path below DEST per line), and only files on that list that are still as installed are
# ever replaced or removed. install first takes away the files of an earlier install, then
# copies BANK/files.txt's files; a file of the same name that is not ours (or ours, changed
# since) is kept and ours is not installed over it. uninstall removes the listed files that
# are unchanged, then each class folder and DEST if that left them empty, and the list.
set -euo pipefail

list_name=.tavrel-presets
tab=$(printf '\t')

say() { echo "presets: $*"; }

# sum FILE: its checksum and size, as the list keeps them.
sum() { cksum <"$1" | awk '{ print $1 "-" $2 }'; }

# remove_listed DEST: the files on DEST's list that are as installed, then the folders they
# leave empty, then the list.
remove_listed() {
    local dest=$1 list=$1/$list_name checksum path
    [ -f "$list" ] || return 0
    while IFS=$tab read -r checksum path; do
        [ -n "$path" ] || continue
        if [ -f "$dest/$path" ]; then
            if [ "$(sum "$dest/$path")" = "$checksum" ]; then
                rm -f "$dest/$path"
            else
                say "kept $dest/$path: it changed since it was installed"
            fi
        fi
        rmdir "$(dirname "$dest/$path")" 2>/dev/null || true
    done <"$list"
    rm -f "$list"
    rmdir "$dest" 2>/dev/null || true
}

case "${1:-}" in
install)
    [ $# -eq 3 ] || { echo "usage: $0 install BANK DEST" >&2; exit 2; }
    bank=$2 dest=$3
    [ -f "$bank/files.txt" ] || { echo "presets: no bank at $bank (build it first)" >&2; exit 1; }
    remove_listed "$dest"
    mkdir -p "$dest"
    # Written as the files go in, so an install cut short can still be undone.
    list=$dest/$list_name
    : >"$list"
    chmod 644 "$list"
    n=0
    while IFS= read -r path; do
        [ -n "$path" ] || continue
        if [ -e "$dest/$path" ]; then
            say "kept $dest/$path, a preset of your own: the bank's is not installed over it"
            continue
        fi
        install -d -m 755 "$(dirname "$dest/$path")"
        install -m 644 "$bank/$path" "$dest/$path"
        printf '%s\t%s\n' "$(sum "$dest/$path")" "$path" >>"$list"
        n=$((n + 1))
    done <"$bank/files.txt"
    say "installed $n presets into $dest"
    ;;
uninstall)
    [ $# -eq 2 ] || { echo "usage: $0 uninstall DEST" >&2; exit 2; }
    dest=$2
    if [ ! -f "$dest/$list_name" ]; then
        say "none installed in $dest"
        exit 0
    fi
    remove_listed "$dest"
    say "removed the bank from $dest"
    ;;
*)
    echo "usage: $0 install BANK DEST | uninstall DEST" >&2
    exit 2
    ;;
esac
