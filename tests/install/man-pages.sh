#!/usr/bin/env bash
# The man pages: man -l shows them without a warning, with the sections a user looks for, and they
# document every option and command the programs' --help names.
set -euo pipefail
pages=$1
korvex=$2
korvex_archive=$3
source "$(dirname "$0")/help-options.sh"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Each page as man shows it, wide enough that no option is broken across lines.
declare -A shown
for page in korvex korvex-archive; do
    shown[$page]=$(MANWIDTH=200 man -E UTF-8 -l "$pages/$page.1")
done
show() {
    printf '%s\n' "${shown[$1]}"
}

for page in korvex korvex-archive; do
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$pages/$page.1" 2>&1 >/dev/null) || fail "man -l $page.1 failed"
    [[ -z $warnings ]] || fail "man -l $page.1 warns: $warnings"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
        # Not through a pipe: grep -q leaving early would fail the writer under pipefail.
        grep -qx "$section" <<<"$(show "$page")" || fail "$page.1 has no section $section"
    done
done

# A word stands in the page on its own, not as part of a longer option or word.
documents() {
    grep -qE -- "(^|[^A-Za-z-])$2([^A-Za-z-]|$)" <<<"$(show "$1")"
}
korvex_options=$(help_options "$korvex")
archive_words="$(help_options "$korvex_archive") $(archive_commands "$korvex_archive")"
[[ $korvex_options == *--dry-run* && $archive_words == *dump* ]] || fail "the programs' --help names no options"
for option in $korvex_options; do
    documents korvex "$option" || fail "korvex.1 does not document $option"
done
for word in $archive_words; do
    documents korvex-archive "$word" || fail "korvex-archive.1 does not document $word"
done

# Every exit status, the scheduled runs and the settings file.
korvex_page=$(show korvex)
for text in "128+" "129 (SIGHUP)" "130 (SIGINT)" "143 (SIGTERM)" "korvex@kunden.def.timer" "KORVEX.INI" \
    "KORVEX_DAVID_ROOT" "crontab"; do
    grep -qF -- "$text" <<<"$korvex_page" || fail "korvex.1 does not mention $text"
done
# The escapes as the dry run prints them, one backslash each.
grep -qF -- 'shows as \t, \r, \n' <<<"$korvex_page" || fail "korvex.1 does not show the escapes as printed"
for status in 0 1 2; do
    grep -qE "^ +$status +[A-Z]" <<<"$korvex_page" || fail "korvex.1 does not list exit status $status"
done

if ((failures > 0)); then
    exit 1
fi
echo "man pages complete"
