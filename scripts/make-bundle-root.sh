#!/bin/sh
# Makes (once) a minimal Debian 12 root without SDL, FFmpeg, fonts or GL, in which the bundle
# test plays a bundled game (tests/game/bundle.sh reads KESTRIN_BUNDLE_ROOT). Kept outside the
# source tree, so that it is made once per machine. Prints the root's path; prints nothing
# (and succeeds) where it cannot be made: not root, no debootstrap, no Debian mirror.
# Usage: scripts/make-bundle-root.sh [DIR]   (default /var/tmp/kestrin-bookworm-root)
root="${1:-/var/tmp/kestrin-bookworm-root}"
if [ -x "$root/bin/sh" ] && [ -e "$root/.kestrin-complete" ]; then echo "$root"; exit 0; fi
[ "$(id -u)" = 0 ] || exit 0
command -v debootstrap >/dev/null 2>&1 || exit 0
mirror="$(sed -n 's/^URIs: *\(http[^ ]*debian\)\/*$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)"
rm -rf "$root"
if debootstrap --variant=minbase bookworm "$root" "${mirror:-http://deb.debian.org/debian}" >"$root.log" 2>&1; then
    touch "$root/.kestrin-complete"
    echo "$root"
else
    echo "make-bundle-root.sh: debootstrap failed (see $root.log); the bundle test will skip its chroot part" >&2
    rm -rf "$root"
fi
exit 0
