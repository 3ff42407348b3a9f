#!/bin/bash
# A tool's manual page against its --help, which is the tool's own word, and against project()'s
# version: manual_page_test.sh TOOL PAGE VERSION
# Every option of --help's usage lines is in the page's SYNOPSIS; the options --help explains
# ("  --name ...") are the page's OPTIONS entries, its script commands ("  name ...", after "Script
# commands") the page's SCRIPT entries, and a tool's own commands ("  name ...") the page's COMMANDS
# and OPERATOR COMMANDS, no more and no fewer; each option's default (what
# follows "default: " up to a comma, a semicolon or a bracket) is the same in both, or in neither;
# the exit statuses --help names are the page's EXIT STATUS, each with the same words, in the same
# order, for what ended the tool with it; and the page's title line is VERSION's.
set -u
tool=$1 page=$2 version=$3
. "$(dirname "$0")/../require_tools.sh"
command -v groff >/dev/null || skip "groff is not installed (man-db brings it)"
fail() {
  echo "FAIL: $*"
  failed=1
}
failed=0
help=$("$tool" --help) || { echo "FAIL: $tool --help failed"; exit 1; }
# The page's source with groff's escaped hyphens as plain ones.
text=$(sed 's/\\-/-/g' "$page")
# The page as a reader sees it, each paragraph on one line: its words, not its markup.
shown=$(groff -man -Tascii -Ww -rLL=5000n -P-cbou "$page" | sed 's/\x1b\[[0-9;]*m//g')

# section NAME: the page's lines from .SH NAME to the next .SH.
section() { awk -v s="$1" '/^\.SH / { on = ($0 == ".SH " s) ; next } on' <<<"$text"; }
# entries NAME...: the names the .TP entries' tag lines give in these sections: the first word, and
# the first after each comma ("list, remove").
entries() {
  for s in "$@"; do section "$s"; done | awk '/^\.TP/ { tag = 1; next }
    tag { tag = 0; sub(/^\.[A-Z]+ /, ""); gsub(/\\f[BIRP]|"/, "")
          n = split($0, part, /, */); for (i = 1; i <= n; i++) { split(part[i], w, " "); print w[1] } }' | sort -u
}
# shown_section NAME: a section of the shown page, without its heading.
shown_section() { awk -v s="$1" '/^[A-Z]/ { on = ($0 == s); next } on' <<<"$shown"; }
# same WHAT FROM_HELP FROM_PAGE: both lists hold the same words.
same() {
  local diff
  diff=$(diff <(echo "$2") <(echo "$3")) && return
  fail "$1 differ between --help (<) and the page (>): $(tr '\n' ' ' <<<"$diff")"
}
# defaults TEXT: for each option --help offers, its default in TEXT's "--option ..." lines, or
# "none", one a line.
defaults() {
  for option in $help_options; do
    value=$(awk -v o="$option" '$1 == o' <<<"$1" | grep -o 'default: [^,;)]*' | head -1 | sed 's/^default: //; s/ *$//')
    echo "$option: ${value:-none}"
  done
}
# status_words: from an exit status text, each status with the words after it up to the next one,
# as "N: words", lower case, without punctuation.
status_words() {
  tr 'A-Z' 'a-z' | tr '.,;:()' '      ' | tr -s ' \n' '  ' |
    awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+$/) { if (n) print line; n = 1; line = $i ":" } else if (n) line = line " " $i }
         END { if (n) print line }'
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
# A tool of commands keeps --help among them.
page_options=$({
  entries OPTIONS
  entries COMMANDS | grep -- '^--'
} | sort -u)
same "the options" "$help_options" "$page_options"

# Each option's text on one line: --help's entry with its continued lines, the page's entry.
help_option_text=$(awk '/^Script commands/ { exit }
  /^  --[a-z]/ { if (t) print t; t = $0; next }
  /^   +[^ ]/ && t { t = t " " $0; next }
  { if (t) print t; t = "" } END { if (t) print t }' <<<"$help")
page_option_text=$(shown_section OPTIONS | awk '/^       -/ { if (t) print t; t = $0; next }
  /^ +[^ ]/ && t { t = t " " $0; next } END { if (t) print t }')
help_defaults=$(defaults "$help_option_text")
same "the options' defaults" "$help_defaults" "$(defaults "$page_option_text")"

# The script commands after "Script commands", the page's SCRIPT; else the tool's own commands
# ("  name ..."), the page's COMMANDS and OPERATOR COMMANDS.
if grep -q '^Script commands' <<<"$help"; then
  help_commands=$(awk '/^Script commands/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }' <<<"$help" | sort -u)
  page_commands=$(entries SCRIPT)
else
  help_commands=$(awk '/^  [a-z][a-z-]*( |$)/ { print $1 }' <<<"$help" | sort -u)
  page_commands=$(entries COMMANDS "OPERATOR COMMANDS" | grep -v -- '^--')
fi
same "the commands" "$help_commands" "$page_commands"

help_status_text=$(awk '/^Exit status/ { on = 1; sub(/^Exit status:?/, "") } on && /^$/ { exit } on' <<<"$help")
help_statuses=$(grep -o '\b[0-9]\+\b' <<<"$help_status_text" | sort -u)
page_statuses=$(section "EXIT STATUS" | grep -o '\b[0-9]\+\b' | sort -u)
same "the exit statuses" "$help_statuses" "$page_statuses"
same "the exit statuses' words" "$(status_words <<<"$help_status_text")" "$(shown_section "EXIT STATUS" | status_words)"

grep -q "^\.TH .* \"Ravonik $version\"" "$page" || fail "the page's title line is not Ravonik $version's: $(grep '^\.TH' "$page")"

# What this test reads must be there: the options always, the script commands and the statuses
# where the page has a section for them.
[ -n "$help_options" ] || fail "found no options in --help: $help"
[ -z "$(section SCRIPT)$(section COMMANDS)" ] || [ -n "$help_commands" ] || fail "found no commands in --help: $help"
[ -z "$(section "EXIT STATUS")" ] || [ -n "$help_statuses" ] || fail "found no exit statuses in --help: $help"
[ $failed -eq 0 ] && echo "$(wc -w <<<"$help_options") options, $(grep -vc ': none$' <<<"$help_defaults") defaults, $(wc -w <<<"$help_commands") commands and $(wc -w <<<"$help_statuses") statuses, as --help has them"
exit $failed
