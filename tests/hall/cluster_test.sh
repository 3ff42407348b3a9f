#!/usr/bin/env bash
# The hall past one machine, each machine a process here: PostgreSQL, two halls that only serve,
# three verifier workers, and nginx in front with the package's example site over TLS:
#   cluster_test.sh HALL REPLAY MAKE_DEMO DATA_DIR
# 1. the limits every hall holds alike: an address's submissions counted across both halls (N
#    taken, N+1 refused), the client's address taken from X-Forwarded-For only from nginx, and the
#    connections per address behind it (N taken, N+1 refused, nginx's own not held to it);
# 2. HALL_CLIENTS clients (20), each from an address of its own, send HALL_EACH (50) real games
#    each through nginx, following a 202 to its answer and sending again after a failure; meanwhile
#    one hall is killed with SIGKILL and started again, then a worker in the middle of a long job,
#    and a worker is frozen (SIGSTOP) in the middle of another until its lease has lapsed.
#    Afterwards every recording is acknowledged, and in the table once, as the client's address
#    sent it, with the score its headless replay gives and its canonical bytes; every job is
#    finished and each entry stored by one job; the killed and the frozen workers' jobs were
#    finished by another, and the frozen one, woken, changed nothing.
set -euo pipefail
hall=$1 replay=$2 make_demo=$3 data=$4
clients=${HALL_CLIENTS:-20}
each=${HALL_EACH:-50}
# The short games in each long recording: some 3 s of replay (the sanitizers' build takes a tenth).
long_games=${HALL_LONG_GAMES:-40000}
here=$(dirname "$0")
. "$here/../require_tools.sh"
. "$here/cluster_support.sh"

missing=$(cluster_tools_missing)
[ -z "$missing" ] || skip "$(echo "$missing" | head -1)"
[ -f "$data/RAVONIK.PIC" ] || skip "the game's data files are not in $data"

# shellcheck source=scripts/lib.sh
. "$here/../../scripts/lib.sh"
make_work /tmp/ravonik-cluster-test.XXXXXX
client_pids=()
at_exit() {
  local p
  for p in "${client_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  cluster_stop
}
fail() {
  echo "FAIL: $*"
  local f
  for f in "$work"/hall-*.err "$work"/worker-*.err "$work/nginx/error.log"; do
    [ -f "$f" ] || continue
    grep -E '^ravonik-hall:|\[(error|crit|alert|emerg)\]' "$f" | tail -5 | sed "s|^|$(basename "$f"): |"
  done
  exit 1
}

# ---- recordings, and what their headless replays give
mkdir -p "$work/rec"
total=$((clients * each))
echo "making $total recordings"
# Beyond the load's: six for the limits.
seq 1 $((total + 6)) | xargs -P 8 -I{} "$make_demo" "$data" "$work/rec/{}.txt" --seed {} 2>/dev/null ||
  fail "the demo generator failed"
# Recordings of thousands of short games that take a worker seconds: the job a worker dies on, and
# the one a worker freezes on.
for long in long frozen; do
  {
    grep '^seed \|^data ' "$work/rec/1.txt" | sed "s/^seed .*/seed $([ $long = long ] && echo 7 || echo 8)/"
    for _ in $(seq "$long_games"); do printf 'mouse 320 100 L\nreads 2\nmouse 320 100 -\nframes 3\n'; done
  } >"$work/rec/$long.txt"
done
trace_best() {
  "$replay" --data "$data" --trace "$1.trace" "$1" >/dev/null 2>&1 || true
  grep -o '"Score": -\{0,1\}[0-9]*' "$1.trace" | cut -d' ' -f2 | sort -n | tail -1
  rm -f "$1.trace"
}
# The canonical form the table keeps, and its SHA-256.
canonical() { "$replay" --canonical "$1" | tail -n +2 >"$1.canonical" && sha256sum <"$1.canonical" | cut -d' ' -f1; }
export -f trace_best canonical
export replay data
{ seq 1 "$total"; echo long; echo frozen; } | xargs -P 8 -I{} bash -c 'echo "{} $(trace_best "$0/rec/{}.txt") $(canonical "$0/rec/{}.txt")"' "$work" |
  sort >"$work/expected"
