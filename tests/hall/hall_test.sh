#!/usr/bin/env bash
# The hall of fame end to end on a real store (sqlite: a file in the state folder; postgresql: a
# server this test starts as the postgres user in a temporary folder, on its Unix socket):
#   hall_test.sh STORE HALL REPLAY MAKE_DEMO DATA_DIR
# 1. the bad-input table: each refusal with its status and nothing stored; names with SQL and HTML
#    stored as plain text and shown escaped; a recording sent twice is one entry; a page on an
#    allowed origin may read and submit (CORS), no other may;
# 2. the verifier's limits: a replay that runs out of time, a verifier that crashes, the hall's
#    frame cap on both sides of a recording's frames, thousands of games in one recording, the
#    per-address limit: nothing stored where it refuses; the operator's list and remove;
# 3. attacks: slow headers and slow bodies from many connections, the per-address connection
#    limit, the queue full, the verification budget, foreign origins, a known recording not
#    replayed, the headers every answer carries, a full disk (SQLite) and a stopped database
#    (PostgreSQL) answered 503;
# 4. a load test: HALL_CLIENTS clients (20) each send HALL_EACH (50) real games from the demo
#    generator, every one a different seed; every acknowledged entry is in the table with the score
#    a headless replay's trace ends with;
# 5. the same load on a new store, the hall killed with SIGKILL in the middle and started again:
#    nothing acknowledged is missing, and every row is whole (its recording byte for byte, its score).
set -euo pipefail
store=$1 hall=$2 replay=$3 make_demo=$4 data=$5
clients=${HALL_CLIENTS:-20}
each=${HALL_EACH:-50}
# Verifiers and generators at once: the suite's other tests share the machine.
workers=4
. "$(dirname "$0")/../require_tools.sh"

command -v curl >/dev/null || skip "curl is not installed"
command -v python3 >/dev/null || skip "python3 is not installed"
[ -f "$data/RAVONIK.PIC" ] || skip "the game's data files are not in $data"
. "$(dirname "$0")/postgres_support.sh"
if [ "$store" = postgresql ]; then
  missing=$(postgres_missing)
  [ -z "$missing" ] || skip "$(echo "$missing" | head -1)"
fi

# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
make_work /tmp/ravonik-hall-test.XXXXXX
hall_pid=
full_disk=
client_pids=()
at_exit() {
  local p
  for p in "${client_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$hall_pid" ] && kill -9 "$hall_pid" 2>/dev/null || true
  if [ -n "$full_disk" ]; then
    wait "$hall_pid" 2>/dev/null || true
    umount "$full_disk/verifying" 2>/dev/null || true
    umount "$full_disk" 2>/dev/null || true
  fi
  pg_stop immediate || true
}
fail() {
  echo "FAIL: $*"
  if [ -f "$work/hall.err" ]; then
    # The hall's own messages and any request it did not answer, then its last lines.
    grep -E '^ravonik-hall:| - [0-9.]+$' "$work/hall.err" | tail -10 | sed 's/^/hall: /'
    sed 's/^/hall: /' "$work/hall.err" | tail -20
  fi
  exit 1
}

[ "$store" = postgresql ] && init_postgres

# A new, empty store for a phase: a state folder, and for PostgreSQL a database of its own.
new_store() {  # new_store NAME -> sets state and database
  state=$work/state-$1
  mkdir -p "$state"
  database=()
  if [ "$store" = postgresql ]; then
    createdb_here "$1"
    database=(--database "postgresql://postgres@/$1?host=$work/pg")
  fi
}

# On PostgreSQL the hall's own workers verify through the database's jobs. A submission waits for
# its job as long as a verification may take, so that each answer here is the job's own; the 202
# past a hall's wait is the cluster's test.
waits=()
[ "$store" = postgresql ] && waits=(--wait-seconds 120)
# Starts the hall on the current store with any further options; sets $base to its address.
start_hall() {
  : >"$work/address"
  "$hall" --data "$data" --state "$state" --port 0 --verifiers "$workers" "${database[@]}" "${waits[@]}" "$@" \
    >"$work/address" 2>"$work/hall.err" &
  hall_pid=$!
  for _ in $(seq 100); do
    base=$(head -1 "$work/address")
    [ -n "$base" ] && return 0
    kill -0 "$hall_pid" 2>/dev/null || fail "the hall did not start"
    sleep 0.1
  done
  fail "the hall printed no address"
}
stop_hall() {
  kill "$hall_pid"
  wait "$hall_pid" || fail "the hall did not stop cleanly on SIGTERM"
  hall_pid=
}

# submit NAME FILE [curl options...]: prints the status, a space and the answer's body.
submit() {
  local name=$1 file=$2
  shift 2
  rm -f "$work/body"
  curl -s --max-time 60 -o "$work/body" -w '%{http_code}' --form-string "name=$name" -F "recording=@$file" "$@" \
    "${base}api/recordings" >"$work/code" || true
  echo "$(cat "$work/code") $(cat "$work/body" 2>/dev/null)"
}
# The table as JSON; a hall that does not give it fails the test (the caller's comparison fails on
# the message).
rows() {
  local t
  t=$(curl -sf --max-time 20 "${base}api/scores?limit=1000") || fail "the table could not be read"
  case "$t" in '['*) echo "$t" ;; *) fail "the table is not a JSON array: $t" ;; esac
}
row_count() { rows | grep -o '"id":' | wc -l; }

