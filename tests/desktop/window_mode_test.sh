# vetrina --window under a window manager (openbox): a normal window titled "vetrina" that the
# window manager frames, centred on the screen, that the user can move and resize (the picture
# then fills its new size), and that F11 switches to full screen and back; --seconds ends a
# windowed run by itself. Usage: window_mode_test.sh VETRINA WINDOW_PIXEL
vetrina=$1
window_pixel=$2
picture="$(cd "$(dirname "$0")/../../assets" && pwd)/1.jpg"
source "$(dirname "$0")/session.sh"
command -v openbox > /dev/null || { echo "skipped: no openbox"; exit 77; }
export SDL_AUDIODRIVER=dummy
border=0xf0f0f0  # the canvas's own colour, which its outer rows and columns keep

start openbox --sm-disable
wait_for sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || fail "no openbox"

cd "$tmp"
start "$vetrina" --window 640x360 --picture "$picture"
vetrina_pid=$last
wait_for xdotool search --name '^vetrina$' || fail "no window named vetrina"
window=$(xdotool search --name '^vetrina$' | head -1)

info() { xwininfo -id "$window" | sed -n "s/^ *$1: *//p"; }
pixel() { "$window_pixel" "$window" "$@"; }
framed() { xprop -id "$window" _NET_FRAME_EXTENTS | grep -Eq '= [0-9]+, [0-9]+, [1-9]'; }
wait_for framed || fail "no title bar: $(xprop -id "$window" _NET_FRAME_EXTENTS)"
# The picture is drawn (the corner keeps the canvas's colour, the inside does not).
shown() { [ "$(pixel -1 -1)" = $border ] && [ "$(pixel -5 -5)" != $border ]; }
wait_for shown || fail "the window shows no picture: $(pixel -1 -1) $(pixel -5 -5)"

# Centred: the window manager moves the client area by its frame's left and top edges.
x=$(info "Absolute upper-left X") y=$(info "Absolute upper-left Y")
((x >= 320 && x <= 330 && y >= 180 && y <= 220)) || fail "not centred: the client area is at $x,$y"

xdotool windowmove "$window" 40 50
moved() { (($(info "Absolute upper-left X") < 100)); }
wait_for moved || fail "could not be moved: at $(info "Absolute upper-left X")"

# Resized, the presentation is stretched to the new size: the canvas's right border moves to the
# window's new right edge.
xdotool windowsize "$window" 960 540
resized() { [ "$(info Width)x$(info Height)" = 960x540 ]; }
wait_for resized || fail "could not be resized: $(info Width)x$(info Height)"
stretched() { shown && [ "$(pixel 639 100)" != $border ]; }
wait_for stretched || fail "the picture does not follow the size: $(pixel -1 -1) $(pixel 639 100)"

state() { xprop -id "$window" _NET_WM_STATE; }
xdotool windowactivate --sync "$window" key F11
full() { state | grep -q _NET_WM_STATE_FULLSCREEN && [ "$(info Width)" = 1280 ] && shown; }
wait_for full || fail "F11 did not switch to full screen: $(state), $(info Width)"
xdotool key F11
windowed() { ! state | grep -q _NET_WM_STATE_FULLSCREEN && [ "$(info Width)" = 960 ] && shown; }
wait_for windowed || fail "F11 did not switch back: $(state), $(info Width)"

kill -0 "$vetrina_pid" || fail "vetrina ended"
xdotool key Escape
exit_code_of "$vetrina_pid" 20 || fail "vetrina ended with $? on Escape"

# With the sound output the machine has (none, on most test machines): not a word from the
# libraries beneath, at most the program's own note that it plays without music.
start env -u SDL_AUDIODRIVER "$vetrina" --window 320x200 --seconds 2 --picture "$picture" \
  2> "$tmp/err"
exit_code_of "$last" 60 || fail "vetrina --seconds 2 ended with $?"
grep -v -x "vetrina: no sound output could be opened; playing without music (--mute does not look for one)" \
  "$tmp/err" && fail "more on standard error than the note on the music"
echo "vetrina's window was framed, centred, moved, resized, switched by F11; --seconds ended one"
