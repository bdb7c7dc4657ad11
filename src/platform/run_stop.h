// Why a run stops other than by a fatal line of its own: SIGTERM or SIGINT (systemd's stop, a
// shutdown, Ctrl-C), or the run's deadline (RUN_TIMEOUT). A killed run leaves no line, no
// record and no notice; here a signal is only noted, and the run stops at its next safe point
// (before its next request, or a request in flight after a grace) with a fatal line, so that
// the record, the notice and the exit status all say what happened.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace seatrelay::platform {

// How long a request in flight may go on after a stop signal before it is abandoned.
inline constexpr std::chrono::seconds kSignalGrace{5};

// The fatal line of a stop by `signal`: "Arrêt demandé par le signal SIGTERM" (or SIGINT).
std::string signalStopLine(int signal);

// Installs the handlers: the first SIGTERM or SIGINT is noted for the next safe point; a second
// one ends the process at once, as the signal does by default.
void installStopSignals();

// Ignores SIGPIPE, so that a write to a closed standard output (or a TLS write to a connection
// the server closed: libcurl is told not to touch signals) fails instead of ending the process.
void ignoreBrokenPipes();

// Notes `signal` as the handler does (for tests).
void noteStopSignal(int signal);

// Gives the run a deadline: `limit` after `start`; a zero `limit` sets none.
void setRunDeadline(std::chrono::steady_clock::time_point start, std::chrono::seconds limit);

enum class StopCause { None, Signal, Deadline };

// The stop that is due and not yet raised: a noted signal, or a deadline passed by `now`.
StopCause pendingStop(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// A safe point: when a stop is due and not yet raised, writes its fatal line and throws
// FatalStop (exit status 128 + the signal's number for a signal, 1 for the deadline). A stop is
// raised once: the failure notice and the record that follow it still go out.
void stopIfAsked();

// Waits `wait`, or less when a stop becomes due meanwhile.
void waitUnlessStopped(std::chrono::milliseconds wait);

// Forgets the signal, the deadline and whether a stop was raised (for tests).
void resetRunStop();

}  // namespace seatrelay::platform
