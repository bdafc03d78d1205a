# vetrina as xscreensaver's hack: the daemon (run as an unprivileged user, since it launches no
# hacks as root) starts it on activation with the hack's own single-dash form; vetrina draws into
# the daemon's window and shows none of its own; it writes nothing to standard error; on
# deactivation it ends by the daemon's SIGTERM, as the daemon expects (its verbose log says
# nothing abnormal), and leaves no process; the turned glyphs it rendered stay in the user's
# cache for its next start. Usage: xscreensaver_test.sh VETRINA
vetrina=$1
source "$(dirname "$0")/session.sh"
for tool in xscreensaver xscreensaver-command runuser; do
  command -v "$tool" > /dev/null || { echo "skipped: no $tool"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "skipped: needs root to run the daemon as nobody"; exit 77; }
runuser -u nobody -- test -x "$vetrina" || { echo "skipped: nobody cannot run $vetrina"; exit 77; }

home="$tmp/home"
mkdir "$home"
cp "$(dirname "$0")/../../assets/1.jpg" "$home/"
cat > "$home/.xscreensaver" << CONFIG
mode: one
selected: 0
lock: False
fade: False
unfade: False
splash: False
timeout: 1:00:00
programs: "vetrina" sh -c 'exec $vetrina -root 2>> $home/vetrina.err'
CONFIG
chown -R nobody "$home"
chmod a+rx "$tmp"
# The user's own cache, as a desktop session has it (not the test run's).
as_nobody() {
  runuser -u nobody -- env -u XDG_CACHE_HOME HOME="$home" DISPLAY="$DISPLAY" "$@"
}

cd "$home"
start as_nobody sh -c 'exec xscreensaver --no-splash --verbose 2> daemon.log'
wait_for as_nobody xscreensaver-command -version || fail "the daemon did not come up"
as_nobody xscreensaver-command -activate > /dev/null || fail "activate"

hack() { pgrep -u nobody -x vetrina; }
# The window the daemon handed to the hack it runs.
handed_window() {
  local pid
  pid=$(hack | head -1) && [ -n "$pid" ] &&
    saver=$(tr '\0' '\n' < "/proc/$pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p') &&
    [ -n "$saver" ]
}
wait_for handed_window || fail "xscreensaver ran no vetrina with an XSCREENSAVER_WINDOW"

# The daemon's window shows the picture (it starts black); vetrina made no window of its own.
drawn() { xwd -id "$saver" -silent | tail -c 200000 | tr -d '\0' | grep -q .; }
wait_for drawn || fail "nothing was drawn into the daemon's window $saver"
xdotool search --onlyvisible --classname vetrina && fail "vetrina showed a window of its own"

# Cycling ends the running hack with SIGTERM and starts the next; the daemon reaps the first and
# logs how it ended.
as_nobody xscreensaver-command -cycle > /dev/null || fail "cycle"
wait_for grep -q "child pid .* exited" "$home/daemon.log" || fail "the daemon logged no hack's end"
grep "child pid .* exited" "$home/daemon.log" | grep -v "exited normally with SIGTERM" &&
  fail "the daemon saw vetrina end in a way it does not expect"

as_nobody xscreensaver-command -deactivate > /dev/null || fail "deactivate"
for _ in $(seq 200); do hack > /dev/null || break; sleep 0.1; done
hack > /dev/null && fail "vetrina still runs after the deactivation: $(hack)"
# vetrina met the window's end with no X error, and said nothing at all on the way.
if [ -s "$home/vetrina.err" ]; then
  cat "$home/vetrina.err"
  fail "vetrina wrote to standard error as a screensaver"
fi
grep -i "abnormal" "$home/daemon.log" && fail "the daemon saw something end abnormally"
# The hacks kept the turned glyphs for the next in the user's cache, the user's alone.
glyphs="$home/.cache/vetrina/turned-glyphs"
[ "$(stat -c '%U %a' "$glyphs" 2>/dev/null)" = "nobody 600" ] ||
  fail "no glyph file of nobody's alone at $glyphs: $(ls -la "$home/.cache/vetrina" 2>&1)"
[ "$(stat -c '%a' "$home/.cache/vetrina")" = 700 ] || fail "the cache folder is not nobody's alone"
size=$(stat -c %s "$glyphs")
[ "$size" -gt 16 ] || fail "the hacks kept no glyph ($size bytes)"
echo "vetrina drew into xscreensaver's window $saver and ended with it, keeping $size bytes of glyphs"
