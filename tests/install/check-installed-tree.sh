#!/usr/bin/env bash
# Checks an installed Korvex: ROOT is where its files are now, PREFIX where they were installed for (the
# same folder for cmake --install, /usr for the unpacked package). Every expected file is there and no
# other, the programs start with the system's libraries, and the files that name others name them right.
set -euo pipefail
root=$1
prefix=$2
expected=$(dirname "$0")/expected-files.txt
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! diff -u "$expected" <(find "$root" -type f -printf '%P\n' | LC_ALL=C sort); then
    fail "installed files differ from $expected (- expected, + installed)"
fi

# The installed programs, with nothing from the build folder on the library path.
version=$(env -u LD_LIBRARY_PATH "$root/bin/korvex" --version) || fail "korvex --version exited $?"
[[ $version == "Korvex 1.07" ]] || fail "korvex --version printed '$version'"
help=$(env -u LD_LIBRARY_PATH "$root/bin/korvex-archive" --help) || fail "korvex-archive --help exited $?"
[[ $help == Usage:\ korvex-archive* ]] || fail "korvex-archive --help printed '$help'"

unit=$root/lib/systemd/user/korvex@.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit" 2>/dev/null || true)
[[ $exec_start == "$prefix/bin/korvex %E/korvex/definitions/%i" ]] || fail "$unit starts '$exec_start'"

desktop=$root/share/applications/korvex.desktop
desktop-file-validate "$desktop" || fail "$desktop is not valid"
grep -qx 'Exec=korvex' "$desktop" || fail "$desktop does not start korvex"
grep -qx 'Icon=korvex' "$desktop" || fail "$desktop does not name the korvex icon"
for size in 48 128; do
    grep -q "PNG image data, $size x $size" <<<"$(file "$root/share/icons/hicolor/${size}x$size/apps/korvex.png")" ||
        fail "the ${size} px icon is not a $size x $size PNG"
done
appstreamcli validate --no-net "$root/share/metainfo/org.korvex.Korvex.metainfo.xml" >/dev/null ||
    fail "the installed metainfo is not valid"
for page in korvex korvex-archive; do
    grep -q "^NAME" <<<"$(MANWIDTH=80 man -E UTF-8 -l "$root/share/man/man1/$page.1")" || fail "man -l $page.1 shows no page"
done

if ((failures > 0)); then
    exit 1
fi
echo "installed tree under $root is complete"
