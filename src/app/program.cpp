// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/program.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "app/arguments.h"
#include "app/port_stack.h"
#include "base/clock.h"
#include "base/failure.h"
#include "base/signals.h"
#include "console/console.h"
#include "rotorio/backends.h"
#include "rotorio/rotor_port.h"
#include "rotorio/settings.h"
#include "terminal/terminal.h"

namespace hri {

namespace {

// A terminal that can't be prepared or taken over: exit code 2, the reason.
Failure terminal_failure(const std::system_error& e) {
  return Failure(std::string("cannot take over the terminal: ") + e.what());
}

std::string lower(const char* name) {
  std::string s = name;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The console's clock and keyboard, writing out the port trace before every
// wait: whenever the program waits, and so whenever it can be interrupted,
// the trace file holds every access made so far.
class TraceFlushingClock : public Clock {
 public:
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
  bool wait_for_key(unsigned ms) override {
    if (trace_) trace_->flush();
    return keyboard_.wait_for_key(ms);
  }

 private:
  Keyboard& keyboard_;
  TracingPortIo* trace_;
};

}  // namespace

int run_program(const char* program_name, int argc, const char* const* argv,
                const std::function<void(Console&, RotorPort&)>& dialog) {
  // A stop signal ends the program from its first instant: until the
  // terminal takes the signals over, at once, also while an open waits.
  const StopSignalsAtEntry stops;
  // Set for the whole process, here and nowhere else: the character set the
  // terminal is drawn and read in is the locale's (LC_CTYPE; numbers keep
  // the C locale's point), and the millisecond waits end on time.
  std::setlocale(LC_CTYPE, "");
  set_exact_timer_slack();
  if (auto code = answer_arguments(program_name, argc, argv)) return *code;
  const std::string name = lower(program_name);
  auto complain = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
  };

  // Every refusal (a bad setting, a back end or trace that can't be had, no
  // usable terminal, a back end failing during the run) is a Failure: the
  // terminal is restored and the port released as the stack unwinds, then
  // the message goes to stderr.
  try {
    const PortSettings settings = port_settings_from_environment();
    MonotonicClock clock(clock_warp(settings));
    const PortStackOptions options{TracingPortIo::Flush::kOnFlush, false, {}};
    PortStack stack = open_backend_stack(settings, clock, options);

    // No usable terminal: the reason on stderr, exit code 2; no port has
    // been touched by then, and no trace opened (a VCD trace would be
    // written afresh).  Nothing is drawn before the trace is open.
    std::unique_ptr<Terminal> term;
    try {
      term = Terminal::prepare(std::string(program_name) + " - " + backend_label(settings.backend),
                               clock);
    } catch (const std::system_error& e) {
      throw terminal_failure(e);
    }
    add_trace(stack, settings, clock, options);
    try {
      term->take_over();
    } catch (const std::system_error& e) {
      throw terminal_failure(e);
    }

    TracingPortIo* tracing = stack.tracing.get();
    TraceFlushingClock console_clock(clock, tracing);
    TraceFlushingKeyboard keyboard(*term, tracing);
    Console con(*term, keyboard, console_clock);
    RotorPort port(stack.io(), [&con](unsigned ms) { con.delay(ms); });
    int code = 0;
    try {
      code = run_dialog(con, [&] { dialog(con, port); });
      if (tracing) tracing->flush();
    } catch (const Failure&) {
      throw;
    } catch (const std::exception& e) {
      throw Failure(std::string("internal error: ") + e.what());
    }
    term->restore();
    for (const auto& message : con.messages_for_exit()) complain(message);
    return code;
  } catch (const Failure& e) {
    complain(e.what());
    return e.exit_code();
  }
}

}  // namespace hri
