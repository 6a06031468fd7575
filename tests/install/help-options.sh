# The options a program's --help names (words that start with - or --), one a line; sourced by the tests.
help_options() {
    "$@" --help | tr -s ' \t,|[]()=' '\n' | grep -E '^--?[A-Za-z][A-Za-z-]*$' | LC_ALL=C sort -u
}

# The commands of korvex-archive: the first word of each line of the "Commands:" part of its --help.
archive_commands() {
    "$@" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p'
}
