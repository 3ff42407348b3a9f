# Sourced by the cluster's test and its benchmark: a PostgreSQL server, halls, workers and nginx,
# each a process of its own on this machine, started in the folder $work and stopped with it.
# Needs: $hall, $data, $work; PostgreSQL 15, nginx and openssl from Debian.
. "$(dirname "${BASH_SOURCE[0]}")/postgres_support.sh"
nginx_bin=/usr/sbin/nginx
# The example site the package ships, which the test's nginx runs.
example_site=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../hall/examples" && pwd)/nginx-ravonik-hall.conf

cluster_tools_missing() {  # prints what is missing, if anything
  postgres_missing
  [ -x "$nginx_bin" ] || echo "nginx is not installed"
  command -v openssl >/dev/null || echo "openssl is not installed"
  command -v psql >/dev/null || echo "psql is not installed"
  command -v curl >/dev/null || echo "curl is not installed"
  command -v python3 >/dev/null || echo "python3 is not installed"
  [ -f "$example_site" ] || echo "the example site $example_site is missing"
}

hall_pids=() worker_pids=() nginx_pid=
cluster_stop() {
  local p
  for p in "${hall_pids[@]}" "${worker_pids[@]}"; do [ -n "$p" ] && kill -9 "$p" 2>/dev/null || true; done
  [ -n "$nginx_pid" ] && kill -QUIT "$nginx_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && wait "$nginx_pid" 2>/dev/null || true
  pg_stop immediate || true
}

# PostgreSQL (postgres_support.sh) with a database "hall": sets $database.
start_postgres() {
  init_postgres
  createdb_here hall
  database="postgresql://postgres@/hall?host=$work/pg"
}
sql() { psql -X -q -At -h "$work/pg" -U postgres -d hall -c "$1"; }

# A free TCP port on 127.0.0.1.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# wait_started WHAT PID OUT ERR: returns once process PID has written its first line to OUT.
wait_started() {
  for _ in $(seq 100); do
    [ -s "$3" ] && return 0
    kill -0 "$2" 2>/dev/null || fail "$1 did not start: $(tail -3 "$4")"
    sleep 0.1
  done
  fail "$1 did not say it started"
}

# start_hall K PORT [options...]: hall K on PORT, serving only (its verifiers are the workers'),
# trusting nginx on 127.0.0.1; returns once it answers.
start_hall() {
  local k=$1 port=$2
  shift 2
  mkdir -p "$work/state-$k"
  : >"$work/hall-$k.address"
  "$hall" --data "$data" --state "$work/state-$k" --port "$port" --database "$database" --verifiers 0 \
    --trusted-proxy 127.0.0.1 "$@" >"$work/hall-$k.address" 2>>"$work/hall-$k.err" &
  hall_pids[k]=$!
  wait_started "hall $k" "${hall_pids[k]}" "$work/hall-$k.address" "$work/hall-$k.err"
}

# start_worker K [options...]: worker K; returns once it is connected.
start_worker() {
  local k=$1
  shift
  : >"$work/worker-$k.out"
  # Its private folder in the test's, which goes with it however the worker ends.
  TMPDIR=$work "$hall" worker --data "$data" --database "$database" "$@" >"$work/worker-$k.out" \
    2>>"$work/worker-$k.err" &
  worker_pids[k]=$!
  wait_started "worker $k" "${worker_pids[k]}" "$work/worker-$k.out" "$work/worker-$k.err"
}

# start_nginx PORT HALL_PORT...: Debian's nginx on 127.0.0.1:PORT over TLS, with the example site
# as shipped but for its addresses, its certificate (one made here for 127.0.0.1, in
# $work/tls/cert.pem) and its plain-HTTP redirect, in a main configuration of its own; sets $front.
start_nginx() {
  local port=$1
  shift
  mkdir -p "$work/tls" "$work/nginx"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$work/tls/key.pem" -out "$work/tls/cert.pem" >"$work/tls/log" 2>&1 ||
    fail "openssl: $(tail -3 "$work/tls/log")"
  local upstreams="" p
  for p in "$@"; do upstreams+="    server 127.0.0.1:$p max_fails=1 fail_timeout=5s;\n"; done
  # The upstream's two servers become the halls', the redirect's server block goes, and the TLS
  # server listens on the test's port with the test's certificate.
  awk -v upstreams="$upstreams" '
    /^    server 127\.0\.0\.1:809[0-9]/ { if (!done) printf "%s", upstreams; done = 1; next }
    /^server \{/ { block = ""; in_server = 1 }
    in_server { block = block $0 "\n"; if ($0 == "}") { in_server = 0; if (block !~ /return 301/) printf "%s", block }; next }
    { print }' "$example_site" |
    sed -e "s|listen 443 ssl http2;|listen 127.0.0.1:$port ssl http2;|" -e '/listen \[::\]:443/d' \
      -e "s|/etc/ssl/certs/ssl-cert-snakeoil.pem|$work/tls/cert.pem|" \
      -e "s|/etc/ssl/private/ssl-cert-snakeoil.key|$work/tls/key.pem|" >"$work/nginx/site.conf"
  grep -q "127.0.0.1:$port ssl" "$work/nginx/site.conf" && grep -q "$work/tls/key.pem" "$work/nginx/site.conf" &&
    ! grep -q 'return 301' "$work/nginx/site.conf" || fail "the example site was not rewritten: $(cat "$work/nginx/site.conf")"
  cat >"$work/nginx/nginx.conf" <<CONF
user root;
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log $work/nginx/access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  include $work/nginx/site.conf;
}
CONF
  "$nginx_bin" -t -q -c "$work/nginx/nginx.conf" -p "$work/nginx" 2>"$work/nginx/check.log" ||
    fail "nginx -t: $(cat "$work/nginx/check.log")"
  "$nginx_bin" -c "$work/nginx/nginx.conf" -p "$work/nginx" -g 'daemon off;' 2>>"$work/nginx/error.log" &
  nginx_pid=$!
  front=https://127.0.0.1:$port/
  for _ in $(seq 100); do
    curl -s -o /dev/null --cacert "$work/tls/cert.pem" "${front}api/scores" && return 0
    kill -0 "$nginx_pid" 2>/dev/null || fail "nginx did not start: $(tail -3 "$work/nginx/error.log")"
    sleep 0.1
  done
  fail "nginx does not answer on $front"
}
