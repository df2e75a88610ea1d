#!/bin/bash
# Runs apt-get with the given arguments as root (through sudo when not root), without questions. Where another
# package manager holds one of its locks (unattended upgrades on a fresh desktop), it says so and waits for it, up to
# APT_LOCK_WAIT_SECONDS (600): apt-get waits for dpkg's lock itself, but apt-get update not for the package lists'.
set -euo pipefail

sudo=()
if ((EUID != 0)); then sudo=(sudo); fi
wait_seconds="${APT_LOCK_WAIT_SECONDS:-600}"
deadline=$((SECONDS + wait_seconds))

# "name (pid)" of each process that holds one of the locks; lslocks (util-linux, on every Debian) reads them.
lock_holders() {
  "${sudo[@]}" lslocks --noheadings --raw --output COMMAND,PID,PATH |
    awk '$3 ~ /^\/var\/lib\/dpkg\/lock(-frontend)?$|^\/var\/lib\/apt\/lists\/lock$|^\/var\/cache\/apt\/archives\/lock$/ {
      print $1 " (" $2 ")" }' | sort -u | paste -sd, - | sed 's/,/, /g'
}

wait_for_the_locks() {
  local holders said=false
  while holders="$(lock_holders)" && [[ -n "$holders" ]]; do
    if ((SECONDS >= deadline)); then
      echo "apt-get: the package manager's lock is still held by $holders after $wait_seconds s; try again later" >&2
      exit 1
    fi
    if ! $said; then
      echo "apt-get: waiting for another package manager to finish: $holders holds its lock" >&2
      said=true
    fi
    sleep 1
  done
  if $said; then echo "apt-get: the lock is free" >&2; fi
}

wait_for_the_locks
# A lock taken again between the wait and apt-get's own try: apt-get waits for dpkg's lock within its timeout, and
# fails at once on the lists' lock, when it is tried again.
until "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 1))" "$@"; do
  status=$?
  if [[ -z "$(lock_holders)" ]]; then exit "$status"; fi
  wait_for_the_locks
done
