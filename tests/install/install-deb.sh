#!/usr/bin/env bash
# The Debian package: it depends on the runtime packages of unixODBC, Qt 6 and SQLite, holds only /usr,
# and, unpacked into a scratch root, gives the same tree and a working program.
set -euo pipefail
build=$1
cpack=${2:-cpack}
scratch=$(mktemp -d /tmp/korvex-deb.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >/dev/null
packages=("$scratch"/package/korvex_*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || { echo "FAIL: no single korvex .deb built" >&2; exit 1; }
package=${packages[0]}

depends=$(dpkg-deb --field "$package" Depends)
for runtime in libodbc2 libodbcinst2 libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0; do
    if ! grep -qE "(^|, )$runtime( |,|$)" <<<"$depends"; then
        echo "FAIL: the package does not depend on $runtime: $depends" >&2
        exit 1
    fi
done

dpkg -x "$package" "$scratch/root"
top=$(find "$scratch/root" -mindepth 1 -maxdepth 1 -printf '%P\n')
[[ $top == usr ]] || { echo "FAIL: the package installs outside /usr: $top" >&2; exit 1; }
"$(dirname "$0")/check-installed-tree.sh" "$scratch/root/usr" /usr
