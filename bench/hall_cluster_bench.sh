#!/usr/bin/env bash
# The hall past one machine, measured: verifications a second with 1, 2 and 4 workers (one verifier
# each) on the same load of jobs, beside the hall on SQLite verifying in its own process, and a
# submission's p50 and p99 end to end through nginx with 4 workers behind two halls.
#   bench/hall_cluster_bench.sh [BUILD_DIR]   (default: build; its bin/ and data/ are used)
# Everything runs on this machine, each part a process of its own (PostgreSQL, halls, workers,
# nginx) in a temporary folder; pin it to free cores (taskset -c 0-11 bench/...). The load is
# HALL_BENCH_GAMES (400) real games from the demo generator, a different seed each:
# - workers: the games left as jobs (halls answering 202 at once, no worker running), then K
#   workers started and timed until every job is finished; the jobs a second PostgreSQL carried;
# - the database alone: the same jobs ten times over, verified by a stand-in that answers at once;
# - SQLite: the same games sent by 16 clients at once to one hall with --verifiers K, timed from
#   the first to the last answer;
# - latency: the same games sent by 20 clients through nginx, each waiting for its answer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
games=${HALL_BENCH_GAMES:-400}
hall=$build/bin/ravonik-hall make_demo=$build/bin/ravonik-make-demo data=$build/data
for tool in "$hall" "$make_demo" "$build/bin/ravonik-replay"; do
  [ -x "$tool" ] || { echo "hall_cluster_bench: no $tool: build first" >&2; exit 2; }
done
. "$here/scripts/lib.sh"
make_work /tmp/ravonik-cluster-bench.XXXXXX
fail() {
  echo "hall_cluster_bench: $*" >&2
  exit 1
}
. "$here/tests/hall/cluster_support.sh"
missing=$(cluster_tools_missing)
[ -z "$missing" ] || fail "$(echo "$missing" | head -1)"
sqlite_pid=
at_exit() {
  [ -n "$sqlite_pid" ] && kill "$sqlite_pid" 2>/dev/null || true
  cluster_stop
}

echo "making $games recordings"
mkdir -p "$work/rec"
seq 1 "$games" | xargs -P 8 -I{} "$make_demo" "$data" "$work/rec/{}.txt" --seed {} 2>/dev/null
now() { date +%s.%N; }
rate() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.1f", n / (b - a) }'; }
# post BASE N: recording N to the hall at BASE; prints the status and the seconds it took.
post() {
  curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --max-time 120 --form-string "name=b$2" \
    -F "recording=@$work/rec/$2.txt" "$1api/recordings"
}
export -f post
export work
# only STATUS FILE: fails unless every answer in FILE (lines "STATUS SECONDS") has STATUS.
only() {
  awk -v want="$1" '$1 != want' "$2" | sort | uniq -c | head -3 >"$work/other"
  [ ! -s "$work/other" ] || fail "answers other than $1: $(cat "$work/other")"
}

start_postgres
p1=$(free_port) p2=$(free_port)
start_hall 1 "$p1" --submissions-per-minute 0 --verify-budget 0 --queue 100000 --wait-seconds 0
start_hall 2 "$p2" --submissions-per-minute 0 --verify-budget 0 --queue 100000 --wait-seconds 0

echo "workers  verifications/s  (each worker one verifier; $games jobs)"
for k in 1 2 4; do
  sql "TRUNCATE jobs, entries, address_spend" >/dev/null
  # Half the games through each hall; with no worker, each is answered 202 as soon as it is a job.
  seq 1 "$games" | xargs -P 16 -I{} bash -c 'post "http://127.0.0.1:$(( {} % 2 ? '"$p1"' : '"$p2"' ))/" {}' \
    >"$work/left"
  only 202 "$work/left"
  [ "$(sql "SELECT COUNT(*) FROM jobs WHERE state = 'waiting'")" = "$games" ] || fail "not every game is a waiting job"
  start=$(now)
  for w in $(seq 1 "$k"); do start_worker "$w" --verifiers 1; done
  while [ "$(sql "SELECT COUNT(*) FROM jobs WHERE state IN ('waiting', 'running')")" != 0 ]; do sleep 0.05; done
  end=$(now)
  [ "$(sql "SELECT COUNT(*) FROM entries")" = "$games" ] || fail "with $k workers not every job stored its entry"
  printf '%7d  %15s\n' "$k" "$(rate "$games" "$start" "$end")"
  for w in $(seq 1 "$k"); do kill "${worker_pids[w]}"; wait "${worker_pids[w]}" 2>/dev/null || true; worker_pids[w]=; done
