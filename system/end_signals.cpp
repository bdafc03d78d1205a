#include "system/end_signals.h"

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

namespace vetrina {
namespace {

// A signal handler can reach nothing but state of the process; these are all there is.
std::atomic<bool> end_signalled{false};
std::atomic<int> end_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
sem_t end_wake;  // posted by the handler (sem_post is async-signal-safe)
InputSink* end_input = nullptr;
std::atomic<bool> close_posted{false};  // the frame loop took the signal: it ends by itself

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

// Waits for the first signal and gives the program its grace to take it; ends a program that
// has not.
void Watch() {
  while (sem_wait(&end_wake) != 0 && errno == EINTR) {
  }
  std::this_thread::sleep_for(kEndGrace);
  if (!close_posted.load()) _exit(0);
}

}  // namespace

void CatchEndSignals() {
  static std::once_flag caught;
  std::call_once(caught, [] {
    sem_init(&end_wake, 0, 0);
    // Every signal goes to another thread than the watchdog, which is then free to act.
    sigset_t ends, previous;
    sigemptyset(&ends);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, s);
    pthread_sigmask(SIG_BLOCK, &ends, &previous);
    std::thread(Watch).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) Catch(s);
  });
}

void InstallEndSignals(InputSink& input) {
  CatchEndSignals();
  end_input = &input;
  close_posted.store(false);
}

bool PollEndSignals() {
  if (!end_signalled.load(std::memory_order_relaxed)) return false;
  if (!close_posted.load() && end_input != nullptr) {
    end_input->PostClose();
    close_posted.store(true);
  }
  return true;
}

int EndSignal() { return end_signal.load(std::memory_order_relaxed); }

}  // namespace vetrina
