#!/usr/bin/env bash
# cmake --install into an empty prefix puts every file where it belongs and gives a working program.
set -euo pipefail
build=$1
cmake=${2:-cmake}
scratch=$(mktemp -d /tmp/korvex-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/opt/korvex
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
"$(dirname "$0")/check-installed-tree.sh" "$prefix" "$prefix"

# systemd reads the units as it would load them, the program and the man page they name included.
cd "$prefix/lib/systemd/user"
MANPATH=$prefix/share/man systemd-analyze verify ./korvex@kunden.def.service ./korvex@kunden.def.timer
echo "systemd accepts the units"