# The best score of a recording as its headless replay's trace shows it: the Score only grows in
# a game and starts again at 0 with the next one, so the highest Score on any frame line.
trace_best() {
  "$replay" --data "$data" --trace "$1.trace" "$1" >/dev/null 2>&1 || true
  grep -o '"Score": -\{0,1\}[0-9]*' "$1.trace" | cut -d' ' -f2 | sort -n | tail -1
  rm -f "$1.trace"
}

# ---- recordings
mkdir -p "$work/rec"
echo "making $((clients * each)) recordings"
seq 1 $((clients * each)) | xargs -P "$workers" -I{} "$make_demo" "$data" "$work/rec/{}.txt" --seed {} 2>/dev/null ||
  fail "the demo generator failed"
export -f trace_best
export replay data
seq 1 $((clients * each)) | xargs -P "$workers" -I{} bash -c 'echo "{} $(trace_best "$0/rec/{}.txt")"' "$work" |
  sort -n >"$work/expected"
[ "$(wc -l <"$work/expected")" = $((clients * each)) ] || fail "not every recording has its replay's score"
[ "$(cut -d' ' -f2 "$work/expected" | sort -u | wc -l)" -gt 1 ] || fail "every seed scored the same"
# What the hall keeps of each: its canonical form, the tool's answer after its first line.
seq 1 $((clients * each)) | xargs -P "$workers" -I{} sh -c '"$1" --canonical "$2/rec/$3.txt" | tail -n +2 >"$2/rec/$3.txt.canonical"' \
  sh "$replay" "$work" {} || fail "the replay tool gave no canonical form"
good=$work/rec/1.txt
good_score=$(sed -n 1p "$work/expected" | cut -d' ' -f2)