[ "$(wc -l <"$work/expected")" = $((total + 2)) ] || fail "not every recording has its replay's score"
awk 'NF != 3' "$work/expected" | grep -q . && fail "a recording without its score or digest: $(awk 'NF != 3' "$work/expected" | head -1)"

# ---- the cluster
start_postgres
hall_port=("" "$(free_port)" "$(free_port)")
[ "${hall_port[1]}" != "${hall_port[2]}" ] || hall_port[2]=$(free_port)
workers=(1 2 3)
worker_options=(--verifiers 3 --lease-seconds 3 --verify-seconds 10)
hall_options=(--submissions-per-minute 0 --wait-seconds 2)
cert=$work/tls/cert.pem

# Options a worker or a serving hall cannot run with: refused with their reason, nothing started.
# what | the arguments after the hall's program | the status | a word of the reason
while IFS='|' read -r what arguments status reason; do
  # shellcheck disable=SC2086  # one argument a word
  got=$(timeout 20 "$hall" $arguments 2>&1 >/dev/null) && code=0 || code=$?
  [ "$code" = "$status" ] || fail "$what: status $code, not $status ($got)"
  case "$got" in *"$reason"*) ;; *) fail "$what: not refused for '$reason': $got" ;; esac
done <<TABLE
a worker without a database|worker --data $data|2|needs --database
a worker given a port|worker --data $data --database $database --port 8090|2|serves nothing
a worker given a proxy to trust|worker --data $data --database $database --trusted-proxy 127.0.0.1|2|unknown option
a worker on a database that is not there|worker --data $data --database postgresql://postgres@/none?host=$work/pg|1|cannot connect
a hall on SQLite with no verifier|--data $data --state $work/sqlite --port 0 --verifiers 0|2|needs workers
a trusted proxy that is not an address|--data $data --state $work/sqlite --port 0 --trusted-proxy nginx.example|2|IP address
TABLE

# ---- 1. the limits, across the halls, by the address nginx names
start_hall 1 "${hall_port[1]}" --submissions-per-minute 3 --connections-per-address 3
start_hall 2 "${hall_port[2]}" --submissions-per-minute 3
start_worker 1 "${worker_options[@]}"
# direct K N [curl options...]: recording N sent to hall K itself; prints the status.
direct() {
  local k=$1 n=$2
  shift 2
  curl -s --max-time 30 -o "$work/direct-body" -w '%{http_code}' --form-string "name=limit$n" \
    -F "recording=@$work/rec/$n.txt" "$@" "http://127.0.0.1:${hall_port[k]}/api/recordings" || true
}
proxied=(-H 'X-Forwarded-For: 203.0.113.5, 198.51.100.7')
# hall | recording | curl's source address | the status: three from 198.51.100.7 through "nginx"
# (127.0.0.1, trusted) on either hall, then the fourth refused on either; 127.0.0.5, not trusted,
# naming 198.51.100.7 itself, is counted as itself.
n=$((total + 1))
while IFS='|' read -r k from status; do
  got=$(direct "$k" "$n" --interface "$from" "${proxied[@]}")
  [ "$got" = "$status" ] || fail "limits: recording $n on hall $k from $from: $got, not $status ($(cat "$work/direct-body"))"
  [ "$status" = 201 ] && n=$((n + 1))
done <<'TABLE'
1|127.0.0.1|201
2|127.0.0.1|201
1|127.0.0.1|201
2|127.0.0.1|429
1|127.0.0.1|429
2|127.0.0.5|201
TABLE
[ "$(sql "SELECT string_agg(address, ' ' ORDER BY id) FROM entries")" = "198.51.100.7 198.51.100.7 198.51.100.7 127.0.0.5" ] ||
  fail "limits: the entries' addresses are $(sql "SELECT string_agg(address, ' ' ORDER BY id) FROM entries")"
