# vetrina drawing into a window another program lends it (--window-id), as a screensaver's
# settings dialog does with its preview: the picture covers the whole window, and still covers it
# after the lender resizes it, larger and smaller. Usage: lent_window_test.sh VETRINA LENDING_WINDOW
vetrina=$1
assets=$(cd "$(dirname "$0")/../../assets" && pwd)
lending_window=$2
source "$(dirname "$0")/session.sh"

coproc lender { exec "$lending_window"; }
started+=("$lender_PID")
read -r -t 30 window <&"${lender[0]}" || fail "no lent window"
ask() { echo "$*" >&"${lender[1]}"; read -r -t 30 answer <&"${lender[0]}" || fail "no answer to '$*'"; }

cd "$tmp"
start "$vetrina" --window-id "$window" --mute --picture "$assets/1.jpg"
vetrina_pid=$last

# Polls until no pixel of the window shows the lender's own colour.
covered() {
  for _ in $(seq 150); do
    ask bare
    ((answer == 0)) && return 0
    sleep 0.2
  done
  fail "$answer pixels of the lent window are bare ($1)"
}

covered "at 320 x 200"
for size in "800 500" "160 90" "320 200"; do
  ask size $size
  covered "at ${size/ / x }"
done
kill -0 "$vetrina_pid" || fail "vetrina ended"
# As a screensaver's hack does, it ends by the signal itself (128 + 15), not with a status.
kill -TERM "$vetrina_pid"
exit_code_of "$vetrina_pid" 10
code=$?
((code == 143)) || fail "vetrina ended with $code on SIGTERM, not by the signal"
echo "vetrina covered the lent window at each size its lender gave it"