# ---- 1. the bad-input table
new_store table
page_origin=http://page.example:8080
start_hall --submissions-per-minute 0 --allow-origin "$page_origin"
# Recordings the hall must refuse.
sed '0,/^reads /s//mouse 9999 0 -\nreads /' "$good" >"$work/damaged.txt"
mkdir -p "$work/other-data"
cp "$data"/* "$work/other-data/"
printf 'x' >>"$work/other-data/CARPIC_1.ART"
"$make_demo" "$work/other-data" "$work/other.txt" --seed 3 2>/dev/null || fail "the demo generator failed on other data"
grep -v '^data ' "$good" >"$work/no-data.txt"
{ grep '^seed \|^data ' "$good"; printf 'mouse 0 0 -\nreads 99999999999999\n'; } >"$work/never.txt"
{ grep '^seed \|^data ' "$good"; printf 'mouse 0 0 R\nreads 1\n'; } >"$work/no-game.txt"
head -c $((5 * 1024 * 1024)) /dev/zero | tr '\0' '#' >"$work/5mb.txt"
: >"$work/empty.txt"
# what | the name, as printf's %b reads it | the file | the status | a word of the reason
while IFS='|' read -r what name file status reason; do
  got=$(submit "$(printf '%b' "$name")" "$work/$file")
  [ "${got%% *}" = "$status" ] || fail "$what: status ${got%% *}, not $status ($got)"
  case "$got" in *'"error":"'*"$reason"*) ;; *) fail "$what: not refused for '$reason': $got" ;; esac
  [ "$(row_count)" = 0 ] || fail "$what: something was stored"
done <<'TABLE'
a damaged recording|Ada|damaged.txt|422|mouse X must be 0..639
a recording on other data|Ada|other.txt|422|data file CARPIC_1.ART
a script without data lines|Ada|no-data.txt|422|names no data files
a recording that never ends|Ada|never.txt|422|longer than
a recording without a game|Ada|no-game.txt|422|holds no game
a 5 MB body|Ada|5mb.txt|413|larger than 4 MB
an empty recording|Ada|empty.txt|400|recording is empty
an empty name||rec/1.txt|400|name is empty
a 17-character name|abcdefghijklmnopq|rec/1.txt|400|longer than 16
a name with a control character|Ad\001a|rec/1.txt|400|control character
a name with a line break|Ad\na|rec/1.txt|400|control character
a name with a bidi override|Ad\xe2\x80\xaea|rec/1.txt|400|bidirectional
a name that is not UTF-8|Ad\xffa|rec/1.txt|400|not valid UTF-8
a blank name|   |rec/1.txt|400|blank
a Hangul filler alone|\xe3\x85\xa4|rec/1.txt|400|blank
TABLE
got=$(curl -s -o /dev/null -w '%{http_code}' --data-binary @"$good" "${base}api/recordings")
[ "$got" = 400 ] || fail "a body that is not a form: status $got"
got=$(curl -s -o /dev/null -w '%{http_code}' -F "recording=@$good" "${base}api/recordings")
[ "$got" = 400 ] || fail "a form without a name: status $got"
[ "$(row_count)" = 0 ] || fail "a bad form stored something"

# Names are data: SQL and HTML in them are stored as typed and shown escaped; NFC folds a
# decomposed é into one character, so a 16-character name may take 17 code points.
sql="x');DROP TABLE entries;--"
sql=${sql:0:16}
got=$(submit "$sql" "$good")
[ "${got%% *}" = 201 ] || fail "a name with SQL: $got"
case "$got" in *"\"name\":\"x');DROP TABLE e\""*"\"score\":$good_score"*) ;; *) fail "a name with SQL came back as $got" ;; esac
got=$(submit '<b>&"hi"</b>' "$work/rec/2.txt")
[ "${got%% *}" = 201 ] || fail "a name with HTML: $got"
curl -s "$base" | grep -qF '<td>&lt;b&gt;&amp;&quot;hi&quot;&lt;/b&gt;</td>' || fail "the page does not escape names"
curl -s "$base" | grep -qF '<b>&' && fail "the page shows a name's HTML"
got=$(submit "$(printf 'abcdefghijklmnoe\xcc\x81')" "$work/rec/3.txt")
case "$got" in "201 "*'"name":"abcdefghijklmno'$'\xc3\xa9''"'*) ;; *) fail "a name in NFD: $got" ;; esac
# Spaces around a name are not kept: it is stored as the name it shows.
got=$(submit ' Ada ' "$work/rec/12.txt")
case "$got" in '201 '*'"name":"Ada",'*) ;; *) fail "a name with spaces around: $got" ;; esac
[ "$(row_count)" = 4 ] || fail "the table holds $(row_count) rows, not 4"
# The same recording again is the same entry.
first_id=$(submit "Ada" "$good")
case "$first_id" in '200 {"duplicate":true,"id":1,'*) ;; *) fail "a recording sent twice: $first_id" ;; esac
[ "$(row_count)" = 4 ] || fail "a recording sent twice made a new row"
curl -s "${base}api/recordings/1" | cmp -s - "$good.canonical" ||
  fail "the stored recording differs from the canonical form of the one sent"
[ "$(curl -s -o /dev/null -w '%{http_code}' "${base}api/recordings/999")" = 404 ] || fail "a missing recording"
[ "$(curl -s -o /dev/null -w '%{http_code}' "${base}api/scores?limit=x")" = 400 ] || fail "a bad limit"
[ "$(curl -s "${base}api/scores?limit=1" | grep -o '"id":' | wc -l)" = 1 ] || fail "limit=1"
# A page on the allowed origin may read every answer and send after its preflight; no other may.
# what | method | origin | path | the status | the origin the hall allows ("-": none)
while IFS='|' read -r what method origin route status allows; do
  curl -s -D "$work/headers" -o /dev/null -X "$method" -H "Origin: $origin" \
    -H 'Access-Control-Request-Method: POST' "${base}$route" || fail "$what: no answer"
  got=$(sed -n '1s/^HTTP\/[0-9.]* \([0-9]*\).*/\1/p' "$work/headers")
  [ "$got" = "$status" ] || fail "$what: status $got, not $status"
  got=$(tr -d '\r' <"$work/headers" | sed -n 's/^Access-Control-Allow-Origin: //Ip')
  [ "${got:--}" = "$allows" ] || fail "$what: allows origin '${got:--}', not '$allows'"
  # A cache between must keep each origin's answer apart.
  grep -qi '^Vary: .*Origin' "$work/headers" || fail "$what: no Vary: Origin"
  if [ "$method" = OPTIONS ] && [ "$status" = 204 ]; then
    grep -qi '^Access-Control-Allow-Methods: .*POST' "$work/headers" || fail "$what: POST is not allowed"
  fi
done <<TABLE
the preflight of a submission|OPTIONS|$page_origin|api/recordings|204|$page_origin
the table, from the page|GET|$page_origin|api/scores|200|$page_origin
a recording, from the page|GET|$page_origin|api/recordings/1|200|$page_origin
a refusal, from the page|GET|$page_origin|api/recordings/999|404|$page_origin
the preflight from another origin|OPTIONS|http://other.example|api/recordings|403|-
the table, from another origin|GET|http://other.example|api/scores|200|-
the allowed origin on another port|GET|http://page.example:8081|api/scores|200|-
TABLE
got=$(curl -s -D - -o /dev/null -H "Origin: $page_origin" --form-string 'name=Ad' -F "recording=@$work/empty.txt" \
  "${base}api/recordings" | tr -d '\r')
case "$got" in *"Access-Control-Allow-Origin: $page_origin"*) ;; *) fail "a refused submission from the page: $got" ;; esac
[ "$(row_count)" = 4 ] || fail "the origin checks stored something"
stop_hall
got=$(timeout 10 "$hall" --data "$data" --state "$state" --port 0 --allow-origin "$page_origin/" 2>&1) &&
  fail "an origin with a path was taken"
case "$got" in *"--allow-origin takes an origin"*) ;; *) fail "an origin with a path: $got" ;; esac
echo "bad-input table: passed"