# Connections from one address behind a trusted proxy: the hall counts them itself, N taken and N+1
# refused, while the proxy's own, which carry every client's requests, are not held to the limit.
hold() {  # hold N A: N idle connections to hall 1 from 127.0.0.A, until killed or 8 s pass
  python3 "$here/slow_clients.py" "http://127.0.0.1:${hall_port[1]}/" --connections "$1" --addresses 1 \
    --first-address "$2" --seconds 8 --mode idle --no-reconnect >"$work/hold-$2-$1.out" 2>&1 &
  client_pids+=($!)
  for _ in $(seq 100); do
    grep -q '^ready' "$work/hold-$2-$1.out" && return 0
    sleep 0.05
  done
  fail "the idle connections did not open: $(cat "$work/hold-$2-$1.out")"
}
status_from() { curl -s -o /dev/null -w '%{http_code}' --max-time 5 --interface "$1" "http://127.0.0.1:${hall_port[1]}/api/scores" || true; }
hold 2 20
hold 5 1
[ "$(status_from 127.0.0.20)" = 200 ] || fail "the third connection from an address behind the proxy was refused"
[ "$(status_from 127.0.0.1)" = 200 ] || fail "the proxy's sixth connection was refused"
hold 1 20
[ "$(status_from 127.0.0.20)" = 000 ] || fail "the fourth connection from an address behind the proxy was taken"
[ "$(status_from 127.0.0.21)" = 200 ] || fail "another address beside a full one was refused"
for p in "${client_pids[@]}"; do kill "$p" 2>/dev/null || true; done
client_pids=()
for k in 1 2; do
  kill "${hall_pids[k]}"
  wait "${hall_pids[k]}" || fail "hall $k did not stop cleanly on SIGTERM"
  hall_pids[k]=
done
echo "limits across halls, X-Forwarded-For and connections behind nginx: passed"
limit_entries=4

# ---- 2. the load through nginx, and SIGKILL
start_hall 1 "${hall_port[1]}" "${hall_options[@]}"
start_hall 2 "${hall_port[2]}" "${hall_options[@]}"
start_worker 2 "${worker_options[@]}"
start_worker 3 "${worker_options[@]}"
start_nginx "$(free_port)" "${hall_port[1]}" "${hall_port[2]}"

# send N NAME FROM: recording N through nginx from address FROM until it is answered, following a
# 202 to its answer; prints "N STATUS FIRST BODY", FIRST the first status a sending got.
send() {
  local n=$1 name=$2 from=$3 code first="" tries=0 id
  while :; do
    code=$(curl -s --max-time 60 --cacert "$cert" --interface "$from" -o "$work/body-$n" -w '%{http_code}' \
      --form-string "name=$name" -F "recording=@$work/rec/$n.txt" "${front}api/recordings" || true)
    first=${first:-$code}
    if [ "$code" = 202 ]; then
      id=$(sed -n 's/.*"id":\([0-9]*\).*/\1/p' "$work/body-$n")
      for _ in $(seq 1200); do
        code=$(curl -s --max-time 30 --cacert "$cert" --interface "$from" -o "$work/body-$n" -w '%{http_code}' \
          "${front}api/submissions/$id" || true)
        case "$code" in 202 | 5?? | 000) sleep 0.1 ;; *) break ;; esac
      done
    fi
    case "$code" in
      429 | 5?? | 000)
        tries=$((tries + 1))
        [ "$tries" -lt 120 ] || break
        sleep 0.5
        ;;
      *) break ;;
    esac
  done
  echo "$n $code $first $(cat "$work/body-$n" 2>/dev/null)"
}
client() {  # client C: its recordings, one line each in its log
  local c=$1 k
  for k in $(seq 1 "$each"); do send $(((c - 1) * each + k)) "p$(((c - 1) * each + k))" "127.0.0.$((10 + c))"; done >"$work/client-$c.log"
}
answered() { cat "$work"/client-*.log 2>/dev/null | awk '$2 == 201 || $2 == 200' | wc -l; }

started=$(date +%s.%N)
for c in $(seq 1 "$clients"); do
  client "$c" &
  client_pids+=($!)
done
# Hall 1 killed once a third are answered, and started again.
for _ in $(seq 1200); do
  [ "$(answered)" -ge $((total / 3)) ] && break
  sleep 0.1
