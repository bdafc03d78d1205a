# vetrina under a window manager (openbox) with a dock: its window is in the full-screen state,
# named "vetrina" (title and class), covers the screen above the dock, has the focus at start,
# hides the mouse pointer (shown while the mouse moves, hidden again once it rests), and Escape
# ends it with 0. Usage: openbox_test.sh VETRINA DOCK_WINDOW POINTER_SHOWN
vetrina=$1
dock_window=$2
pointer_shown=$3
source "$(dirname "$0")/session.sh"
command -v openbox > /dev/null || { echo "skipped: no openbox"; exit 77; }

start openbox --sm-disable
wait_for sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || fail "no openbox"
start "$dock_window" > "$tmp/dock"
wait_for test -s "$tmp/dock" || fail "no dock"
dock=$(cat "$tmp/dock")

cd "$tmp"
start "$vetrina" --picture "$(dirname "$0")/../../assets/1.jpg"
vetrina_pid=$last
wait_for xdotool search --name '^vetrina$' || fail "no window named vetrina"
window=$(xdotool search --name '^vetrina$' | head -1)

property() { xprop -id "$window" "$1"; }
wait_for sh -c "xprop -id $window _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN" ||
  fail "not in the full-screen state: $(property _NET_WM_STATE)"
property _NET_WM_NAME | grep -q '= "vetrina"$' || fail "_NET_WM_NAME: $(property _NET_WM_NAME)"
property WM_CLASS | grep -q '"vetrina"$' || fail "WM_CLASS: $(property WM_CLASS)"
xwininfo -id "$window" | grep -q 'geometry 1280x720+0+0' ||
  fail "does not cover the screen: $(xwininfo -id "$window" | grep geometry)"

# The focus is the presentation's from the start.
active=$(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')
((active == window)) || fail "the focus is on $active, not on $window"
# _NET_CLIENT_LIST_STACKING lists bottom to top: the presentation comes after the dock.
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
order=""
for w in $stacking; do
  ((w == window)) && order="${order}v"
  ((w == dock)) && order="${order}d"
done
[ "$order" = "dv" ] || fail "stacking (bottom to top) is '$order', not the dock below vetrina"

# The pointer: hidden at start, shown when the mouse moves, hidden again after a rest.
pointer_is() { [ "$("$pointer_shown")" = "$1" ]; }
wait_for pointer_is hidden || fail "the pointer is $("$pointer_shown") at start"
xdotool mousemove 200 300
wait_for pointer_is shown || fail "the pointer stays hidden when the mouse moves"
wait_for pointer_is hidden || fail "the pointer stays shown once the mouse rests"

xdotool key Escape
exit_code_of "$vetrina_pid" 20 || fail "vetrina ended with $?"
echo "vetrina was full screen above the dock with the focus, hid the pointer, and ended on Escape"