# ---- 2. the verifier's limits
# A recording of thousands of games, well under the frame cap, that takes the verifier seconds.
{
  grep '^seed \|^data ' "$good"
  for _ in $(seq 4000); do printf 'mouse 320 100 L\nreads 1\nmouse 600 100 -\nframes 300\n'; done
} >"$work/slow.txt"
new_store limits
start_hall --verify-seconds 1 --submissions-per-minute 0
got=$(submit Slow "$work/slow.txt")
case "$got" in '422 {"error":"the recording takes too long to verify"}') ;; *) fail "a slow replay: $got" ;; esac
[ "$(row_count)" = 0 ] || fail "a replay that ran out of time stored something"
stop_hall
# A verifier that crashes: the replay tool's place taken by one that dies of a signal.
printf '#!/bin/sh\nkill -SEGV $$\n' >"$work/crashing-replay"
chmod +x "$work/crashing-replay"
start_hall --replay "$work/crashing-replay" --submissions-per-minute 0
got=$(submit Crash "$good")
[ "${got%% *}" = 500 ] || fail "a crashing verifier: $got"
[ "$(row_count)" = 0 ] || fail "a crashing verifier stored something"
stop_hall
# A store of its own: on PostgreSQL the spending of the submissions above is the database's, and
# outlives the halls that counted it.
new_store per-minute
start_hall --submissions-per-minute 2
submit One "$work/rec/4.txt" >/dev/null
submit Two "$work/rec/5.txt" >/dev/null
got=$(submit Three "$work/rec/6.txt")
[ "${got%% *}" = 429 ] || fail "a third submission in a minute: $got"
[ "$(row_count)" = 2 ] || fail "the refused submission was stored"
stop_hall
# The hall's frame cap is the verifier's: a recording of F frames is refused under a cap of F - 1
# and taken under a cap of F (its reads are far below eight a frame, so the frames decide).
frames=$("$replay" --verify --data "$data" "$good" | sed -n 's/.*"frames": \([0-9]*\).*/\1/p')
[ -n "$frames" ] && [ "$frames" -gt 1000 ] || fail "the good recording's frames: '$frames'"
new_store frame-cap
start_hall --submissions-per-minute 0 --max-frames $((frames - 1))
got=$(submit Capped "$good")
case "$got" in "422 "*"longer than $((frames - 1)) race frames"*) ;; *) fail "a recording over the hall's frame cap: $got" ;; esac
[ "$(row_count)" = 0 ] || fail "a recording over the frame cap was stored"
stop_hall
start_hall --submissions-per-minute 0 --max-frames "$frames"
got=$(submit Capped "$good")
case "$got" in "201 "*"\"score\":$good_score"[,}]*) ;; *) fail "a recording at the hall's frame cap: $got" ;; esac
stop_hall
# Thousands of short games, well within the frame cap: the verifier's answer stays short, and the
# recording is taken with its best game.
{
  grep '^seed \|^data ' "$good"
  for _ in $(seq 4000); do printf 'mouse 320 100 L\nreads 2\nmouse 320 100 -\nframes 3\n'; done
} >"$work/many-games.txt"
answer=$("$replay" --verify --data "$data" "$work/many-games.txt") || fail "the many games' verification"
games=$(echo "$answer" | sed -n 's/.*"games": \([0-9]*\).*/\1/p')
best=$(echo "$answer" | sed -n 's/.*"best": \(-\{0,1\}[0-9]*\).*/\1/p')
[ "${games:-0}" -ge 2100 ] || fail "the many-games recording plays $games games, not 2100 or more"
new_store many-games
start_hall --submissions-per-minute 0
got=$(submit Many "$work/many-games.txt")
case "$got" in "201 "*"\"score\":$best"[,}]*) ;; *) fail "a recording of $games games: $got" ;; esac
stop_hall
echo "limits: passed"

# ---- the operator: the newest entries with their addresses' hashes, and an entry taken off the
# table while the hall runs, whose recording then stays refused.
new_store operator
start_hall --submissions-per-minute 0
keep=$(submit Keep "$work/rec/10.txt")
gone=$(submit Gone "$work/rec/11.txt")
[ "${keep%% *}" = 201 ] && [ "${gone%% *}" = 201 ] || fail "the operator's entries: $keep / $gone"
gone_id=$(echo "$gone" | sed -n 's/.*"id":\([0-9]*\).*/\1/p')
store_args=(--state "$state")
[ "$store" = postgresql ] && store_args=("${database[@]}")
address_hash=$(printf '%s' 127.0.0.1 | sha256sum | cut -c1-12)
listed=$("$hall" list "${store_args[@]}") || fail "list failed: $listed"
[ "$(echo "$listed" | sed -n 2p | cut -f1,3-)" = "$gone_id	$(sed -n 11p "$work/expected" | cut -d' ' -f2)	$address_hash	Gone" ] ||
  fail "the newest entry is not listed first with its score, its address's hash and its name: $listed"