done
kill -9 "${hall_pids[1]}"
wait "${hall_pids[1]}" 2>/dev/null || true
killed_hall_at=$(answered)
start_hall 1 "${hall_port[1]}" "${hall_options[@]}"
# long_game N NAME: sends recording N from 127.0.0.9 in the background and returns once a worker
# replays it; sets $job, $job_worker (host:process) and $victim, the test's number for that worker.
long_game() {
  send "$1" "$2" 127.0.0.9 >"$work/client-$1.log" &
  client_pids+=($!)
  local running=
  for _ in $(seq 600); do
    running=$(sql "SELECT id || ' ' || worker FROM jobs WHERE name = '$2' AND state = 'running'")
    [ -n "$running" ] && break
    sleep 0.05
  done
  [ -n "$running" ] || fail "the job of $2 never ran"
  job=${running%% *} job_worker=${running#* } victim=
  for k in "${workers[@]}"; do [ "${job_worker##*:}" = "${worker_pids[k]}" ] && victim=$k; done
  [ -n "$victim" ] || fail "the worker $job_worker on $2 is none of the test's (${worker_pids[*]})"
}
# Then a long game, and the worker that takes it killed in the middle of its replay.
long_game long Long
long_job=$job long_worker=$job_worker killed_worker=$victim
kill -9 "${worker_pids[victim]}"
wait "${worker_pids[victim]}" 2>/dev/null || true
start_worker "$victim" "${worker_options[@]}"
# And one frozen in the middle of a replay (SIGSTOP) until its lease has lapsed and another worker
# has finished the job: woken, it finishes its replay too, and must store nothing.
long_game frozen Frozen
frozen_job=$job frozen_worker=$job_worker
kill -STOP "${worker_pids[victim]}"
for _ in $(seq 600); do
  [ "$(sql "SELECT state FROM jobs WHERE id = $frozen_job")" = done ] && break
  sleep 0.05
done
[ "$(sql "SELECT state FROM jobs WHERE id = $frozen_job")" = done ] ||
  fail "the frozen worker's job was not taken and finished by another: $(sql "SELECT state, worker, lease_until FROM jobs WHERE id = $frozen_job")"
frozen_answer=$(sql "SELECT status || ' ' || worker || ' ' || answer FROM jobs WHERE id = $frozen_job")
kill -CONT "${worker_pids[victim]}"
for _ in $(seq 200); do
  grep -q "job $frozen_job: its lease lapsed" "$work/worker-$victim.err" && break
  sleep 0.05
done
[ "$(sql "SELECT status || ' ' || worker || ' ' || answer FROM jobs WHERE id = $frozen_job")" = "$frozen_answer" ] ||
  fail "the frozen worker changed the job another finished: $(sql "SELECT status, worker, answer FROM jobs WHERE id = $frozen_job")"
grep -q "job $frozen_job: its lease lapsed" "$work/worker-$victim.err" ||
  fail "the frozen worker did not find its lease lapsed: $(tail -3 "$work/worker-$victim.err")"
for p in "${client_pids[@]}"; do wait "$p" || true; done
client_pids=()
seconds=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')

# ---- afterwards
cat "$work"/client-*.log >"$work/answers"
[ "$(wc -l <"$work/answers")" = $((total + 2)) ] || fail "$(wc -l <"$work/answers") answers for $((total + 2)) recordings"
awk '$2 != 201 && $2 != 200' "$work/answers" | grep -q . &&
  fail "not acknowledged: $(awk '$2 != 201 && $2 != 200' "$work/answers" | head -3)"
sql "SELECT id, name, score, address, sha256, encode(sha256(recording), 'hex') FROM entries WHERE id > $limit_entries ORDER BY id" |
  tr '|' ' ' >"$work/table"
[ "$(wc -l <"$work/table")" = $((total + 2)) ] || fail "the table holds $(wc -l <"$work/table") entries, not $((total + 2))"
[ "$(cut -d' ' -f2 "$work/table" | sort -u | wc -l)" = $((total + 2)) ] || fail "a recording is in the table twice"
# Each answer's entry: the name it was sent with, the replay's score, the canonical bytes.
join <(awk '{ id = $4; sub(/.*"id":/, "", id); sub(/[,}].*/, "", id); print id, $1 }' "$work/answers" | sort) \
  <(sort "$work/table") >"$work/joined"
[ "$(wc -l <"$work/joined")" = $((total + 2)) ] || fail "$(wc -l <"$work/joined") answers name an entry in the table, not $((total + 2))"
join -1 2 <(sort -k2,2 "$work/joined") <(sort "$work/expected") | while read -r n id name score address digest stored expected_score expected_digest; do
  case "$n:$name" in "$n:p$n" | long:Long | frozen:Frozen) ;; *) fail "recording $n's answer names entry $id, which is $name's" ;; esac
  [ "$score" = "$expected_score" ] || fail "entry $id ($name) has score $score, its replay $expected_score"
  [ "$digest" = "$expected_digest" ] && [ "$stored" = "$expected_digest" ] || fail "entry $id ($name) is not its recording's canonical bytes"
  if [ "$n" = long ] || [ "$n" = frozen ]; then
    [ "$address" = 127.0.0.9 ] || fail "the $n game is stored as sent from $address"
  else
    [ "$address" = "127.0.0.$((10 + (n - 1) / each + 1))" ] || fail "entry $id ($name) is stored as sent from $address"
  fi
