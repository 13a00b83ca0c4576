#!/usr/bin/env bash
# Soak of z810ctl log: z810sim streaming at its fastest rate (1000 Hz), then
# `z810ctl log` for SECONDS (first argument, default 120). Prints z810ctl's
# resident memory every minute, then the weight replies the simulator sent
# against the samples in the log file (none may be lost) and memory per
# sample. A benchmark that prints figures, never a pass/fail test.
# Uses the programs in BUILD_DIR (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
seconds=${1:-120}
work=$(mktemp -d)
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT

"$BUILD_DIR/bin/z810sim" --listen 127.0.0.1:0 --stream-hz 1000 --log "$work/sim.log" >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^listening on //p' "$work/sim.out")
[ -n "$port" ] || { echo "z810sim did not start" >&2; exit 1; }

"$BUILD_DIR/bin/z810ctl" --tcp "127.0.0.1:$port" log -o "$work/soak.log" --duration "$seconds" 2>"$work/ctl.err" &
ctl=$!
rss() { awk '/^VmRSS/ {print $2}' "/proc/$ctl/status" 2>/dev/null || echo -; }
start=$(date +%s)
sleep 2
first=$(rss)
latest=$first
echo "z810ctl RSS after 2 s: $first KiB"
while kill -0 $ctl 2>/dev/null; do
  for _ in $(seq 60); do kill -0 $ctl 2>/dev/null || break; sleep 1; done
  if kill -0 $ctl 2>/dev/null; then
    latest=$(rss)
    echo "$(( $(date +%s) - start )) s: RSS $latest KiB, CPU $(ps -o times= -p $ctl) s"
  fi
done
wait $ctl && code=0 || code=$?
echo "z810ctl exit status $code; its last lines:"
tail -n 3 "$work/ctl.err" | tr '\r' '\n' | grep -v '^$' | tail -n 3

# Weight replies (they hold commas) the simulator sent after the log's start.
sent=$(awk '/ tcp1 < MSV\?,0/ {on=1; next} on && / tcp1 > .*,/ {n++} END {print n+0}' "$work/sim.log")
samples=$(( $(wc -l <"$work/soak.log") - 2 ))
echo "weight replies sent by the simulator $sent, samples in the file $samples, lost $(( sent - samples ))"
echo "file $(stat -c %s "$work/soak.log") bytes; RSS $first -> $latest KiB (last minute's figure)"
