# Shared by the desktop tests: a scratch folder, a private Xvfb, and waiting with a time-out.
# Sourced; sets tmp, DISPLAY. Everything started is ended on exit.

for tool in Xvfb xdotool xprop xwd; do
  command -v "$tool" > /dev/null || { echo "skipped: no $tool"; exit 77; }
done

tmp=$(mktemp -d)
started=()
finish() {  # the clients before the server they talk to
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2> /dev/null; done
  wait 2> /dev/null
  rm -rf "$tmp"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts a command in the background and remembers it; its pid in $last.
start() { "$@" & last=$!; started+=("$last"); }

# Polls a command until it succeeds, for up to 30 seconds (a guard against hanging: a busy
# machine starts a compositor or a daemon slowly).
wait_for() {
  for _ in $(seq 300); do "$@" > /dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# The exit code of pid once it ended, or fails when it still runs after $2 seconds.
exit_code_of() {
  for _ in $(seq $(($2 * 10))); do kill -0 "$1" 2> /dev/null || { wait "$1"; return $?; }; sleep 0.1; done
  fail "process $1 still runs after $2 s"
}

# Xvfb picks a free display number itself; one started at the same moment by another program
# may take the same one, and then this one ends: try again.
for attempt in 1 2 3; do
  rm -f "$tmp/display"
  exec 3> "$tmp/display"
  start Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset
  xvfb=$last
  exec 3>&-
  wait_for test -s "$tmp/display" || continue
  export DISPLAY=":$(cat "$tmp/display")"
  wait_for xprop -root -len 0 && sleep 0.5 && kill -0 "$xvfb" 2> /dev/null && break
done
kill -0 "$xvfb" 2> /dev/null || fail "Xvfb did not start"
