// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld (or Hamlib's rotctld beside it) as a child process for the
// end-to-end tests and the benchmark: started with its environment, its log
// read from a pipe, the port it listens on found in the log, stopped by
// SIGTERM; a plain TCP client to speak to it, bare connections for many at
// once, and the count of a text in its log.
#pragma once

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_fd.h"

namespace hri::test {

// Generous bounds for things that take milliseconds; a test only fails on
// them when the daemon never answers.
inline constexpr std::chrono::seconds kDaemonPatience{20};

struct DaemonLaunch {
  std::string exe = HRI_BIN_DIR "/hri-rotctld";
  std::filesystem::path dir;                 // the station directory (--dir); empty: none given
  std::string sim = "timewarp=50,speed=40";  // HRI_SIM (HRI_PORT=sim)
  std::filesystem::path trace;               // HRI_TRACE; empty: unset
  std::vector<std::string> args;             // after "-t 0 --dir DIR"
  bool default_args = true;                  // give "-t 0" and "--dir DIR"
  std::vector<std::pair<std::string, std::string>> env;  // more variables
  rlim_t open_files = 0;           // the child's descriptor limit (0: unchanged)
  int log_pipe_bytes = 0;          // the log pipe's capacity (0: the kernel's)
  std::function<void()> in_child;  // runs in the child just before exec
};

class DaemonProcess {
 public:
  explicit DaemonProcess(const DaemonLaunch& launch);
  ~DaemonProcess();  // SIGKILL if still running
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  // Reads the log until text shows after position from; true when it did.
  bool wait_for_log(const std::string& text, std::size_t from = 0);
  // The port it listens on once it serves (0 when it never does), from the
  // log's "listening on HOST:PORT" (key: the text before the port).
  int port(const std::string& key = "listening on 127.0.0.1:",
           const std::string& ready = "serving Hamlib clients");
  // SIGTERM, then its exit code (-1 when it does not end, or ends by a signal).
  int stop();
  // Its exit code once it ends by itself (-1 when it does not, or by a signal).
  int wait_exit();
  bool running();
  pid_t pid() const { return pid_; }
  // The log so far (read_now: take what the pipe holds first).
  const std::string& log(bool read_now = false);

 private:
  bool read_log(int timeout_ms);
  pid_t pid_ = -1;
  UniqueFd log_fd_;
  int port_ = 0;
  std::string log_;
};

// A plain TCP client on the loopback address.
class TcpClient {
 public:
  explicit TcpClient(int port);
  bool connected() const { return connected_; }
  void close() { fd_.reset(); }
  int fd() const { return fd_.get(); }
  void send(const std::string& text);
  // Reads until the answer holds `lines` line ends; what came (maybe less at EOF).
  std::string read_lines(int lines);
  // Reads until the answer ends with text.
  std::string read_until(const std::string& text);
  std::string ask(const std::string& line, int answer_lines);
  // One recv of what has come within the patience (at most 4 KB).
  std::string read_once();
  // True when the daemon closed the connection (within the patience).
  bool closed_by_peer();

 private:
  bool fill(int timeout_ms);
  UniqueFd fd_;
  bool connected_ = false;
  std::string buf_;
};

// A loopback connection as a bare descriptor (or one from a given local
// address), for what TcpClient does not do: many at once, a connection
// made from an address of the machine's own, a small receive buffer.
// receive_buffer: the socket's receive buffer, set before it connects
// (0: the system's own, grown as it likes).  Invalid when it cannot connect.
UniqueFd connect_to(int port, in_addr_t to = htonl(INADDR_LOOPBACK), in_addr_t from = 0,
                    int receive_buffer = 0);

// True when the daemon has closed fd (what it sent before is read and
// dropped); it does not wait.
bool peer_has_closed(int fd);

// The times what occurs in text (a daemon's log), not overlapping.
std::size_t count_of(const std::string& text, const std::string& what);

// A TCP port on the loopback address that was free a moment ago.
int free_loopback_port();

// The program on PATH, or empty.
std::string find_on_path(const std::string& name);

struct ProgramResult {
  int code = -1;
  std::string out;
};
// Runs argv with stdout collected (stdin and stderr /dev/null), with extra
// environment variables.
ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace hri::test
