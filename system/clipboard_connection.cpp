// vetrina: the clipboard reader's own XCB connection.
//
// xcb_connect waits for the server's answer to the connection's set-up without a bound, and XCB
// may wait on its socket without a bound later too (a flush into a full socket, a read inside
// xcb_poll_for_reply, seen against a stopped server). So the socket is opened here (a local
// display's unix socket, or TCP), its cookie found in the authority file as XCB finds it, and
// the set-up handed to xcb_connect_to_fd while a watchdog thread stands ready to shut the socket
// down at the deadline: XCB's wait then ends and the connection comes back with an error. The
// watchdog stays with the connection until it is closed, and holds its own descriptor of the
// socket, so it never touches a descriptor that XCB closed and the process reused.
#include "system/clipboard_connection.h"

#include <X11/Xauth.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace vetrina {

namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// What DISPLAY names: a host (empty for the local unix socket), a display and a screen number.
struct DisplayName {
  std::string host;
  int display = 0;
  int screen = 0;
};

std::optional<DisplayName> ParseDisplay() {
  char* host = nullptr;
  DisplayName out;
  if (!xcb_parse_display(nullptr, &host, &out.display, &out.screen)) return std::nullopt;
  out.host = host;
  std::free(host);
  return out;
}

// Connects a non-blocking socket, waiting for a TCP connection at most until the deadline.
bool ConnectBy(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  if (connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS) return false;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd p{fd, POLLOUT, 0};
  if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

Fd Socket(int family) { return Fd(socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)); }

// The local server's socket: the abstract name first, then the file, as XCB tries them.
Fd ConnectLocal(int display, Clock::time_point deadline) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t skip = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    if (path.size() + skip >= sizeof address.sun_path) return Fd();
    std::memcpy(address.sun_path + skip, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + skip + path.size() + !abstract);
    Fd fd = Socket(AF_UNIX);
    if (fd.Get() >= 0 &&
        ConnectBy(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length, deadline))
      return fd;
  }
  return Fd();
}

Fd ConnectTcp(const std::string& host, int display, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(6000 + display).c_str(), &hints, &found) != 0)
    return Fd();
  Fd out;
  for (const addrinfo* a = found; a && out.Get() < 0; a = a->ai_next) {
    Fd fd = Socket(a->ai_family);
    if (fd.Get() < 0 || !ConnectBy(fd.Get(), a->ai_addr, a->ai_addrlen, deadline)) continue;
    const int on = 1;  // requests go out at once, as XCB's own sockets do
    setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    out = std::move(fd);
  }
  freeaddrinfo(found);
  return out;
}

// The address families of the authority file for remote hosts (FamilyLocal is Xauth.h's).
constexpr unsigned short kFamilyInternet = 0;
constexpr unsigned short kFamilyInternet6 = 6;

struct DisposeAuth {
  void operator()(Xauth* a) const { XauDisposeAuth(a); }
};

// The cookie for the server at the other end of `fd`, looked up as XCB does: a local or
// loopback peer by this host's name, another by its address.
std::unique_ptr<Xauth, DisposeAuth> FindCookie(int fd, int display) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return nullptr;
  unsigned short family = FamilyLocal;
  std::string address;
  if (peer.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
    if ((ntohl(in.s_addr) >> 24) != 127) {
      family = kFamilyInternet;
      address.assign(reinterpret_cast<const char*>(&in), sizeof in);
    }
  } else if (peer.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&in6) && in6.s6_addr[12] != 127) {
      family = kFamilyInternet;
      address.assign(reinterpret_cast<const char*>(in6.s6_addr) + 12, 4);
    } else if (!IN6_IS_ADDR_LOOPBACK(&in6) && !IN6_IS_ADDR_V4MAPPED(&in6)) {
      family = kFamilyInternet6;
      address.assign(reinterpret_cast<const char*>(&in6), sizeof in6);
    }
  }
  if (family == FamilyLocal) {
    std::array<char, HOST_NAME_MAX + 1> host{};
    if (gethostname(host.data(), host.size() - 1) != 0) return nullptr;
    address = host.data();
  }
  const std::string number = std::to_string(display);
  char name[] = "MIT-MAGIC-COOKIE-1";
  char* names[] = {name};
  int lengths[] = {static_cast<int>(sizeof name - 1)};
  return std::unique_ptr<Xauth, DisposeAuth>(XauGetBestAuthByAddr(
      family, static_cast<unsigned short>(address.size()), address.data(),
      static_cast<unsigned short>(number.size()), number.data(), 1, names, lengths));
}

}  // namespace

