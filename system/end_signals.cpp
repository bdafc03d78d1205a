#include "system/end_signals.h"

#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <thread>

#include "system/output_file.h"

namespace vetrina {
namespace {

// A signal handler can reach nothing but state of the process; these are all there is.
std::atomic<bool> end_signalled{false};
std::atomic<int> end_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
sem_t end_wake;  // posted by the handler (sem_post is async-signal-safe)
InputSink* end_input = nullptr;
std::atomic<bool> close_posted{false};
std::atomic<std::uint64_t> passes{0};  // polls of the frame loop: it is alive
std::atomic<bool> finishing{false};

extern "C" void OnEndSignal(int signal_number) {
  int none = 0;  // the first signal is the one kept, and it is kept before it is seen
  end_signal.compare_exchange_strong(none, signal_number);
  if (!end_signalled.exchange(true)) sem_post(&end_wake);
}

void Catch(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

sigset_t EndingSignals() {
  sigset_t ends;
  sigemptyset(&ends);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, s);
  return ends;
}

std::chrono::nanoseconds ProcessorTime() {
  timespec t = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

[[noreturn]] void EndNow() {
  RemoveLiveTemporaries();
  _exit(0);
}

// Once the finish began, only its bound counts.
[[noreturn]] void BoundTheFinish(std::chrono::steady_clock::time_point from) {
  std::this_thread::sleep_until(from + kFinishBound);
  EndNow();
}

// Waits for the first signal, then ends a program that does not take it.
void Watch() {
  while (sem_wait(&end_wake) != 0 && errno == EINTR) {
  }
  const auto signalled = std::chrono::steady_clock::now();
  if (finishing.load()) BoundTheFinish(signalled);
  for (;;) {
    const std::uint64_t passesBefore = passes.load();
    const auto processorBefore = ProcessorTime();
    std::this_thread::sleep_for(kEndGrace);
    if (finishing.load()) BoundTheFinish(std::chrono::steady_clock::now());
    const bool looping = passes.load() != passesBefore;
    const bool computing = ProcessorTime() - processorBefore >= kEndGrace / 10;
    if (!looping && !computing) EndNow();
    if (std::chrono::steady_clock::now() - signalled > kFinishBound) EndNow();
  }
}

}  // namespace

void CatchEndSignals() {
  static std::once_flag caught;
  std::call_once(caught, [] {
    sem_init(&end_wake, 0, 0);
    // Every signal goes to another thread than the watchdog, which is then free to act.
    const sigset_t ends = EndingSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ends, &previous);
    std::thread(Watch).detach();
    for (int s : {SIGINT, SIGTERM, SIGHUP}) Catch(s);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &ends, nullptr);
  });
}

void InstallEndSignals(InputSink& input) {
  CatchEndSignals();
  end_input = &input;
  close_posted.store(false);
}

bool PollEndSignals() {
  passes.fetch_add(1, std::memory_order_relaxed);
  if (!end_signalled.load(std::memory_order_relaxed)) return false;
  if (!close_posted.load() && end_input != nullptr) {
    end_input->PostClose();
    close_posted.store(true);
  }
  return true;
}

void BeginFinish() { finishing.store(true); }

int EndSignal() { return end_signal.load(std::memory_order_relaxed); }

}  // namespace vetrina
