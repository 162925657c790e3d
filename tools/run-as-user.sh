#!/usr/bin/env bash
# Runs a test program as an unprivileged account, so that checks of file modes, folder creation
# and access cannot pass only because root may do anything (CI runs as root).
#   run-as-user.sh PROGRAM [ARGUMENTS...]
# As root: makes a throw-away account with its own home, temporary and runtime folders, runs the
# program through setpriv and removes the account again. As anyone else: runs the program as is.
# Exits 77, which CTest reports as a skip, when the program cannot be run as another account.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
for tool in useradd userdel setpriv; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed, so nothing runs as an unprivileged account"
    exit 77
  fi
done

name=orvt-$$
work=$(mktemp -d)
cleanup() {
  userdel "$name" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$name"
uid=$(id -u "$name")
gid=$(id -g "$name")
as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --)

chmod 755 "$work"
mkdir -m 700 "$work/home" "$work/tmp" "$work/run"
chown "$uid:$gid" "$work/home" "$work/tmp" "$work/run"
if ! "${as_user[@]}" test -x "$1"; then
  echo "SKIPPED: the account $name cannot reach $1 (a folder above it is closed to others)"
  exit 77
fi

echo "running as $name (uid $uid): $*"
status=0
env HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    "${as_user[@]}" "$@" || status=$?
exit "$status"
