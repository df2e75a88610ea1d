#!/bin/bash
# CI: the README's test command and the Debian package's check on the Debian release that the machine does not run
# (Debian 13 on a Debian 12 machine, Debian 12 on a Debian 13 one), in a fresh minbase chroot debootstrapped from
# Debian's archive, as root. The chroot's base, with every package of the set-up installed, is cached under
# /var/cache/mandelbrot-ci, keyed by the release, the week and the scripts that name the packages; the tree is a
# fresh clone of the commit under test, built from nothing, and the chroot is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ((EUID != 0)); then
  echo "other-release.sh: debootstrap and chroot need root" >&2
  exit 1
fi
case "$(. /etc/os-release && echo "${VERSION_ID:-}")" in
12) release=trixie ;;
13) release=bookworm ;;
*)
  echo "other-release.sh: runs on Debian 12 or Debian 13" >&2
  exit 1
  ;;
esac
./scripts/install-packages.sh debootstrap

cache=/var/cache/mandelbrot-ci
# A new base when a list of packages changes, and each week, so that the release's point updates come in.
key="$(cat scripts/setup.sh scripts/install-packages.sh scripts/ci/other-release.sh | sha256sum | cut -c1-16)"
base="$cache/$release-$(date -u +%G-W%V)-$key.tar"
work="$(mktemp -d /var/tmp/mandelbrot-ci.XXXXXX)"
root="$work/root"
# The mounts live in the namespace of in_chroot, which is gone by then: nothing is mounted under the chroot.
trap 'rm -rf --one-file-system "$work"' EXIT

# Runs the command in the chroot as root, in a mount namespace of its own that holds the system's file systems and a
# new /tmp, /run and /dev/shm; they go away with it, however it ends. The chroot's root is a mount point of its own,
# so that the tests' own mount namespaces can change its propagation as on a machine.
in_chroot() {
  unshare --mount --propagation private bash -euc '
    root="$1"
    shift
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    for folder in dev/shm tmp run; do mount -t tmpfs tmpfs "$root/$folder"; done
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      LANG=C.UTF-8 TERM=dumb CI="${CI:-}" "$@"
  ' in_chroot "$root" "$@"
}

SECONDS=0
if [[ -f "$base" ]]; then
  mkdir "$root"
  tar -C "$root" -xf "$base"
  echo "== Debian $release: the cached base $base, unpacked in $SECONDS s"
else
  echo "== Debian $release: debootstrap from http://deb.debian.org/debian"
  debootstrap --variant=minbase --include=git,sudo,ca-certificates "$release" "$root" http://deb.debian.org/debian \
    >"$work/debootstrap.log" || {
    tail -n 20 "$work/debootstrap.log"
    exit 1
  }
  git clone -q "$PWD" "$root/root/packages"
  in_chroot bash -c 'cd /root/packages && ./scripts/setup.sh --packages && apt-get clean'
  rm -rf "$root/root/packages"
  mkdir -p "$cache"
  rm -f "$cache/$release"-*.tar "$cache/$release"-*.tar.part
  tar -C "$root" -cf "$base.part" . && mv "$base.part" "$base"
  echo "== Debian $release: base made and cached as $base in $SECONDS s"
fi

SECONDS=0
git clone -q "$PWD" "$root/root/mandelbrot"
echo "== Debian $release: ./scripts/test.sh and scripts/ci/debian-package.sh on $(git rev-parse --short HEAD)"
in_chroot bash -c 'cd /root/mandelbrot && ./scripts/test.sh && ./scripts/ci/debian-package.sh'
echo "== Debian $release: passed in $SECONDS s"
