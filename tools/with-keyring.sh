#!/usr/bin/env bash
# Runs a command on a private session bus with an unlocked keyring (gnome-keyring's Secret
# Service) in a throw-away home, so the Secret Service path of key protection runs for real.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data
# No screen for the keyring's prompter: a prompt to unlock is dismissed at once, never shown on
# the screen of whoever runs the tests.
unset DISPLAY WAYLAND_DISPLAY
dbus-run-session -- sh -c '
  printf "%s" "keyring-for-tests" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' sh "$@"
