# The Debian packages that vetrina needs, by purpose; sourced by tools/run, tools/test and
# tools/bench. install_missing installs only what is not there yet.
build_packages="cmake g++ make pkg-config libsdl2-dev libfreetype-dev libfontconfig-dev
  libjpeg62-turbo-dev libpng-dev libtiff-dev libwebp-dev libsdl2-image-dev libx11-dev libxext-dev
  libx11-xcb-dev libxcb-shm0-dev libxau-dev libxcb-render0-dev libxcb-render-util0-dev
  libxcb-present-dev
  libsdl2-mixer-dev libtomlplusplus-dev fontconfig fonts-dejavu-core fonts-linuxlibertine
  fonts-gfs-neohellenic fonts-wqy-microhei libavformat-dev libavcodec-dev libswresample-dev libavutil-dev"
test_packages="googletest libgtest-dev libgmock-dev xvfb xdotool xclip x11-utils x11-apps libxfixes-dev dpkg-dev
  clang libclang-rt-dev valgrind ffmpeg imagemagick weston openbox xscreensaver lintian appstream
  desktop-file-utils"
bench_packages="libbenchmark-dev libpixman-1-dev libsdl2-ttf-dev time"

install_missing() {
  local missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}
