# vetrina on a desktop of two monitors: weston nested in Xvfb with two outputs, each in an X
# window of its own, side by side. `--display N` shows the presentation on output N and leaves the
# other as it was; a monitor that is not there is an error. Usage: monitors_test.sh VETRINA
vetrina=$1
assets=$(cd "$(dirname "$0")/../../assets" && pwd)
source "$(dirname "$0")/session.sh"
command -v weston > /dev/null || { echo "skipped: no weston"; exit 77; }

export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
start weston --backend=x11-backend.so --use-pixman --width=640 --height=360 --output-count=2 \
  --socket=wl-vetrina --idle-time=0 --no-config --log="$tmp/weston.log"
wait_for test -S "$XDG_RUNTIME_DIR/wl-vetrina" || fail "weston did not start"
wait_for sh -c "[ \$(xdotool search --class weston | wc -l) = 2 ]" || fail "not two outputs"
outputs=($(xdotool search --class weston))
xdotool windowmove "${outputs[1]}" 640 0  # both come up at the top left

# The bottom 200 rows of output N's window (640 x 4 bytes a row), below weston's panel and clock.
bottom() { xwd -id "${outputs[$1]}" -silent | tail -c $((200 * 2560)); }
sleep 1
for n in 0 1; do bottom $n > "$tmp/desktop$n"; done
changed() { bottom "$1" > "$tmp/now" && ! cmp -s "$tmp/desktop$1" "$tmp/now"; }
unchanged() { ! changed "$1"; }

cd "$tmp"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # as in wayland_test.sh
on_wayland=(env -u DISPLAY WAYLAND_DISPLAY=wl-vetrina SDL_VIDEODRIVER=wayland)
for n in 0 1; do
  other=$((1 - n))
  start "${on_wayland[@]}" "$vetrina" --display "$n" --mute --picture "$assets/1.jpg"
  vetrina_pid=$last
  wait_for changed "$n" || fail "nothing was shown on output $n"
  sleep 0.5
  changed "$other" && fail "--display $n drew on output $other too"
  kill -TERM "$vetrina_pid"
  exit_code_of "$vetrina_pid" 20 || fail "vetrina --display $n ended with $?"
  wait_for unchanged "$n" || fail "output $n did not come back to weston's desktop"
done

"${on_wayland[@]}" "$vetrina" --display 2 --mute --picture "$assets/1.jpg" 2> "$tmp/err" &&
  fail "--display 2 of two monitors ran"
said="vetrina: --display 2: no such monitor; there are 2 monitors (0 to 1)"
grep -qxF "$said" "$tmp/err" || fail "--display 2 of two monitors: $(cat "$tmp/err")"
echo "--display picked each of two monitors and refused a third: $said"
