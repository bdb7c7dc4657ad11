// The stop signals' handlers, the run's deadline and the safe points' check. The handlers only
// store the signal's number; everything else happens at a safe point in the run's own thread.
#include "platform/run_stop.h"

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>

#include "platform/log.h"

namespace seatrelay::platform {
namespace {

volatile std::sig_atomic_t noted = 0;  // the first stop signal's number; 0: none
bool raised = false;                   // the stop's fatal line has been written
std::optional<std::chrono::steady_clock::time_point> deadline;
std::chrono::seconds deadlineLimit{0};

extern "C" void onStopSignal(int signal) {
  if (noted != 0) {
    // A second signal: the operator insists. End as the signal does by default.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  noted = signal;
}

constexpr std::chrono::milliseconds kWaitSlice{100};

}  // namespace

std::string signalStopLine(int signal) {
  return std::string("Arrêt demandé par le signal ") + (signal == SIGINT ? "SIGINT" : "SIGTERM");
}

void installStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void ignoreBrokenPipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void noteStopSignal(int signal) {
  if (noted == 0) noted = signal;
}

void setRunDeadline(std::chrono::steady_clock::time_point start, std::chrono::seconds limit) {
  deadlineLimit = limit;
  if (limit.count() > 0) {
    deadline = start + limit;
  } else {
    deadline.reset();
  }
}

StopCause pendingStop(std::chrono::steady_clock::time_point now) {
  if (raised) return StopCause::None;
  if (noted != 0) return StopCause::Signal;
  if (deadline && now >= *deadline) return StopCause::Deadline;
  return StopCause::None;
}

void stopIfAsked() {
  switch (pendingStop()) {
    case StopCause::None:
      return;
    case StopCause::Signal: {
      raised = true;
      const int signal = noted;
      const std::string line = signalStopLine(signal);
      console().write(LogLevel::Fatal, line);
      throw FatalStop{.exitStatus = 128 + signal, .message = line};
    }
    case StopCause::Deadline:
      raised = true;
      console().fatal(formatMessage("Arrêt : le traitement a dépassé RUN_TIMEOUT (%v s)",
                                    deadlineLimit.count()));
  }
}

void waitUnlessStopped(std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  for (auto now = std::chrono::steady_clock::now(); now < end;
       now = std::chrono::steady_clock::now()) {
    if (pendingStop(now) != StopCause::None) return;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kWaitSlice, end - now));
  }
}

void resetRunStop() {
  noted = 0;
  raised = false;
  deadline.reset();
  deadlineLimit = std::chrono::seconds(0);
}

}  // namespace seatrelay::platform
