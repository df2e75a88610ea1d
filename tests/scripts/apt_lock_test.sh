#!/bin/bash
# The scripts' apt-get with the package manager's lock held by another process, as unattended upgrades hold it on a
# fresh desktop: it says that it waits, names the holder, and goes on once the lock is free; or gives up after its
# time. Run as root alone, since it takes dpkg's real lock ("apt-get check", which changes nothing).
set -euo pipefail
apt_get="$1"
if ((EUID != 0)); then
  echo "SKIP: needs root to take dpkg's lock"
  exit 77
fi
work="$(mktemp -d)"
holder=
cleanup() {
  if [[ -n "$holder" ]]; then kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Holds dpkg's locks, as dpkg and apt take them (fcntl), for $1 seconds, once it has said so on its standard output.
hold_the_lock() {
  /usr/bin/python3 -c '
import fcntl, os, sys, time
for path in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock"):
    fcntl.lockf(os.open(path, os.O_RDWR | os.O_CREAT, 0o640), fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", flush=True)
time.sleep(float(sys.argv[1]))
' "$1" >"$work/held" &
  holder=$!
  for _ in $(seq 100); do
    if [[ -s "$work/held" ]]; then return; fi
    sleep 0.05
  done
  echo "the lock could not be taken"
  exit 1
}

# Runs the scripts' apt-get check, with the environment's assignments given, into $status, $err and $milliseconds.
call() {
  local start=${EPOCHREALTIME/./}
  set +e
  env "$@" "$apt_get" check >/dev/null 2>"$work/err"
  status=$?
  set -e
  milliseconds=$(((${EPOCHREALTIME/./} - start) / 1000))
  err="$(cat "$work/err")"
}

# Free: no word of waiting.
call
[[ $status -eq 0 ]] || fail "free lock: status $status: $err"
[[ "$err" != *waiting* ]] || fail "free lock: it says it waits: $err"

# Held for three seconds: it waits, says so once with the holder's name and process, and runs after.
hold_the_lock 3
call
[[ $status -eq 0 ]] || fail "held lock: status $status: $err"
((milliseconds >= 2000)) || fail "held lock: done after $milliseconds ms, before the lock was free"
[[ "$(grep -c "waiting for another package manager to finish: python3 ($holder) holds its lock" <<<"$err")" == 1 ]] ||
  fail "held lock: it does not say once that it waits for python3 ($holder): $err"
wait "$holder"
holder=

# Held for longer than it waits: it gives up with status 1 and says why.
hold_the_lock 30
call APT_LOCK_WAIT_SECONDS=1
[[ $status -eq 1 ]] || fail "lock held too long: status $status"
[[ "$err" == *"still held by python3 ($holder) after 1 s"* ]] || fail "lock held too long: $err"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "apt-get lock: all checks passed"
