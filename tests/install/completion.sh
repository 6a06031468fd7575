#!/usr/bin/env bash
# bash completion of both programs, as bash calls it: each case is a command line up to the cursor and
# the words the completion must offer (and, after "!", words it must not).
set -euo pipefail
completions=$1
korvex=$2
korvex_archive=$3
source "$(dirname "$0")/help-options.sh"
source "$completions/korvex"
source "$completions/korvex-archive"

scratch=$(mktemp -d /tmp/korvex-completion.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch kunden.def lieferanten.def notes.txt
mkdir folder
export KORVEX_DAVID_ROOT=$scratch/david
export KORVEX_COMPLETION_PW=x # a variable for --password-env to offer
"$korvex_archive" init >/dev/null
"$korvex_archive" create ARCHIVE/USER/10030000/a >/dev/null

# What the completion offers for LINE, the cursor at its end, one word a line.
complete_line() {
    local line=$1
    read -ra COMP_WORDS <<<"$line"
    if [[ $line == *" " ]]; then
        COMP_WORDS+=("")
    fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    local function
    function=$(complete -p "$(basename "${COMP_WORDS[0]}")" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    COMPREPLY=()
    "$function"
    printf '%s\n' "${COMPREPLY[@]}"
}

failures=0
check() {
    local line=$1
    shift
    local offered want
    offered=$(complete_line "$line")
    local negate=false
    for want in "$@"; do
        if [[ $want == "!" ]]; then
            negate=true
        elif [[ $negate == false ]] && ! grep -qxF -- "$want" <<<"$offered"; then
            echo "FAIL: '$line' does not offer '$want'; it offers: $(tr '\n' ' ' <<<"$offered")" >&2
            failures=$((failures + 1))
        elif [[ $negate == true ]] && grep -qxF -- "$want" <<<"$offered"; then
            echo "FAIL: '$line' offers '$want'" >&2
            failures=$((failures + 1))
        fi
    done
}

korvex_options=$(help_options "$korvex")
archive_commands=$(archive_commands "$korvex_archive")
[[ $korvex_options == *--dry-run* && $archive_commands == *dump* ]] || {
    echo "FAIL: the programs' --help names no options" >&2
    exit 1
}

# shellcheck disable=SC2086 # one word per option
check "$korvex -" $korvex_options
check "$korvex --dr" --dry-run ! --details --verbose
check "$korvex " kunden.def lieferanten.def folder ! notes.txt
check "$korvex --verbose ku" kunden.def
check "$korvex --report " notes.txt kunden.def
check "$korvex --report r.json " kunden.def ! notes.txt
check "$korvex kunden.def " /d ! --verbose kunden.def
check "$korvex --password-file " notes.txt kunden.def
check "$korvex --password-file pw " kunden.def ! notes.txt
check "$korvex --password-env KORVEX_COMPLETION_P" KORVEX_COMPLETION_PW ! kunden.def
check "$korvex --password-env KORVEX_COMPLETION_PW " kunden.def ! KORVEX_COMPLETION_PW
# shellcheck disable=SC2086
check "$korvex_archive " $archive_commands --help --version
check "$korvex_archive du" dump ! init
# Two usage lines of one command are one word to complete.
if [[ $(complete_line "$korvex_archive du" | grep -cxF dump) -ne 1 ]]; then
    echo "FAIL: '$korvex_archive du' offers dump more than once" >&2
    failures=$((failures + 1))
fi
check "$korvex_archive dump " ARCHIVE/USER/10030000/a --tic
check "$korvex_archive dump --t" --tic
check "$korvex_archive init " folder ! notes.txt
check "$korvex_archive create --h" --help

if ((failures > 0)); then
    exit 1
fi
echo "completion offers what it should"
