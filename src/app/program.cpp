#include "app/program.h"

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
#include <system_error>
#include <vector>

#include "app/arguments.h"
#include "console/console.h"
#include "terminal/clock.h"
#include "terminal/terminal.h"
#include "rotorio/backends.h"
#include "rotorio/rotor_port.h"
#include "rotorio/settings.h"

namespace hri {

namespace {

std::string lower(const char* name) {
  std::string s = name;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opened for appending only, never as the controlling terminal, not passed on.
File open_trace(const std::string& path, int& err) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    err = errno;
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "a");
  if (f == nullptr) {
    err = errno;
    ::close(fd);
  }
  return File(f);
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

 private:
  Keyboard& keyboard_;
  TracingPortIo* trace_;
};

}  // namespace

int run_program(const char* program_name, int argc, const char* const* argv,
                const std::function<void(Console&, RotorPort&)>& dialog) {
  if (auto code = answer_arguments(program_name, argc, argv)) return *code;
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

  MonotonicClock clock(settings.backend == PortSettings::Backend::kSim ? settings.sim.timewarp
                                                                     : 1.0);

  std::unique_ptr<PortIo> backend;
  try {
    backend = open_backend(settings, clock);
  } catch (const PortFailure& e) {
    complain(e.what());
    return 2;
  }

  File trace_file;
  std::unique_ptr<TracingPortIo> tracing;
  if (settings.trace_path) {
    int err = 0;
    trace_file = open_trace(*settings.trace_path, err);
    if (!trace_file) {
      complain("HRI_TRACE: cannot open " + *settings.trace_path + " for appending: " +
               std::strerror(err) + "; give a file that can be written, or unset HRI_TRACE");
      return 2;
    }
    tracing = std::make_unique<TracingPortIo>(*backend, trace_file.get(), clock,
                                              *settings.trace_path,
                                              TracingPortIo::Flush::kOnFlush);
  }
  PortIo& io = tracing ? static_cast<PortIo&>(*tracing) : *backend;

  // No usable terminal: the reason on stderr, exit code 2; no port has been
  // touched by then.
  std::unique_ptr<Terminal> term;
  try {
    term = Terminal::open(std::string(program_name) + " - " + backend_label(settings.backend),
                          clock);
  } catch (const TerminalRefusal& e) {
    complain(e.what());
    return 2;
  } catch (const std::system_error& e) {
    complain(std::string("cannot take over the terminal: ") + e.what());
    return 2;
  }

  int code = 0;
  std::vector<std::string> exit_messages;
  {
    TraceFlushingClock console_clock(clock, tracing.get());
    TraceFlushingKeyboard keyboard(*term, tracing.get());
    Console con(*term, keyboard, console_clock);
    RotorPort port(io, [&con](unsigned ms) { con.delay(ms); });
    try {
      code = run_dialog(con, [&] { dialog(con, port); });
      exit_messages = con.messages_for_exit();
      if (tracing) tracing->flush();
    } catch (const PortFailure& e) {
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
  for (const auto& message : exit_messages) complain(message);
  tracing.reset();
  backend.reset();  // releases the port device
  return code;
}

}  // namespace hri