done
# Every job finished; each entry stored by exactly one job; the killed worker's job taken again.
[ "$(sql "SELECT COUNT(*) FROM jobs WHERE state IN ('waiting', 'running')")" = 0 ] ||
  fail "jobs left unfinished: $(sql "SELECT id, state, worker, lease_until < CURRENT_TIMESTAMP FROM jobs WHERE state IN ('waiting', 'running') LIMIT 3")"
[ "$(sql "SELECT COUNT(*) FROM jobs WHERE state = 'refused'")" = 0 ] ||
  fail "jobs refused: $(sql "SELECT id, status, answer FROM jobs WHERE state = 'refused' LIMIT 3")"
[ "$(sql "SELECT COUNT(*) FROM (SELECT entry_id FROM jobs WHERE status = 201 GROUP BY entry_id HAVING COUNT(*) > 1) twice")" = 0 ] ||
  fail "an entry was stored by two jobs"
[ "$(sql "SELECT COUNT(*) FROM entries e WHERE NOT EXISTS (SELECT 1 FROM jobs j WHERE j.entry_id = e.id AND j.status = 201)")" = 0 ] ||
  fail "an entry no job stored"
[ "$(sql "SELECT COUNT(*) FROM jobs WHERE state = 'done' AND octet_length(recording) <> 0")" = 0 ] ||
  fail "a finished job still holds its recording beside its entry"
for j in "$long_job $long_worker killed" "$frozen_job $frozen_worker frozen"; do
  read -r id first what <<<"$j"
  got=$(sql "SELECT state || ' ' || attempts || ' ' || worker FROM jobs WHERE id = $id")
  case "$got" in "done "[2-9]" "*) ;; *) fail "the job whose worker was $what: $got" ;; esac
  [ "${got##* }" != "$first" ] || fail "the job whose worker was $what was finished by it: $got"
done
# Every hall and worker stops cleanly on SIGTERM, a worker finishing what it had begun.
for k in 1 2; do
  kill "${hall_pids[k]}"
  wait "${hall_pids[k]}" || fail "hall $k did not stop cleanly on SIGTERM"
  hall_pids[k]=
done
for k in "${workers[@]}"; do
  kill "${worker_pids[k]}"
  wait "${worker_pids[k]}" || fail "worker $k did not stop cleanly on SIGTERM: $(tail -3 "$work/worker-$k.err")"
  worker_pids[k]=
done
retaken=$(sql "SELECT COUNT(*) FROM jobs WHERE attempts > 1")
through_202=$(awk '$3 == 202' "$work/answers" | wc -l)
echo "load: $((total + 2)) submissions through nginx in $seconds s, $through_202 answered after a 202;" \
  "hall 1 killed at $killed_hall_at answered, worker $killed_worker killed on job $long_job, worker $victim frozen" \
  "on job $frozen_job; $retaken jobs taken again"
echo "PASS: the cluster"