echo "$listed" | sed -n 3p | grep -q "	Keep$" || fail "the older entry is not listed second: $listed"
echo "$listed" | grep -q '127\.0\.0\.1' && fail "list shows an address, not its hash: $listed"
got=$("$hall" remove "$gone_id" "${store_args[@]}") || fail "remove failed: $got"
case "$got" in "removed entry $gone_id (Gone, "*) ;; *) fail "remove said: $got" ;; esac
rows | grep -q '"name":"Gone"' && fail "a removed entry is still on the table"
rows | grep -q '"name":"Keep","place":1' || fail "the table did not close up after a removal: $(rows)"
[ "$(curl -s -o /dev/null -w '%{http_code}' "${base}api/recordings/$gone_id")" = 404 ] ||
  fail "a removed entry's recording is still served"
got=$(submit Again "$work/rec/11.txt")
case "$got" in '403 {"error":"this recording was taken off the hall'*) ;; *) fail "a removed recording sent again: $got" ;; esac
"$hall" list "${store_args[@]}" | grep -q "^$gone_id	.*	Gone	(removed)$" || fail "list does not mark the removed entry"
got=$("$hall" remove "$gone_id" "${store_args[@]}") || fail "removing twice failed: $got"
case "$got" in *"removed already"*) ;; *) fail "removing twice said: $got" ;; esac
"$hall" remove 999 "${store_args[@]}" 2>/dev/null && fail "removing an entry that never was succeeded"
got=$("$hall" remove "${store_args[@]}" 2>&1) && fail "remove without an ID succeeded"
case "$got" in *"remove needs the entry's ID"*) ;; *) fail "remove without an ID said: $got" ;; esac
stop_hall
echo "operator: passed"

# PostgreSQL restarted under a running hall: the request that finds the connection gone fails
# cleanly (503), and the hall connects again for the next ones.
if [ "$store" = postgresql ]; then
  new_store restarted
  start_hall --submissions-per-minute 0
  got=$(submit Before "$work/rec/7.txt")
  [ "${got%% *}" = 201 ] || fail "before the database's restart: $got"
  runuser -u postgres -- "$pg_bin/pg_ctl" -D "$work/pg/db" -m fast -w restart >/dev/null ||
    fail "pg_ctl restart: $(tail -3 "$work/pg/log")"
  got=$(submit During "$work/rec/8.txt")
  case "${got%% *}" in 201 | 503) ;; *) fail "the first submission after the database's restart: $got" ;; esac
  got=$(submit After "$work/rec/9.txt")
  [ "${got%% *}" = 201 ] || fail "after the database's restart: $got"
  rows | grep -q '"name":"Before"' || fail "the entry from before the restart is gone"
  # Stopped: a submission and the table are answered 503 with Retry-After, and taken again once
  # it is back.
  runuser -u postgres -- "$pg_bin/pg_ctl" -D "$work/pg/db" -m fast -w stop >/dev/null ||
    fail "pg_ctl stop: $(tail -3 "$work/pg/log")"
  got=$(submit Stopped "$work/rec/10.txt" -D "$work/headers")
  [ "${got%% *}" = 503 ] || fail "a submission with the database stopped: $got"
  grep -qi '^Retry-After: [0-9]' "$work/headers" || fail "a stopped database's 503 has no Retry-After"
  got=$(curl -s -o /dev/null -w '%{http_code}' "${base}api/scores")
  [ "$got" = 503 ] || fail "the table with the database stopped: $got"
  pg_start
  got=$(submit Started "$work/rec/10.txt")
  [ "${got%% *}" = 201 ] || fail "a submission once the database is back: $got"
  stop_hall
  echo "database restart and stop: passed"
fi

