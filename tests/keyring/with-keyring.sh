#!/usr/bin/env bash
# Runs a test program against a Secret Service of its own: a private session bus
# (dbus-run-session) with gnome-keyring-daemon holding an unlocked keyring in a fresh home, so
# that nobody's own keyring is reached. When the daemon cannot start at all, the program runs
# with SS_KEYRING_SKIP saying why, and its keyring tests skip with that message.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/ss-keyring.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No display: the keyring must never ask anyone for a password.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

for tool in dbus-run-session gnome-keyring-daemon gdbus; do
  if ! command -v "$tool" >/dev/null; then
    SS_KEYRING_SKIP="$tool is not installed (scripts/install-deps installs it)" "$@"
    exit $?
  fi
done

# The inner shell gets the program as its arguments. Not exec'd: the fresh home goes afterwards.
dbus-run-session -- bash -c '
  printf "ss-keyring-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>"$HOME/daemon.log" &
  daemon=$!
  if ! gdbus wait --session --timeout 20 org.freedesktop.secrets; then
    kill "$daemon" 2>/dev/null
    why=$(tr "\n" " " <"$HOME/daemon.log" | cut -c1-200)
    SS_KEYRING_SKIP="gnome-keyring-daemon did not come up on a private bus: ${why:-no reason given}" "$@"
    exit $?
  fi
  SS_KEYRING_DAEMON=1 "$@"
  status=$?
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  exit $status
' keyring-test "$@"
