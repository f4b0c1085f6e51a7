// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld beside Hamlib's own `rotctld -m 1` (its dummy rotator), in one
// run: at full load, the round trip of `p` on one connection, `p` on a new
// connection each time, and the daemon's CPU per request; at the rate real
// clients poll, the daemon's CPU per request and the p99 of the answer time
// for 1 and 32 clients asking 10 times a second and for 1024 clients asking
// once a second (every request answered); hri-rotctld's figures as ratios
// of Hamlib's (below 1: hri-rotctld is the faster); and the CPU of the idle
// daemon.  Both on loopback, hri-rotctld on the simulated interface.
#include <benchmark/benchmark.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/cpu_time.h"
#include "support/daemon_process.h"
#include "support/files.h"

namespace {

using hri::test::DaemonProcess;
using hri::test::TcpClient;

struct Daemon {
  std::unique_ptr<DaemonProcess> process;
  int port = 0;
  // The paced clients' connections, made once and kept across the runs.
  std::vector<std::unique_ptr<TcpClient>> pool;
};
Daemon g_hri, g_hamlib;
std::unique_ptr<hri::test::TempDir> g_dir;  // the station files

bool start_daemons() {
  g_dir = std::make_unique<hri::test::TempDir>("rotctld_bench");
  hri::AzimuthConstants k = hri::test::sample_constants();
  k.ccw_stop_direction = -180;
  hri::test::write_station_files(g_dir->path(), 1, k);
  hri::test::DaemonLaunch launch;
  launch.dir = g_dir->path();
  // Another build of the daemon to compare (an earlier one, say).
  if (const char* exe = std::getenv("HRI_BENCH_DAEMON"); exe != nullptr && *exe != '\0')
    launch.exe = exe;
  launch.sim = "timewarp=1";  // paced clients: the daemon's clock is real time
  g_hri.process = std::make_unique<DaemonProcess>(launch);
  g_hri.port = g_hri.process->port();
  if (g_hri.port == 0) {
    std::fprintf(stderr, "hri-rotctld did not start:\n%s", g_hri.process->log().c_str());
    return false;
  }
  const std::string hamlib = hri::test::find_on_path("rotctld");
  if (hamlib.empty()) {
    std::fprintf(stderr, "Hamlib's rotctld is not installed (libhamlib-utils): no comparison\n");
    return true;
  }
  hri::test::DaemonLaunch h;
  h.exe = hamlib;
  h.default_args = false;
  g_hamlib.port = hri::test::free_loopback_port();
  h.args = {"-m", "1", "-T", "127.0.0.1", "-t", std::to_string(g_hamlib.port)};
  g_hamlib.process = std::make_unique<DaemonProcess>(h);
  for (int i = 0; i < 200; ++i) {
    if (TcpClient(g_hamlib.port).connected()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "Hamlib's rotctld did not start\n");
  g_hamlib = Daemon{};
  return true;
}

// CPU time of the whole process so far, every thread counted, also those
// that have ended (Hamlib's rotctld serves each connection on a thread of
// its own and ends it with the connection): the kernel's process CPU clock.
double process_cpu_seconds(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (::clock_getcpuclockid(pid, &clock) == 0 && ::clock_gettime(clock, &ts) == 0)
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  return hri::test::cpu_seconds(pid);
}

bool get_pos(TcpClient& c) { return c.ask("p\n", 2).size() > 2; }

// Mean seconds per round trip and daemon CPU seconds per request, one entry
// per repetition; the ratios are taken between the medians, the two daemons'
// runs interleaved, so that a moment of load on the machine moves neither.
// The p99 of the answer time is taken over the answers of all the runs: a
// run of one client at 10 Hz has too few for a p99 of its own.
struct Paced {
  std::vector<double> cpu_per_request;
  std::vector<double> latencies;  // every answer's, of all the runs (its p99 is told)
  long unanswered = 0;            // over every run
  long requests = 0;
};
struct Figures {
  std::vector<double> round_trip, new_connection, cpu_per_request;
  Paced at10hz_1, at10hz_32, at10hz_32_moves, at1hz_1024;
};
Figures g_hri_figures, g_hamlib_figures;

double p99(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() * 99 / 100];
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Daemon& daemon_of(const benchmark::State& state) { return state.range(0) == 0 ? g_hri : g_hamlib; }
Figures& figures_of(const benchmark::State& state) {
  return state.range(0) == 0 ? g_hri_figures : g_hamlib_figures;
}

void BM_GetPosRoundTrip(benchmark::State& state) {
  Daemon& d = daemon_of(state);
  if (!d.process) return state.SkipWithError("daemon not running");
  TcpClient c(d.port);
  const double cpu0 = process_cpu_seconds(d.process->pid());
  const auto t0 = std::chrono::steady_clock::now();
  long n = 0;
  for (auto _ : state) {
    if (!get_pos(c)) return state.SkipWithError("no answer to p");
    ++n;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  figures_of(state).round_trip.push_back(wall / static_cast<double>(n));
  figures_of(state).cpu_per_request.push_back((process_cpu_seconds(d.process->pid()) - cpu0) /
                                              static_cast<double>(n));
}
BENCHMARK(BM_GetPosRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("hamlib")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_GetPosOnANewConnection(benchmark::State& state) {
  Daemon& d = daemon_of(state);
  if (!d.process) return state.SkipWithError("daemon not running");
  const auto t0 = std::chrono::steady_clock::now();
  long n = 0;
  for (auto _ : state) {
    TcpClient c(d.port);
    if (!get_pos(c)) return state.SkipWithError("no answer to p");
    ++n;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  figures_of(state).new_connection.push_back(wall / static_cast<double>(n));
}
BENCHMARK(BM_GetPosOnANewConnection)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("hamlib")
    ->Iterations(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Clients that each ask `request` `hz` times a second, spread evenly over
// the period, for `seconds`: the daemon's CPU per request over the run, the
// p99 of the time from a request's send to its whole answer, and the
// requests left unanswered (a second after the last send).
void paced_run(benchmark::State& state, int clients, double hz, double seconds, bool moves,
               Paced Figures::*which) {
  using Clock = std::chrono::steady_clock;
  Daemon& d = daemon_of(state);
  if (!d.process) return state.SkipWithError("daemon not running");
  struct Paced_client {
    TcpClient* c = nullptr;
    Clock::time_point next, sent;
    bool waiting = false;
    int lines = 0;
    int want = 2;
  };
  while (d.pool.size() < static_cast<std::size_t>(clients)) {
    d.pool.push_back(std::make_unique<TcpClient>(d.port));
    if (!d.pool.back()->connected()) {
      d.pool.pop_back();
      return state.SkipWithError("no connection");
    }
  }
  std::vector<Paced_client> cs(static_cast<std::size_t>(clients));
  const int set = ::epoll_create1(EPOLL_CLOEXEC);
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
  for (std::size_t i = 0; i < cs.size(); ++i) {
    cs[i].c = d.pool[i].get();
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = i;
    ::epoll_ctl(set, EPOLL_CTL_ADD, cs[i].c->fd(), &ev);
  }
  // A first answer each, so that every connection is served before timing.
  for (Paced_client& pc : cs)
    if (!get_pos(*pc.c)) {
      ::close(set);
      return state.SkipWithError("no answer to p");
    }
  std::vector<double> latencies;
  long requests = 0, unanswered = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < cs.size(); ++i)
      cs[i].next = t0 + period * static_cast<long>(i) / static_cast<long>(cs.size());
    const auto end =
        t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const double cpu0 = process_cpu_seconds(d.process->pid());
    long sent = 0;
    int az = 0;
    for (;;) {
      const auto now = Clock::now();
      Clock::time_point wake = end + std::chrono::seconds(1);
      bool any_waiting = false;
      for (Paced_client& pc : cs) {
        if (!pc.waiting && pc.next <= now && now < end) {
          std::string req = "p\n";
          pc.want = 2;
          if (moves) {
            az = (az + 7) % 170;
            req = "P " + std::to_string(az) + " 0\n";
            pc.want = 1;
          }
          pc.c->send(req);
          pc.sent = Clock::now();
          pc.waiting = true;
          pc.lines = 0;
          pc.next += period;
          ++sent;
        }
        any_waiting = any_waiting || pc.waiting;
        if (!pc.waiting && pc.next < end) wake = std::min(wake, pc.next);
      }
      if (now >= end && (!any_waiting || now >= end + std::chrono::seconds(1))) break;
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
      epoll_event ready[64];
      const int n = ::epoll_wait(set, ready, 64, static_cast<int>(std::max<long>(0, wait)));
      for (int k = 0; k < n; ++k) {
        Paced_client& pc = cs[ready[k].data.u64];
        char b[512];
        const ssize_t got = ::recv(pc.c->fd(), b, sizeof b, MSG_DONTWAIT);
        if (got <= 0) continue;
        pc.lines += static_cast<int>(std::count(b, b + got, '\n'));
        if (pc.waiting && pc.lines >= pc.want) {
          pc.waiting = false;
          latencies.push_back(std::chrono::duration<double>(Clock::now() - pc.sent).count());
        }
      }
    }
    const double cpu = process_cpu_seconds(d.process->pid()) - cpu0;
    for (Paced_client& pc : cs) unanswered += pc.waiting ? 1 : 0;
    requests += sent;
    (figures_of(state).*which).cpu_per_request.push_back(cpu / static_cast<double>(sent));
    // The last move stopped: a move still watched (hri-rotctld polls the
    // interface until it is done) would cost the next run's CPU.
    if (moves) cs[0].c->ask("S\n", 1);
  }
  ::close(set);
  Paced& p = figures_of(state).*which;
  p.latencies.insert(p.latencies.end(), latencies.begin(), latencies.end());
  p.unanswered += unanswered;
  p.requests += requests;
}

// A paced run: once for hri-rotctld (0) and once for Hamlib's (1), each a
// single timed pass.
void paced_pair(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(1)->ArgName("hamlib")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}
void BM_PollAt10HzFromOneClient(benchmark::State& state) {
  paced_run(state, 1, 10, 6, false, &Figures::at10hz_1);
}
void BM_PollAt10HzFrom32Clients(benchmark::State& state) {
  paced_run(state, 32, 10, 6, false, &Figures::at10hz_32);
}
void BM_MovesAt10HzFrom32Clients(benchmark::State& state) {
  paced_run(state, 32, 10, 3, true, &Figures::at10hz_32_moves);
}
void BM_PollAt1HzFrom1024Clients(benchmark::State& state) {
  paced_run(state, 1024, 1, 4, false, &Figures::at1hz_1024);
}
BENCHMARK(BM_PollAt10HzFromOneClient)->Apply(paced_pair);
BENCHMARK(BM_PollAt10HzFrom32Clients)->Apply(paced_pair);
BENCHMARK(BM_MovesAt10HzFrom32Clients)->Apply(paced_pair);
BENCHMARK(BM_PollAt1HzFrom1024Clients)->Apply(paced_pair);

void print_paced(const char* what, const Paced& hri, const Paced& hamlib, double target) {
  const double h = median(hri.cpu_per_request), m = median(hamlib.cpu_per_request);
  std::printf("hri-rotctld / Hamlib rotctld, CPU per request, %s: %.2fx (%.1f us vs %.1f us)%s\n",
              what, m > 0 ? h / m : 0, h * 1e6, m * 1e6,
              target > 0 && m > 0 && h / m > target ? "  ** above the target **" : "");
  const double hp = p99(hri.latencies), mp = p99(hamlib.latencies);
  std::printf("hri-rotctld / Hamlib rotctld, p99 of the answer, %s: %.2fx (%.0f us vs %.0f us)\n",
              what, mp > 0 ? hp / mp : 0, hp * 1e6, mp * 1e6);
  std::printf("  unanswered: hri-rotctld %ld of %ld, Hamlib %ld of %ld\n", hri.unanswered,
              hri.requests, hamlib.unanswered, hamlib.requests);
}

void print_ratio(const char* what, const std::vector<double>& hri_runs,
                 const std::vector<double>& hamlib_runs, double target) {
  const double hri = median(hri_runs), hamlib = median(hamlib_runs);
  if (hamlib <= 0) return;
  const double ratio = hri / hamlib;
  std::printf("hri-rotctld / Hamlib rotctld, %s: %.2fx (%.1f us vs %.1f us)%s\n", what, ratio,
              hri * 1e6, hamlib * 1e6,
              target > 0 && ratio > target ? "  (above the 0.77x/0.73x measured before)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  // 1024 paced connections to each daemon, held at once: beyond a login's
  // usual soft limit of descriptors.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  // Five runs of each, the two daemons' runs in random order; flags given on
  // the command line come after these and win.
  std::vector<char*> args = {argv[0]};
  std::string defaults[] = {"--benchmark_repetitions=5",
                            "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true"};
  for (std::string& d : defaults) args.push_back(d.data());
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (!start_daemons()) return 1;
  benchmark::RunSpecifiedBenchmarks();

  print_ratio("round trip of p", g_hri_figures.round_trip, g_hamlib_figures.round_trip, 0.77);
  print_ratio("p on a new connection", g_hri_figures.new_connection,
              g_hamlib_figures.new_connection, 0);
  print_ratio("daemon CPU per request", g_hri_figures.cpu_per_request,
              g_hamlib_figures.cpu_per_request, 0.73);

  print_paced("10 Hz from 1 client", g_hri_figures.at10hz_1, g_hamlib_figures.at10hz_1, 0.8);
  print_paced("10 Hz from 32 clients", g_hri_figures.at10hz_32, g_hamlib_figures.at10hz_32, 0.8);
  print_paced("moves at 10 Hz from 32 clients", g_hri_figures.at10hz_32_moves,
              g_hamlib_figures.at10hz_32_moves, 0);
  print_paced("1 Hz from 1024 clients", g_hri_figures.at1hz_1024, g_hamlib_figures.at1hz_1024, 0);

  // Idle: served, one client connected and silent.
  TcpClient idle(g_hri.port);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  constexpr double kIdleSeconds = 3.0;
  const pid_t pid = g_hri.process->pid();
  const double cpu0 = hri::test::cpu_seconds(pid);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
  const double cpu1 = hri::test::cpu_seconds(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double idle_pct = (cpu1 - cpu0) / wall * 100.0;
  const double round_trip = median(g_hri_figures.round_trip);
  std::printf("hri-rotctld: round trip of p on loopback: %.1f us (target under 1 ms)%s\n",
              round_trip * 1e6, round_trip < 1e-3 ? "" : "  ** over target **");
  std::printf("hri-rotctld: CPU of the idle daemon: %.4f %% over %.1f s (target under 0.1 %%)%s\n",
              idle_pct, wall, idle_pct < 0.1 ? "" : "  ** over target **");
  idle.close();
  g_hri.process->stop();
  if (g_hamlib.process) g_hamlib.process->stop();
  benchmark::Shutdown();
  return 0;
}