# ---- 3. attacks
slow_clients=$(dirname "$0")/slow_clients.py
# Starts slow clients (slow_clients.py's options) in the background; returns once all are open.
start_slow() {
  python3 "$slow_clients" "$base" "$@" >"$work/slow.out" 2>&1 &
  slow_pid=$!
  client_pids+=("$slow_pid")
  for _ in $(seq 100); do
    grep -q '^ready' "$work/slow.out" && return 0
    kill -0 "$slow_pid" 2>/dev/null || fail "the slow clients did not start: $(cat "$work/slow.out")"
    sleep 0.1
  done
  fail "the slow clients did not connect"
}
# status ROUTE [curl options...]: the status of a GET, or 000 when there is no answer in 20 s.
status() {
  local route=$1
  shift
  curl -s -o /dev/null -w '%{http_code}' --max-time 20 "$@" "${base}$route" || true
}
wait_clients() {
  for p in "${client_pids[@]}"; do wait "$p" || true; done
  client_pids=()
}
# metric NAME: its value on /metrics.
metric() { curl -s --max-time 10 "${base}metrics" | sed -n "s/^$1 //p"; }
# Waits until metric NAME is VALUE.
wait_metric() {
  for _ in $(seq 200); do
    [ "$(metric "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "$1 is $(metric "$1"), not $2"
}

new_store attacks
start_hall --submissions-per-minute 0
# More connections than a thread pool holds, each sending its headers, or a body after its
# headers, a byte a second for up to 30 s: the others are answered at once while they stay, and
# the watcher cuts every one once its time is up (headers in 5 s; a body at 16 KB/s).
n=10
for mode in headers body; do
  start_slow --connections 40 --addresses 4 --seconds 30 --mode $mode --no-reconnect
  got=$(status api/scores --max-time 10)
  [ "$got" = 200 ] || fail "40 slow $mode: the table answered $got"
  got=$(submit "Slow$mode" "$work/rec/$n.txt" --max-time 10)
  [ "${got%% *}" = 201 ] || fail "40 slow $mode: a submission answered $got"
  n=$((n + 1))
  wait "$slow_pid" || true
  grep -qx 'cut 40' "$work/slow.out" || fail "40 slow $mode: not all cut: $(cat "$work/slow.out")"
done
echo "slow clients: passed"

# Only the hall's own pages submit: a foreign or opaque origin is refused and stores nothing.
own=${base%/}
# what | the Origin header | the status
while IFS='|' read -r what origin status; do
  before=$(row_count)
  got=$(submit "Origin" "$work/rec/$n.txt" -H "Origin: $origin")
  [ "${got%% *}" = "$status" ] || fail "$what: $got, not $status"
  [ "$status" = 403 ] && [ "$(row_count)" != "$before" ] && fail "$what: something was stored"
  [ "$status" = 403 ] || n=$((n + 1))
done <<TABLE
a page on another origin|https://evil.example|403
an opaque origin|null|403
the hall's own address on another port|http://127.0.0.1:1|403
the hall's own page|$own|201
the hall's own page over https|${own/http:/https:}|201
TABLE

# A known recording is answered from the table, not replayed again; a new one is replayed.
before=$(metric ravonik_hall_verifications_total)
got=$(submit Again "$work/rec/10.txt")
case "$got" in '200 {"duplicate":true,'*) ;; *) fail "a known recording again: $got" ;; esac
[ "$(metric ravonik_hall_verifications_total)" = "$before" ] || fail "a known recording was replayed again"
got=$(submit New "$work/rec/$n.txt")
[ "${got%% *}" = 201 ] || fail "a new recording: $got"
[ "$(metric ravonik_hall_verifications_total)" = $((before + 1)) ] || fail "a new recording's replay was not counted"
n=$((n + 1))
# The same game with its line ends or comments changed, or with a screenshot asked for, is the
# same entry: the hall keeps and serves a recording's canonical form, which has neither.
sed 's/$/\r/' "$work/rec/10.txt" >"$work/crlf.txt"
{ echo '# the same game'; sed 's/$/  # and a comment/' "$work/rec/10.txt"; } >"$work/commented.txt"
sed '0,/^reads /s//shot \/tmp\/ravonik-hall-shot.png\nreads /' "$work/rec/10.txt" >"$work/shot.txt"
grep -q '^shot /tmp' "$work/shot.txt" || fail "the recording with a shot line was not made"
first=$(submit Again "$work/rec/10.txt")
for variant in crlf commented shot; do
  got=$(submit Variant "$work/$variant.txt")
  [ "$got" = "$first" ] || fail "the game with $variant lines: $got, not $first"
done
id10=$(echo "$first" | sed -n 's/.*"id":\([0-9]*\).*/\1/p')
curl -s "${base}api/recordings/$id10" >"$work/served.txt"
grep -q '^shot\|#' "$work/served.txt" && fail "the served recording holds a shot or a comment"
grep -q $'\r' "$work/served.txt" && fail "the served recording has CRLF line ends"
[ -e /tmp/ravonik-hall-shot.png ] && fail "a recording's shot line wrote a file"

# Every answer says its type is not to be sniffed; the page says what it may load.
# what | the route | curl options
while IFS='|' read -r what route options; do
  # shellcheck disable=SC2086
  curl -s -D "$work/headers" -o /dev/null $options "${base}$route" || fail "$what: no answer"
  grep -qi '^X-Content-Type-Options: nosniff' "$work/headers" || fail "$what: no nosniff"
done <<TABLE
the table|api/scores|
a refusal|api/scores?limit=0|
a recording|api/recordings/1|
no such recording|api/recordings/999|
no such page|nothing-here|
the counters|metrics|
a refused submission|api/recordings|-F recording=@$work/empty.txt
TABLE
curl -s -D "$work/headers" -o /dev/null "$base" || fail "the page: no answer"
grep -qi '^X-Content-Type-Options: nosniff' "$work/headers" || fail "the page: no nosniff"
grep -qi "^Content-Security-Policy: default-src 'none'" "$work/headers" || fail "the page: no Content-Security-Policy"
# For the operator: a line a request on standard error (time, address, method, path, status,
# milliseconds), and the answers counted by status.
time='20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9]{3}Z'
grep -Eq "^$time 127\.0\.0\.1 GET /api/recordings/999 404 [0-9]+\.[0-9]$" "$work/hall.err" ||
  fail "no access line for a GET: $(tail -3 "$work/hall.err")"
grep -Eq "^$time 127\.0\.0\.1 POST /api/recordings 403 [0-9]+\.[0-9]$" "$work/hall.err" ||
  fail "no access line for a refused submission"
[ "$(metric 'ravonik_hall_requests_total{status="403"}')" = 3 ] || fail "the three refused origins are not counted"
stop_hall