// Shuts a socket down at a deadline unless Disarm comes first; joined on destruction.
class SocketWatchdog {
 public:
  SocketWatchdog(int fd, Clock::time_point deadline)
      : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0)), thread_([this, deadline] { Watch(deadline); }) {}
  ~SocketWatchdog() {
    Disarm();
    thread_.join();
  }
  SocketWatchdog(const SocketWatchdog&) = delete;
  SocketWatchdog& operator=(const SocketWatchdog&) = delete;

  void Disarm() {
    const std::lock_guard lock(mutex_);
    disarmed_ = true;
    wake_.notify_one();
  }
  bool Fired() {
    const std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  void Watch(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (wake_.wait_until(lock, deadline, [this] { return disarmed_; })) return;
    fired_ = true;
    shutdown(fd_.Get(), SHUT_RDWR);
  }

  Fd fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool disarmed_ = false;
  bool fired_ = false;
  std::thread thread_;
};

XcbConnection::XcbConnection(xcb_connection_t* c, xcb_window_t root, ClipboardOutcome failure,
                             std::unique_ptr<SocketWatchdog> watchdog)
    : c_(c), root_(root), failure_(failure), watchdog_(std::move(watchdog)) {}
XcbConnection::XcbConnection(XcbConnection&&) noexcept = default;
XcbConnection::~XcbConnection() = default;

bool XcbConnection::PastDeadline() const { return watchdog_ && watchdog_->Fired(); }

namespace {

// The root window of screen `number` of the connection's set-up.
xcb_window_t RootOf(xcb_connection_t* c, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (; it.rem > 0 && number > 0; --number) xcb_screen_next(&it);
  return it.rem > 0 ? it.data->root : XCB_NONE;
}

XcbConnection NoConnection(ClipboardOutcome why) { return {nullptr, XCB_NONE, why}; }

XcbConnection Checked(xcb_connection_t* c, int screen, ClipboardOutcome why,
                      std::unique_ptr<SocketWatchdog> watchdog = nullptr) {
  const xcb_window_t root = xcb_connection_has_error(c) ? XCB_NONE : RootOf(c, screen);
  if (root == XCB_NONE) {
    xcb_disconnect(c);
    return NoConnection(why);
  }
  return {c, root, ClipboardOutcome::Read, std::move(watchdog)};
}

// A display name of another form (a protocol before the host, a socket's path): XCB opens it
// itself, with its own unbounded wait for the set-up.
XcbConnection ConnectUnbounded() {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  return Checked(c, screen, ClipboardOutcome::NoDisplay);
}

}  // namespace

XcbConnection OpenXcbConnection(Clock::time_point deadline) {
  const std::optional<DisplayName> name = ParseDisplay();
  if (!name) return NoConnection(ClipboardOutcome::NoDisplay);
  const bool local = name->host.empty() || name->host == "unix";
  if (!local && name->host.find('/') != std::string::npos) return ConnectUnbounded();
  Fd fd = local ? ConnectLocal(name->display, deadline)
                : ConnectTcp(name->host, name->display, deadline);
  if (fd.Get() < 0) return NoConnection(ClipboardOutcome::NoDisplay);
  const auto cookie = FindCookie(fd.Get(), name->display);
  xcb_auth_info_t auth{};
  if (cookie) {
    auth = {cookie->name_length, cookie->name, cookie->data_length, cookie->data};
  }
  std::unique_ptr<SocketWatchdog> watchdog;
  try {
    watchdog = std::make_unique<SocketWatchdog>(fd.Get(), deadline);
  } catch (const std::system_error&) {  // no thread to be had: no bound, so no connection
    return NoConnection(ClipboardOutcome::Failed);
  }
  xcb_connection_t* c = xcb_connect_to_fd(fd.Release(), cookie ? &auth : nullptr);  // XCB's now
  const bool late = watchdog->Fired();
  return Checked(c, name->screen, late ? ClipboardOutcome::TimedOut : ClipboardOutcome::NoDisplay,
                 std::move(watchdog));
}

}  // namespace vetrina
