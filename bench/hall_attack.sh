#!/usr/bin/env bash
# The hall of fame under attack, measured: p50 and p99 of a normal GET /api/scores and of a normal
# submission (one of each a second, from an address of their own), with no attack, under 600
# connections from 60 addresses sending their headers a byte a second, and under 30 clients on 30
# addresses sending the costliest valid recordings as fast as they are answered.
#   bench/hall_attack.sh [BUILD_DIR]   (default: build; its bin/ and data/ are used)
# It starts its own hall on SQLite in a temporary folder, on 127.0.0.1, with 4 verifiers and no
# per-address submission limit (the probe sends one a second). Everything targets 127.0.0.0/8, and
# every loop is bounded: each attack lasts HALL_ATTACK_SECONDS (20) seconds. A probe without an
# answer in 10 s counts as 10 s and is counted apart.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${HALL_ATTACK_SECONDS:-20}
hall=$build/bin/ravonik-hall make_demo=$build/bin/ravonik-make-demo data=$build/data
slow_clients=$here/tests/hall/slow_clients.py
for tool in "$hall" "$make_demo" "$build/bin/ravonik-replay"; do
  [ -x "$tool" ] || { echo "hall_attack: no $tool: build first" >&2; exit 2; }
done
command -v python3 >/dev/null && command -v curl >/dev/null || { echo "hall_attack: needs python3 and curl" >&2; exit 2; }

. "$here/scripts/lib.sh"
make_work /tmp/ravonik-hall-attack.XXXXXX
# The attackers end on SIGTERM, and so does the hall, which is waited for.
stop_signal=TERM
hall_pid=
at_exit() {
  [ -n "$hall_pid" ] || return 0
  kill "$hall_pid" 2>/dev/null || true
  wait "$hall_pid" 2>/dev/null || true
}

# Normal games for the probe, a different seed each; the costliest valid recordings: thousands of
# short games, as many as the verifier's answer holds, each attacker's with seeds of its own so that
# none is a known recording.
echo "making recordings"
mkdir -p "$work/normal" "$work/costly"
seq 1 $((4 * seconds)) | xargs -P 4 -I{} "$make_demo" "$data" "$work/normal/{}.txt" --seed {} 2>/dev/null
{
  grep '^seed \|^data ' "$work/normal/1.txt"
  for _ in $(seq 1500); do printf 'mouse 320 100 L\nreads 1\nmouse 600 100 -\nframes 300\n'; done
} >"$work/costly.txt"
for c in $(seq 30); do
  for k in $(seq 20); do sed "s/^seed .*/seed $((1000 + c * 100 + k))/" "$work/costly.txt" >"$work/costly/$c-$k.txt"; done
done

start_hall() {
  rm -rf "$work/state"
  mkdir -p "$work/state"
  "$hall" --data "$data" --state "$work/state" --port 0 --verifiers 4 --submissions-per-minute 0 \
    >"$work/address" 2>"$work/hall.err" &
  hall_pid=$!
  for _ in $(seq 100); do
    base=$(head -1 "$work/address")
    [ -n "$base" ] && return 0
    sleep 0.1
  done
  echo "hall_attack: the hall did not start: $(tail -3 "$work/hall.err")" >&2
  exit 1
}
stop_hall() {
  kill "$hall_pid"
  wait "$hall_pid" 2>/dev/null || true
  hall_pid=
}

# probe KIND: one request a second for the attack's time, from 127.0.0.250; a line of seconds each.
probe() {
  local kind=$1 i=0 end=$((SECONDS + seconds))
  : >"$work/probe-$kind"
  while [ $SECONDS -lt $end ]; do
    i=$((i + 1))
    if [ "$kind" = get ]; then
      curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --max-time 10 --interface 127.0.0.250 \
        "${base}api/scores" >>"$work/probe-$kind" || echo "000 10" >>"$work/probe-$kind"
    else
      curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --max-time 10 --interface 127.0.0.250 \
        --form-string "name=probe$i" -F "recording=@$work/normal/$(((round - 1) * seconds + i)).txt" \
        "${base}api/recordings" >>"$work/probe-$kind" || echo "000 10" >>"$work/probe-$kind"
    fi
    sleep 1
  done
}
# The p50 and p99 of a probe's times, and how many were not answered as they should be.
report() {
  local what=$1 kind=$2 ok
  ok=$([ "$kind" = get ] && echo 200 || echo 201)
  sort -n -k2 "$work/probe-$kind" | awk -v what="$what" -v ok="$ok" '
    { t[NR] = $2; if ($1 != ok) bad++ }
    END {
      p50 = t[int((NR - 1) * 0.50) + 1]; p99 = t[int((NR - 1) * 0.99) + 1]
      printf "  %-12s p50 %6.3f s  p99 %6.3f s  (%d probes, %d not %s)\n", what, p50, p99, NR, bad, ok
    }'
}
measure() {
  probe get &
  local g=$!
  probe post &
  local p=$!
  wait "$g" "$p"
  report "GET scores" get
  report "submission" post
}

round=0
run() {  # run NAME ATTACK
  round=$((round + 1))
  start_hall
  echo "$1:"
  pids=()
  "$2"
  sleep 1
  measure
  # Every answer the hall gave in the round, the attackers' too, by status (a hall with /metrics).
  local statuses
  statuses=$(curl -s --max-time 10 "${base}metrics" | sed -n 's/^ravonik_hall_requests_total{status="\([0-9]*\)"} \(.*\)/\1: \2/p' |
    paste -sd ' ' -)
  [ -z "$statuses" ] || echo "  answers by status: $statuses"
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  pids=()
  stop_hall
}
baseline() { :; }
slow_headers() {
  python3 "$slow_clients" "$base" --connections 600 --addresses 60 --first-address 2 \
    --seconds $((seconds + 5)) >"$work/slow.out" 2>&1 &
  pids+=($!)
}
costly() {
  for c in $(seq 30); do
    (
      k=0
      end=$((SECONDS + seconds + 2))
      while [ $SECONDS -lt $end ] && [ $k -lt 20 ]; do
        k=$((k + 1))
        curl -s -o /dev/null --max-time 60 --interface "127.0.0.$((100 + c))" --form-string "name=costly$c" \
          -F "recording=@$work/costly/$c-$k.txt" "${base}api/recordings" || true
      done
    ) &
    pids+=($!)
  done
}
run "no attack" baseline
run "600 slow connections from 60 addresses" slow_headers
run "30 addresses sending costly recordings" costly