# Connections from one address: N taken, N+1 refused, while another address is served.
start_hall --connections-per-address 3
start_slow --connections 2 --addresses 1 --first-address 20 --seconds 4 --mode idle --no-reconnect
got=$(status api/scores --interface 127.0.0.20)
[ "$got" = 200 ] || fail "the third connection from an address: $got"
kill "$slow_pid" 2>/dev/null || true
wait "$slow_pid" 2>/dev/null || true
sleep 0.5
start_slow --connections 3 --addresses 1 --first-address 20 --seconds 4 --mode idle --no-reconnect
got=$(status api/scores --interface 127.0.0.20)
[ "$got" = 000 ] || fail "the fourth connection from an address: $got"
got=$(status api/scores --interface 127.0.0.21)
[ "$got" = 200 ] || fail "another address beside a full one: $got"
kill "$slow_pid" 2>/dev/null || true
wait "$slow_pid" 2>/dev/null || true
stop_hall

# The queue: with its verifier busy, N submissions wait and are answered, the N+1st is refused at
# once with 503 and Retry-After; a known recording is answered from the table, not queued.
{
  grep '^seed \|^data ' "$good"
  for _ in $(seq 4000); do printf 'mouse 320 100 L\nreads 1\nmouse 600 100 -\nframes 300\n'; done
} >"$work/slow.txt"
start_hall --verifiers 1 --queue 2 --verify-seconds 2 --submissions-per-minute 0 --verify-budget 0
got=$(submit Known "$work/rec/$n.txt")
[ "${got%% *}" = 201 ] || fail "before the queue is full: $got"
# Each submission a recording of its own (the slow one with a mouse read more at its end for each),
# since on PostgreSQL the same recording sent while its job waits is that job.
queued() {  # queued K: submission K of a slow recording in the background
  { cat "$work/slow.txt"; for _ in $(seq 2 "$1"); do printf 'mouse 600 100 -\nreads 1\n'; done; } >"$work/slow-$1.txt"
  curl -s --max-time 60 -o "$work/queued-$1" -w '%{http_code}' --form-string "name=Q$1" \
    -F "recording=@$work/slow-$1.txt" "${base}api/recordings" >"$work/queued-$1.code" &
  client_pids+=($!)
}
# The slow recording is a costly one (millions of reads), so only the verifier for any game takes
# it, not the one kept for short games: one on it, then two waiting.
queued 1
wait_metric ravonik_hall_verifications_running 1
wait_metric ravonik_hall_queue_length 0
queued 2
queued 3
wait_metric ravonik_hall_queue_length 2
got=$(submit Five "$work/slow.txt" -D "$work/headers")
[ "${got%% *}" = 503 ] || fail "a submission beyond the queue: $got"
grep -qi '^Retry-After: [0-9]' "$work/headers" || fail "a full queue's 503 has no Retry-After"
# A recording sent as the table holds it (its canonical form) is answered from it, full queue or
# not.
got=$(submit Known "$work/rec/$n.txt.canonical")
case "$got" in '200 {"duplicate":true,'*) ;; *) fail "a known recording beside a full queue: $got" ;; esac
n=$((n + 1))
wait_clients
for k in 1 2 3; do
  [ "$(cat "$work/queued-$k.code")" = 422 ] || fail "queued submission $k: $(cat "$work/queued-$k.code") $(cat "$work/queued-$k")"
done
stop_hall

# The verification budget: an address that has used it is refused (429) until a minute passes; one
# that has not is taken.
start_hall --verify-budget 1 --verify-seconds 2 --submissions-per-minute 0
got=$(submit Budget "$work/rec/$n.txt" --interface 127.0.0.30)
[ "${got%% *}" = 201 ] || fail "within the budget: $got"
n=$((n + 1))
got=$(submit Budget "$work/slow.txt" --interface 127.0.0.30)
[ "${got%% *}" = 422 ] || fail "a recording that spends the budget: $got"
got=$(submit Budget "$work/rec/$n.txt" --interface 127.0.0.30 -D "$work/headers")
case "$got" in '429 '*'verification time'*) ;; *) fail "past the budget: $got" ;; esac
grep -qi '^Retry-After: [0-9]' "$work/headers" || fail "a 429 past the budget has no Retry-After"
got=$(submit Budget "$work/rec/$n.txt" --interface 127.0.0.31)
[ "${got%% *}" = 201 ] || fail "another address beside one past its budget: $got"
n=$((n + 1))
stop_hall
echo "queue, budget, origins, headers, connections per address: passed"

