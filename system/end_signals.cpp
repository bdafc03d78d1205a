#include "system/end_signals.h"

#include <atomic>
#include <csignal>

namespace vetrina {
namespace {

// A signal handler can reach nothing but state of the process; these three are all there is.
std::atomic<bool> end_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);
InputSink* end_input = nullptr;
bool close_posted = false;

extern "C" void OnEndSignal(int) { end_signalled.store(true, std::memory_order_relaxed); }

void Catch(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallEndSignals(InputSink& input) {
  end_input = &input;
  close_posted = false;
  Catch(SIGINT);
  Catch(SIGTERM);
}

bool PollEndSignals() {
  if (!end_signalled.load(std::memory_order_relaxed)) return false;
  if (!close_posted && end_input != nullptr) {
    close_posted = true;
    end_input->PostClose();
  }
  return true;
}

}  // namespace vetrina
