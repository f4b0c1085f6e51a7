/*
 * Runs a dialog against the port from start to end: settings, clock, back end, optional trace,
 * terminal, then the dialog itself, and the same things undone in reverse. The back end comes
 * first among those that open files, because building it drops any set-user-ID rights. The dialog
 * sees only a Console and a RotorPort, whose accesses pass through the tracer when there is one.
 * Faults caught here become a message on stderr and exit code 2.
 */
#include "rotorio/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/terminal.h"
#include "rotorio/backends.h"
#include "rotorio/open_trace.h"
#include "rotorio/rotor_port.h"
#include "rotorio/settings.h"

namespace hri {

namespace {

std::string lower(const char* name) {
  std::string s = name;
  // tolower is undefined for negative values other than EOF, so a char goes through unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The console's clock and keyboard, writing out the port trace before every
// wait: whenever the program waits, and so whenever it can be interrupted,
// the trace file holds every access made so far.
class TraceFlushingClock : public Clock {
 public:
  // trace may be null, which means no trace was asked for; the calls then simply pass through.
  TraceFlushingClock(Clock& clock, TracingPortIo* trace) : clock_(clock), trace_(trace) {}
  double now() override { return clock_.now(); }
  void sleep_ms(unsigned ms) override {
    if (trace_) trace_->flush();
    clock_.sleep_ms(ms);
  }

 private:
  Clock& clock_;
  TracingPortIo* trace_;
};

class TraceFlushingKeyboard : public Keyboard {
 public:
  TraceFlushingKeyboard(Keyboard& keyboard, TracingPortIo* trace)
      : keyboard_(keyboard), trace_(trace) {}
  KeyEvent read_key() override {
    if (trace_) trace_->flush();
    return keyboard_.read_key();
  }
  std::optional<KeyEvent> pending_interrupt() override { return keyboard_.pending_interrupt(); }

 private:
  Keyboard& keyboard_;
  TracingPortIo* trace_;
};

}  // namespace

int run_program(const char* program_name,
                const std::function<void(Console&, RotorPort&)>& dialog) {
  const std::string name = lower(program_name);
  auto complain = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
  };

  PortSettings settings;
  try {
    settings = parse_port_settings([](const char* var) -> const char* { return std::getenv(var); });
  } catch (const SettingsError& e) {
    complain(e.what());
    return 2;
  }

  // Only the simulator may run at another speed; with a real port the factor stays 1.0.
  RealClock clock(settings.backend == PortSettings::Backend::kSim ? settings.sim.timewarp : 1.0);

  std::unique_ptr<PortIo> backend;
  try {
    backend = open_backend(settings, clock);
  } catch (const PortFailure& e) {
    complain(e.what());
    return 2;
  }

  // Declared after the clock and the back end it refers to, so on an early return it is destroyed
  // before them.
  std::unique_ptr<TracingPortIo> tracing;
  try {
    if (settings.trace_path)
      tracing = open_trace(*settings.trace_path, *backend, clock, TracingPortIo::Flush::kOnFlush);
  } catch (const PortFailure& e) {
    complain(e.what());
    return 2;
  }
  PortIo& io = tracing ? static_cast<PortIo&>(*tracing) : *backend;

  // Ends the process itself (exit code 2) when there is no usable terminal;
  // no port has been touched by then.
  auto term = Terminal::open(std::string(program_name) + " - " + backend_label(settings.backend));

  int code = 0;
  {
    TraceFlushingClock console_clock(clock, tracing.get());
    TraceFlushingKeyboard keyboard(*term, tracing.get());
    Console con(*term, keyboard, console_clock);
    // The port's waits go through the console's delay, not straight to the clock.
    RotorPort port(io, [&con](unsigned ms) { con.delay(ms); });
    try {
      code = run_dialog(con, [&] { dialog(con, port); });
      // Flushed inside the try block, so that a trace that can't be written still ends in a
      // message and exit code 2.
      if (tracing) tracing->flush();
    } catch (const PortFailure& e) {
      // The terminal is restored first, so that the message appears on the normal screen.
      term->restore();
      complain(e.what());
      return 2;
    } catch (const std::exception& e) {
      term->restore();
      complain(std::string("internal error: ") + e.what());
      return 2;
    }
  }
  term->restore();
  // The tracer goes before the back end, as it holds a reference to it and writes out what it has
  // kept.
  tracing.reset();
  backend.reset();  // releases the port device
  return code;
}

}  // namespace hri
