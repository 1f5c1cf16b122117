# Starts and stops the store simulator for the scripts that need a live store.
# Source it, then:
#   start_simulator SIMULATOR WORK-DIR [extra simulator arguments]
#     runs it on a free loopback port (its standard error in WORK-DIR/sim.log)
#     and sets sim_pid and base_url; exits 1 when it does not start.
#   stop_simulator
#     stops it, if it runs; safe to call from an EXIT trap more than once.
sim_pid=""
base_url=""

start_simulator() {
  local sim="$1" work="$2"
  shift 2
  # The simulator prints "listening on 127.0.0.1:PORT" once it serves. The
  # file exists before the simulator starts, so the first read never fails.
  : >"$work/sim.out"
  "$sim" --port 0 "$@" >"$work/sim.out" 2>"$work/sim.log" &
  sim_pid=$!
  local port=""
  for _ in $(seq 100); do
    port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$work/sim.out")"
    [ -n "$port" ] && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "the simulator did not start" >&2
    cat "$work/sim.log" >&2
    exit 1
  fi
  base_url="http://127.0.0.1:$port"
}

stop_simulator() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
