# vetrina on a Wayland compositor: weston nested in Xvfb through its X11 back-end. The picture
# shows (weston's window changes from its own desktop), a click and keys arrive, Escape ends it
# with 0; the compositor killed under it ends it with one line and 4, as the X server's end does.
# Usage: wayland_test.sh VETRINA
vetrina=$1
source "$(dirname "$0")/session.sh"
command -v weston > /dev/null || { echo "skipped: no weston"; exit 77; }

export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
start weston --backend=x11-backend.so --use-pixman --width=640 --height=360 --socket=wl-vetrina \
  --idle-time=0 --no-config --log="$tmp/weston.log"
weston_pid=$last
wait_for test -S "$XDG_RUNTIME_DIR/wl-vetrina" || fail "weston did not start"
wait_for xdotool search --class weston || fail "no weston window"
weston_window=$(xdotool search --class weston | head -1)
# Rows 300 to 359 of the screen: the bottom of weston's output, below its panel and its clock.
# The root's pixels end the dump, 1280 x 4 bytes a row.
bottom() { xwd -root -silent | tail -c $(((720 - 300) * 5120)) | head -c $((60 * 5120)); }
sleep 1
bottom > "$tmp/before"

cd "$tmp"
# In the sanitizer build: SDL's Wayland driver is loaded and unloaded at run time, and
# LeakSanitizer cannot name (or so suppress) what libwayland-client keeps of it; the other runs
# keep their leak checks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
start env -u DISPLAY WAYLAND_DISPLAY=wl-vetrina SDL_VIDEODRIVER=wayland "$vetrina" \
  --picture "$(dirname "$0")/../../assets/1.jpg" 2> "$tmp/vetrina.err"
vetrina_pid=$last
# weston's output, shown in its X11 window, changes once vetrina draws.
shown() { bottom > "$tmp/now" && ! cmp -s "$tmp/before" "$tmp/now"; }
wait_for shown || fail "nothing was shown"
# Weston's window is at the top left of the screen and has the X focus; it passes the keys on
# to the surface it activated.
xdotool windowfocus --sync "$weston_window" mousemove 320 180 click 1
sleep 0.5
kill -0 "$vetrina_pid" || fail "vetrina ended early"
xdotool key Escape
exit_code_of "$vetrina_pid" 20 || fail "vetrina ended with $?: $(cat "$tmp/vetrina.err")"
# Nothing from the libraries beneath (xkbcommon, libwayland, ALSA), at most the note on the music.
grep -v "^vetrina: no sound output could be opened; playing without music" "$tmp/vetrina.err" &&
  fail "more on standard error than the note on the music"
echo "vetrina showed, took input and ended on Escape under weston"

start env -u DISPLAY WAYLAND_DISPLAY=wl-vetrina SDL_VIDEODRIVER=wayland "$vetrina" \
  --mute --picture "$(dirname "$0")/../../assets/1.jpg" 2> "$tmp/vetrina.err"
vetrina_pid=$last
sleep 2
kill -0 "$vetrina_pid" || fail "vetrina ended early: $(cat "$tmp/vetrina.err")"
kill -9 "$weston_pid"
exit_code_of "$vetrina_pid" 20
code=$?
[ "$code" = 4 ] || fail "vetrina ended with $code after the compositor's end: $(cat "$tmp/vetrina.err")"
[ "$(tail -1 "$tmp/vetrina.err")" = "vetrina: the connection to the Wayland compositor was lost" ] ||
  fail "the last line was not the compositor's end: $(cat "$tmp/vetrina.err")"
echo "the compositor's end ended vetrina with 4 and its line"
