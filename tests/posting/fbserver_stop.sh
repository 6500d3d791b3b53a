#!/usr/bin/env bash
# Stops the server fbserver_start.sh started under DIR, by its process id.
# Usage: fbserver_stop.sh DIR
set -uo pipefail
dir="$1"
[ -f "$dir/server.pid" ] || { rm -f "$dir/address"; exit 0; }
pid="$(cat "$dir/server.pid")"
# gone SECS: whether the server has ended within SECS seconds (a process
# that has ended but that its parent has not waited for yet included).
gone() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$pid" 2>/dev/null && ! grep -q '^State:[[:space:]]*Z' "/proc/$pid/status" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && grep -qa firebird "/proc/$pid/cmdline" 2>/dev/null; then
  # A server still ending its attachments may take a while on a busy
  # machine; one that has not ended in a minute is killed, and is gone (its
  # port and files let go) before this script returns.
  kill "$pid"
  gone 60 || { kill -9 "$pid" 2>/dev/null; gone 60; } ||
    echo "fbserver_stop.sh: firebird server $pid did not end" >&2
fi
rm -f "$dir/server.pid" "$dir/address"
exit 0
