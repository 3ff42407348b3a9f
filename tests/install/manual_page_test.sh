#!/bin/bash
# A tool's manual page against its --help, which is the tool's own word: manual_page_test.sh TOOL PAGE
# Every option of --help's usage lines is in the page's SYNOPSIS; the options --help explains
# ("  --name ...") are the page's OPTIONS entries, and its script commands ("  name ...", after
# "Script commands") the page's SCRIPT entries, no more and no fewer; and every exit status --help
# names is in the page's EXIT STATUS.
set -u
tool=$1 page=$2
fail() {
  echo "FAIL: $*"
  failed=1
}
failed=0
help=$("$tool" --help) || { echo "FAIL: $tool --help failed"; exit 1; }
# The page's source with groff's escaped hyphens as plain ones.
text=$(sed 's/\\-/-/g' "$page")

# section NAME: the page's lines from .SH NAME to the next .SH.
section() { awk -v s="$1" '/^\.SH / { on = ($0 == ".SH " s) ; next } on' <<<"$text"; }
# entries NAME: the first word of each .TP entry's tag line in a section.
entries() { section "$1" | awk '/^\.TP/ { tag = 1; next } tag { tag = 0; sub(/^\.[A-Z]+ /, ""); print $1 }' | tr -d '"' | sort -u; }
# same WHAT FROM_HELP FROM_PAGE: both lists hold the same words.
same() {
  local diff
  diff=$(diff <(echo "$2") <(echo "$3")) && return
  fail "$1 differ between --help (<) and the page (>): $(tr '\n' ' ' <<<"$diff")"
}

usage=$(awk '/^usage:/ { on = 1 } on && /^$/ { exit } on' <<<"$help")
synopsis=$(section SYNOPSIS)
for option in $(grep -o -- '--[a-z-]*' <<<"$usage" | sort -u); do
  grep -q -- "$option\b" <<<"$synopsis" || fail "the SYNOPSIS lacks $option, which --help's usage has"
done

# The options explained, and --help itself where the usage lines offer it.
help_options=$({
  awk '/^Script commands/ { exit } /^  --[a-z]/ { print $1 }' <<<"$help"
  grep -o -- '--help\b' <<<"$usage"
} | sort -u)
page_options=$(entries OPTIONS)
same "the options" "$help_options" "$page_options"

help_commands=$(awk '/^Script commands/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }' <<<"$help" | sort -u)
page_commands=$(entries SCRIPT)
same "the script commands" "$help_commands" "$page_commands"

help_statuses=$(awk '/^Exit status/ { on = 1 } on' <<<"$help" | grep -o '\b[0-9]\+\b' | sort -u)
page_statuses=$(section "EXIT STATUS" | grep -o '\b[0-9]\+\b' | sort -u)
same "the exit statuses" "$help_statuses" "$page_statuses"

[ -n "$help_options" ] && [ -n "$help_commands" ] && [ -n "$help_statuses" ] ||
  fail "found no options, commands or statuses in --help: $help"
[ $failed -eq 0 ] && echo "$(wc -w <<<"$help_options") options, $(wc -w <<<"$help_commands") commands and $(wc -w <<<"$help_statuses") statuses, as --help has them"
exit $failed
