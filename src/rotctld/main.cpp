// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld: a daemon that speaks the network protocol of Hamlib's rotctld
// and points the antenna through the Ham Rotor Interface's direction card.
//
// The start-up, in this order: the options; the settings; the listening
// socket (bound and listening, so that a second daemon on the same address
// ends here, before it drives any port); the back end (ioperm, when asked
// for, and the root drop) and the trace; only then the station files; the
// detection wait; and, once the interface has answered, the clients, who
// have waited in the listening queue until then.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/port_stack.h"
#include "base/clock.h"
#include "base/command_line.h"
#include "base/signals.h"
#include "base/version.h"
#include "rotctld/listener.h"
#include "rotctld/log.h"
#include "rotctld/options.h"
#include "rotctld/rotor.h"
#include "rotctld/server.h"
#include "rotctld/stations.h"
#include "rotorio/rotor_port.h"

namespace hri::rotctld {
namespace {

std::string port_set_name(const PortSet& set) {
  return std::string(set.data == kLpt1.data ? "LPT1" : "LPT2") + " (" +
         port_address_text(set.data) + ")";
}

// The clients that fit beside the descriptors open now (the lowest free
// number counts them: they are taken from the bottom up).
std::size_t client_capacity_now() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const int lowest_free = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
  if (lowest_free >= 0) ::close(lowest_free);
  const long cap = limit.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(limit.rlim_cur);
  return client_capacity(cap, lowest_free < 0 ? 0 : lowest_free);
}

int run(const DaemonOptions& options, DaemonLog& log, SignalWatch& signals) {
  PortSettings settings;
  try {
    settings = port_settings_from_environment();
  } catch (const PortStackError& e) {
    log.say("%s", e.what());
    return 2;
  }
  Listener listener(log);
  if (!listener.open(options.address, options.port)) return 1;
  MonotonicClock clock(clock_warp(settings));
  log.use_clock(clock);
  PortStackOptions stack_options;
  stack_options.drop_root_from_sudo = true;  // no file is ever read as root
  stack_options.on_trace_dropped = [&log](const std::string& why) { log.say("%s", why.c_str()); };
  PortStack stack;
  try {
    stack = open_port_stack(settings, clock, stack_options);
  } catch (const PortStackError& e) {
    log.say("%s", e.what());
    return 2;
  }
  if (::geteuid() == 0)
    log.say("warning: running as root; the station files are read with root rights");

  std::string error;
  const std::optional<StationFiles> station = load_station_files(options.dir, error);
  if (!station) {
    log.say("%s", error.c_str());
    return 1;
  }

  RotorPort port(stack.io(), [&clock](unsigned ms) { clock.sleep_ms(ms); });
  port.choose_port_set(station->setup.lpt_number);
  AzimuthRotor rotor(port, station->constants);
  const AzimuthLimits stops = rotor.limits();
  const AzimuthLimits told = advertised_limits(stops);
  const std::string label = backend_label(settings.backend);
  log.say(
      "station files from %s: lpt_number %d, stops %.2f .. %.2f degrees (told to clients "
      "as %.2f .. %.2f); %s",
      options.dir.c_str(), static_cast<int>(station->setup.lpt_number), stops.min, stops.max,
      told.min, told.max, label.c_str());

  const std::string where = port_set_name(port.port_set());
  Server server(log, clock, signals, listener, rotor,
                "Ham Rotor Interface on " + where + ", " + label);
  if (server.wait_for_detection(where) && !server.serve(client_capacity_now())) return 1;
  log.tell_counts();  // what the budgets held back, before the last line
  log.say("stopped");
  return 0;
}

// The descriptor limit raised to its hard limit: the clients served at once
// are bounded by it, so that a local user's connections can't fill them
// (the service's unit sets LimitNOFILE).
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Standard input, output and error closed at the start (2>&- in a script)
// become /dev/null, so that no file or socket opened later takes their
// numbers: the log would be written into it.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", O_RDWR);  // the lowest free number: fd
    if (null_fd > 2) ::close(null_fd);
  }
}

int daemon_main(int argc, char** argv) {
  set_exact_timer_slack();  // for the whole process: moves and waits end on time
  // The stop signals are blocked for the whole life of the process: while
  // it serves, the signal watch reads them; once it has begun to end, one
  // more (a second Ctrl-C, a service manager's kill of the group) is never
  // delivered, not even after the watch is gone, and the orderly end runs
  // to its exit code.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop_signals, sig);
  ::sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  raise_descriptor_limit();
  open_closed_standard_descriptors();
  DaemonOptions options;
  try {
    options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n%s", kProgramName, e.what(), usage_text().c_str());
    return 2;
  }
  if (options.help || options.version) {
    if (options.help) {
      std::fputs(usage_text().c_str(), stdout);
    } else {
      std::printf("%s %s\n", kProgramName, kVersion);
    }
    // A text that can't be written (a full disk, a closed pipe) is no answer.
    if (const std::string failure = output_write_failure(stdout); !failure.empty()) {
      std::fprintf(stderr, "%s: %s\n", kProgramName, failure.c_str());
      return kAnswerNotWritten;
    }
    return 0;
  }
  // SIGTERM, SIGINT and SIGHUP are read in the event loop; a client gone while an
  // answer is sent is seen by send(), not by SIGPIPE.  The watch outlives the
  // log: a second stop signal (timeout(1) and a service manager's kill of
  // the whole group send two) that comes while the daemon ends must not end
  // it before the last log lines are written.
  std::optional<SignalWatch> signals;
  try {
    signals.emplace(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP},
                    std::initializer_list<int>{SIGPIPE},
                    std::initializer_list<int>{SIGTERM, SIGINT});
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, e.what());
    return 2;
  }
  DaemonLog log;
  try {
    return run(options, log, *signals);
  } catch (const PortFailure& e) {
    log.say("%s", e.what());
    return 2;
  } catch (const std::exception& e) {
    log.say("internal error: %s", e.what());
    return 2;
  }
}

}  // namespace
}  // namespace hri::rotctld

int main(int argc, char** argv) { return hri::rotctld::daemon_main(argc, argv); }