done

# What the database carries when verifying costs nothing: a verifier that answers at once (a script
# in the replay tool's place, in the same box), 8 workers of 2, on ten times the jobs (each game's
# job copied nine times under other keys).
sql "TRUNCATE jobs, entries, address_spend" >/dev/null
seq 1 "$games" | xargs -P 16 -I{} bash -c 'post "http://127.0.0.1:$(( {} % 2 ? '"$p1"' : '"$p2"' ))/" {}' >"$work/left"
only 202 "$work/left"
sql "INSERT INTO jobs (name, sha256, recording, address, address_hash, cost)
     SELECT name || '-' || g, sha256 || '-' || g, recording, address, address_hash, cost
     FROM jobs, generate_series(1, 9) AS g" >/dev/null
printf '#!/bin/sh\necho '"'"'{"verdict": "taken", "seed": 1, "frames": 1, "games": 1, "best": 1}'"'"'\n' >"$work/answering-replay"
chmod +x "$work/answering-replay"
start=$(now)
for w in $(seq 1 8); do start_worker "$w" --verifiers 2 --replay "$work/answering-replay"; done
while [ "$(sql "SELECT COUNT(*) FROM jobs WHERE state IN ('waiting', 'running')")" != 0 ]; do sleep 0.05; done
end=$(now)
[ "$(sql "SELECT COUNT(*) FROM entries")" = $((games * 10)) ] || fail "not every copied job stored its entry"
echo "one PostgreSQL, verification costing nothing (8 workers of 2): $(rate $((games * 10)) "$start" "$end") jobs/s"
for w in $(seq 1 8); do kill "${worker_pids[w]}"; wait "${worker_pids[w]}" 2>/dev/null || true; worker_pids[w]=; done

echo "SQLite hall, one process: verifications/s ($games games, 16 clients at once)"
for k in 1 2 4; do
  rm -rf "$work/sqlite"
  mkdir -p "$work/sqlite"
  "$hall" --data "$data" --state "$work/sqlite" --port 0 --verifiers "$k" --submissions-per-minute 0 \
    --verify-budget 0 --queue 100000 >"$work/sqlite.address" 2>"$work/sqlite.err" &
  sqlite_pid=$!
  for _ in $(seq 100); do [ -s "$work/sqlite.address" ] && break; sleep 0.1; done
  base=$(head -1 "$work/sqlite.address")
  start=$(now)
  seq 1 "$games" | xargs -P 16 -I{} bash -c 'post "$0" {}' "$base" >"$work/sqlite.answers"
  end=$(now)
  only 201 "$work/sqlite.answers"
  printf '%7d verifiers  %s\n' "$k" "$(rate "$games" "$start" "$end")"
  kill "$sqlite_pid"
  wait "$sqlite_pid" 2>/dev/null || true
  sqlite_pid=
done

# End to end through nginx: two halls waiting up to 5 s for their jobs, 4 workers.
for k in 1 2; do
  kill "${hall_pids[k]}"
  wait "${hall_pids[k]}" 2>/dev/null || true
done
start_hall 1 "$p1" --submissions-per-minute 0 --verify-budget 0 --queue 100000
start_hall 2 "$p2" --submissions-per-minute 0 --verify-budget 0 --queue 100000
for w in 1 2 3 4; do start_worker "$w" --verifiers 1; done
start_nginx "$(free_port)" "$p1" "$p2"
sql "TRUNCATE jobs, entries, address_spend" >/dev/null
# Twenty clients, each from an address of its own (nginx limits each address), one game at a time.
export front
start=$(now)
seq 1 "$games" | xargs -P 20 -I{} bash -c \
  'curl -s -o /dev/null -w "%{http_code} %{time_total}\n" --max-time 120 --cacert "$work/tls/cert.pem" \
     --interface "127.0.0.$((10 + {} % 20))" --form-string "name=n{}" -F "recording=@$work/rec/{}.txt" \
     "${front}api/recordings"' >"$work/latency"
end=$(now)
only 201 "$work/latency"
cut -d' ' -f2 "$work/latency" | sort -n >"$work/times"
pick() { sed -n "$(((games * $1 + 99) / 100))p" "$work/times"; }
echo "through nginx, 2 halls and 4 workers, 20 clients: $(rate "$games" "$start" "$end") submissions/s;" \
  "a submission's p50 $(pick 50) s, p99 $(pick 99) s"