# A full disk: the submission is answered 503 with Retry-After and nothing is stored; once there is
# room again, the next is taken. The disk fills under the verifier's scratch files with the
# database, and then under the database alone (the scratch folder on a disk of its own), where the
# store's own write fails.
if [ "$store" = sqlite ]; then
  full_disk=$work/full
  mkdir -p "$full_disk"
  if mount -t tmpfs -o size=4m tmpfs "$full_disk" 2>/dev/null; then
    state=$full_disk
    rows_before=0
    for scratch in "on the same disk" "on a disk of its own"; do
      if [ "$scratch" = "on a disk of its own" ]; then
        mkdir -p "$full_disk/verifying"
        mount -t tmpfs -o size=8m tmpfs "$full_disk/verifying" || fail "cannot mount the scratch folder's disk"
      fi
      : >"$work/hall.err"
      start_hall --submissions-per-minute 0
      got=$(submit Room "$work/rec/$n.txt")
      [ "${got%% *}" = 201 ] || fail "scratch files $scratch: before the disk is full: $got"
      dd if=/dev/zero of="$full_disk/filler" bs=64k 2>/dev/null || true
      got=$(submit Full "$work/rec/$((n + 1)).txt" -D "$work/headers")
      [ "${got%% *}" = 503 ] || fail "scratch files $scratch: on a full disk: $got"
      grep -qi '^Retry-After: [0-9]' "$work/headers" || fail "scratch files $scratch: a full disk's 503 has no Retry-After"
      [ "$(row_count)" = $((rows_before + 1)) ] || fail "scratch files $scratch: a full disk stored something"
      rm -f "$full_disk/filler"
      got=$(submit Full "$work/rec/$((n + 1)).txt")
      [ "${got%% *}" = 201 ] || fail "scratch files $scratch: once the disk has room again: $got"
      stop_hall
      n=$((n + 2))
      rows_before=$((rows_before + 2))
    done
    grep -q 'SQLite: database or disk is full' "$work/hall.err" || fail "the store's own write did not fail: $(tail -3 "$work/hall.err")"
    umount "$full_disk/verifying"
    umount "$full_disk"
    echo "full disk: passed"
  else
    echo "full disk: skipped (no tmpfs can be mounted here)"
  fi
  full_disk=
fi

# ---- 4. and 5. load, and SIGKILL in the middle of it
# client C: sends its recordings, one line each to its log: NUMBER STATUS BODY.
client() {
  local c=$1 log=$work/client-$1.log
  : >"$log"
  for k in $(seq 1 "$each"); do
    local n=$(((c - 1) * each + k))
    local code body
    code=$(curl -s --max-time 120 -o "$work/body-$n" -w '%{http_code}' --form-string "name=p$n" -F "recording=@$work/rec/$n.txt" \
      "${base}api/recordings" || true)
    body=$(cat "$work/body-$n" 2>/dev/null || true)
    echo "$n $code $body" >>"$log"
  done
}
run_clients() {
  client_pids=()
  for c in $(seq 1 "$clients"); do
    client "$c" &
    client_pids+=($!)
  done
}
acknowledged() { cat "$work"/client-*.log 2>/dev/null | awk '$2 == 201' | wc -l; }

# Every acknowledged entry is in the table with its id and the replay's score, every row is whole,
# and no recording is there twice.
check_table() {  # check_table WHEN
  rows | tr '{' '\n' | sed -n 's/^"id":\([0-9]*\),"name":"p\([0-9]*\)","place":[0-9]*,"score":\(-\{0,1\}[0-9]*\)}.*/\1 \2 \3/p' \
    >"$work/table"
  [ "$(sort -u -k2,2 "$work/table" | wc -l)" = "$(wc -l <"$work/table")" ] || fail "$1: a recording is in the table twice"
  cat "$work"/client-*.log | awk '$2 == 201' | while read -r n _ body; do
    id=$(echo "$body" | sed -n 's/.*"id":\([0-9]*\).*/\1/p')
    grep -q "^$id $n " "$work/table" || fail "$1: acknowledged entry $id (recording $n) is not in the table"
  done
  while read -r id n score; do
    expected=$(sed -n "${n}p" "$work/expected" | cut -d' ' -f2)
    [ "$score" = "$expected" ] || fail "$1: entry $id has score $score, its replay $expected"
    curl -s "${base}api/recordings/$id" | cmp -s - "$work/rec/$n.txt.canonical" || fail "$1: entry $id's recording is not whole"
  done <"$work/table"
}

new_store load
start_hall --submissions-per-minute 0
started=$(date +%s.%N)
run_clients
wait_clients
seconds=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
ok=$(acknowledged)
[ "$ok" = $((clients * each)) ] ||
  fail "load: $ok of $((clients * each)) acknowledged: $(cat "$work"/client-*.log | awk '$2 != 201' | head -3)"
check_table load
echo "load: $ok entries from $clients clients in $seconds s, every one in the table with its replay's score"
stop_hall

rm -f "$work"/client-*.log
new_store killed
start_hall --submissions-per-minute 0
run_clients
# Killed once a third of the entries are in, while the clients go on sending.
for _ in $(seq 600); do
  [ "$(acknowledged)" -ge $((clients * each / 3)) ] && break
  sleep 0.1
done
kill -9 "$hall_pid"
wait "$hall_pid" 2>/dev/null || true
hall_pid=
before=$(acknowledged)
wait_clients
start_hall --submissions-per-minute 0
check_table "after SIGKILL"
echo "SIGKILL: $before acknowledged before the kill, $(wc -l <"$work/table") rows after the restart, all whole"
stop_hall
echo "PASS: the hall on $store"
