// hri-rotctld's speed: the round trip of `p` on loopback (target under 1 ms)
// and the CPU that the idle daemon takes (target under 0.1 %), on the
// simulated interface.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/cpu_time.h"
#include "support/files.h"

namespace {

pid_t g_daemon = -1;
int g_port = 0;
std::unique_ptr<hri::test::TempDir> g_dir;  // the station files

double g_round_trip_total_s = 0;
long g_round_trips = 0;

bool start_daemon() {
  g_dir = std::make_unique<hri::test::TempDir>("rotctld_bench");
  hri::AzimuthConstants k = hri::test::sample_constants();
  k.ccw_stop_direction = -180;
  hri::test::write_station_files(g_dir->path(), 1, k);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  g_daemon = ::fork();
  if (g_daemon == 0) {
    ::dup2(pipe_fds[1], 2);
    ::setenv("HRI_PORT", "sim", 1);
    ::setenv("HRI_SIM", "timewarp=100", 1);
    ::unsetenv("HRI_TRACE");
    const std::string dir = g_dir->str();
    ::execl(HRI_BIN_DIR "/hri-rotctld", "hri-rotctld", "-t", "0", "--dir", dir.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string log;
  char buf[1024];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (log.find("serving Hamlib clients") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) break;
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n <= 0) break;
    log.append(buf, static_cast<std::size_t>(n));
  }
  // The rest of the log is not needed (the daemon ignores SIGPIPE).
  ::close(pipe_fds[0]);
  const std::string key = "listening on 127.0.0.1:";
  const std::size_t at = log.find(key);
  if (at == std::string::npos || log.find("serving") == std::string::npos) {
    std::fprintf(stderr, "hri-rotctld did not start:\n%s", log.c_str());
    return false;
  }
  g_port = std::atoi(log.c_str() + at + key.size());
  return true;
}

void stop_daemon() {
  if (g_daemon > 0) {
    ::kill(g_daemon, SIGTERM);
    ::waitpid(g_daemon, nullptr, 0);
  }
  g_dir.reset();
}

int connect_to_daemon() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(g_port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Sends "p", reads the two answer lines.
bool get_pos(int fd) {
  if (::send(fd, "p\n", 2, MSG_NOSIGNAL) != 2) return false;
  char buf[256];
  int lines = 0;
  while (lines < 2) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
  }
  return true;
}

void BM_GetPosRoundTrip(benchmark::State& state) {
  const int fd = connect_to_daemon();
  if (fd < 0) {
    state.SkipWithError("cannot connect to hri-rotctld");
    return;
  }
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!get_pos(fd)) {
      state.SkipWithError("no answer to p");
      break;
    }
    g_round_trip_total_s +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++g_round_trips;
  }
  ::close(fd);
}
BENCHMARK(BM_GetPosRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!start_daemon()) {
    stop_daemon();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();

  // Idle: served, one client connected and silent.
  const int idle_client = connect_to_daemon();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  constexpr double kIdleSeconds = 3.0;
  const double cpu0 = hri::test::cpu_seconds(g_daemon);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
  const double cpu1 = hri::test::cpu_seconds(g_daemon);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (idle_client >= 0) ::close(idle_client);
  stop_daemon();

  const double mean_us = g_round_trips > 0 ? g_round_trip_total_s / g_round_trips * 1e6 : 0;
  const double idle_pct = (cpu1 - cpu0) / wall * 100.0;
  std::printf("hri-rotctld: round trip of p on loopback: %.1f us mean over %ld (target under 1 ms)%s\n",
              mean_us, g_round_trips, mean_us < 1000 ? "" : "  ** over target **");
  std::printf("hri-rotctld: CPU of the idle daemon: %.4f %% over %.1f s (target under 0.1 %%)%s\n",
              idle_pct, wall, idle_pct < 0.1 ? "" : "  ** over target **");
  benchmark::Shutdown();
  return 0;
}
