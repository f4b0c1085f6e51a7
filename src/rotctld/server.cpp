// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotctld/server.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hri::rotctld {

namespace {

constexpr std::size_t kMaxPendingOutput = 256 * 1024;
constexpr std::size_t kReadChunk = 4096;

// Thrown out of a wait of the detection sweep when a stop signal is pending.
struct StopRequested {};

// A client's text made safe for one log line: printable ASCII kept, the
// rest escaped, cut at 60 characters.
std::string loggable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (out.size() >= 60) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

const char* fault_text(int code) {
  switch (code) {
    case 200:
      return "division by zero";
    case 205:
      return "real overflow";
    case 207:
      return "invalid real operation";
    default:
      return "run-time error";
  }
}

}  // namespace

struct Server::Session {
  Server& server;
  const Client& client;
  int set_position(const Command& c) { return server.set_position(client, c); }
  Position position() const { return server.position(); }
  int stop() { return server.stop(client); }
  bool moving() const { return server.watch_.moving(); }
  const RotorInfo& info() const { return server.info_; }
};

Server::Server(DaemonLog& log, MonotonicClock& clock, SignalWatch& signals, AzimuthRotor& rotor,
               std::string info)
    : log_(log), clock_(clock), signals_(signals), rotor_(rotor), listener_(log) {
  info_.limits = advertised_limits(rotor.limits());
  info_.info = std::move(info);
}

bool Server::bind(const std::string& address, std::uint16_t port) {
  return listener_.bind(address, port);
}

bool Server::stop_signal_pending() {
  const std::optional<int> sig = signals_.take();
  if (!sig) return false;
  log_.say("stopping on %s", *sig == SIGINT ? "SIGINT" : "SIGTERM");
  return true;
}

bool Server::wait_for_detection(const std::string& port_set_name) {
  log_.say(
      "waiting for the automatic azimuth control to answer a detection sweep on %s; "
      "clients are taken once it has",
      port_set_name.c_str());
  // A stop signal ends the sweep's waits, and the sweep with them.
  clock_.watch(signals_.fd(), POLLIN, [](short) -> bool { throw StopRequested{}; });
  int sweeps = 0;
  bool inhibit_told = false;
  bool answered = false;
  try {
    while (!answered) {
      if (stop_signal_pending()) break;
      const AzimuthRotor::Detection d = rotor_.detection_round();
      if (d.answered) {
        log_.say("the automatic azimuth control answered at control number %d",
                 d.values_written - 1);
        answered = true;
      } else if (d.inhibited) {
        if (!inhibit_told) log_.say("sweep inhibit is on: waiting for it to clear");
        inhibit_told = true;
        clock_.sleep_ms(kInhibitPauseMs);
      } else {
        inhibit_told = false;
        ++sweeps;
        log_.say(
            "detection sweep %d: no answer to control numbers 0..255; switch on the "
            "automatic azimuth control",
            sweeps);
      }
    }
  } catch (const StopRequested&) {
    stop_signal_pending();  // names the signal
  }
  clock_.unwatch(signals_.fd());
  return answered;
}

bool Server::serve() {
  if (!listener_.listen()) return false;
  log_.say("serving Hamlib clients");
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({signals_.fd(), POLLIN, 0});
    fds.push_back({listener_.fd(), POLLIN, 0});
    for (const Client& c : clients_) {
      short events = c.closing ? 0 : POLLIN;
      if (!c.output.empty()) events |= POLLOUT;
      fds.push_back({c.fd.get(), events, 0});
    }
    int timeout_ms = -1;  // no move: wait for the clients alone
    if (watch_.moving()) {
      const double seconds = (watch_.next_poll() - clock_.now()) / clock_.warp();
      timeout_ms = seconds > 0 ? static_cast<int>(std::ceil(seconds * 1000.0)) : 0;
    }
    const int r = ::poll(fds.data(), fds.size(), timeout_ms);
    if (r < 0 && errno != EINTR) {
      log_.say("poll failed: %s", std::strerror(errno));
      break;
    }
    if ((fds[0].revents & POLLIN) && stop_signal_pending()) break;
    if (watch_.poll_due(clock_.now())) poll_move();

    // Clients first (their descriptors were listed in this order), then new ones.
    std::size_t i = 2;
    for (auto it = clients_.begin(); it != clients_.end() && i < fds.size(); ++i) {
      Client& c = *it;
      const short re = fds[i].revents;
      if (re & POLLIN)
        read_from(c);
      else if (re & (POLLERR | POLLHUP | POLLNVAL))
        drop(c, "disconnected");
      if (c.fd && !c.output.empty()) flush(c);
      if (c.fd && c.closing && c.output.empty()) drop(c, "closed the connection (q)");
      it = c.fd ? std::next(it) : clients_.erase(it);
    }
    if (fds[1].revents & POLLIN) accept_clients();
  }
  close_all();
  return true;
}

void Server::close_all() {
  for (Client& c : clients_) {
    flush(c);
    drop(c, "closed: the daemon stops");
  }
  clients_.clear();
}

void Server::drop(Client& c, const char* why) {
  if (!c.fd) return;
  ::shutdown(c.fd.get(), SHUT_RDWR);
  c.fd.reset();
  log_.client_gone(c.id);
  log_.connection("client %d (%s) %s", c.id, c.peer.c_str(), why);
}

// Every slot taken: the client that has been silent longest gives way, so
// that idle connections can never lock a new client out.  Connections that
// have never sent anything go first, or a burst of them would push out the
// clients that poll.
void Server::make_room() {
  auto idlest =
      std::min_element(clients_.begin(), clients_.end(), [](const Client& a, const Client& b) {
        if (a.spoken != b.spoken) return !a.spoken;
        return a.last_heard < b.last_heard;
      });
  if (idlest == clients_.end()) return;
  char why[160];
  std::snprintf(why, sizeof why,
                "silent for %.1f s: closed to make room for a new connection (%zu at most)",
                clock_.now() - idlest->last_heard, kMaxClients);
  flush(*idlest);
  drop(*idlest, why);
  clients_.erase(idlest);
}

void Server::accept_clients() {
  for (;;) {
    Listener::Accepted a;
    const Listener::Result r = listener_.accept(a);
    if (r == Listener::Result::kNone) return;
    if (r == Listener::Result::kRefused) continue;
    if (clients_.size() >= kMaxClients) make_room();
    Client c;
    c.fd = std::move(a.fd);
    c.id = next_client_id_++;
    c.peer = a.peer;
    c.last_heard = clock_.now();
    log_.connection("client %d connected from %s", c.id, c.peer.c_str());
    clients_.push_back(std::move(c));
  }
}

void Server::read_from(Client& c) {
  char buf[kReadChunk];
  const ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    const std::string why = std::string("disconnected: ") + std::strerror(errno);
    drop(c, why.c_str());
    return;
  }
  if (n == 0) {
    drop(c, "disconnected");
    return;
  }
  c.last_heard = clock_.now();
  c.spoken = true;
  std::string_view data(buf, static_cast<std::size_t>(n));
  while (!data.empty() && !c.closing && c.fd) {
    const std::size_t nl = data.find('\n');
    const std::string_view part = data.substr(0, nl);
    // A '\r' at the end of what has come of the line belongs to its "\r\n" end.
    std::size_t length = c.input.size() + part.size();
    if (part.empty() ? !c.input.empty() && c.input.back() == '\r' : part.back() == '\r') --length;
    if (c.discarding) {
      if (nl == std::string_view::npos) return;
      c.discarding = false;
    } else if (length > kMaxLineLength) {
      log_.client(c.id, "line too long", "client %d (%s): line longer than %zu bytes dropped", c.id,
                  c.peer.c_str(), kMaxLineLength);
      c.input.clear();
      c.output += format_report(Command{}, kRprtInvalid);
      c.discarding = nl == std::string_view::npos;
    } else if (nl == std::string_view::npos) {
      c.input.append(part);
    } else {
      c.input.append(part);
      std::string line = std::move(c.input);
      c.input.clear();
      handle_line(c, line);
    }
    if (nl == std::string_view::npos) break;
    data.remove_prefix(nl + 1);
  }
  if (c.output.size() > kMaxPendingOutput) drop(c, "does not read its answers: closed");
}

void Server::handle_line(Client& c, std::string_view line) {
  Session session{*this, c};
  for (const Command& cmd : parse_line(line)) {
    if (cmd.kind == Command::Kind::kQuit) {
      c.closing = true;
      break;
    }
    if (cmd.kind == Command::Kind::kInvalid)
      log_.client(c.id, "not understood", "client %d: not understood: \"%s\"", c.id,
                  loggable(line).c_str());
    c.output += execute(cmd, session);
  }
}

int Server::set_position(const Client& from, const Command& cmd) {
  const int id = from.id;
  if (cmd.elevation < kMinElevation || cmd.elevation > kMaxElevation) {
    log_.client(id, "elevation refused",
                "client %d: elevation %.2f is outside %.0f .. %.0f: refused", id, cmd.elevation,
                kMinElevation, kMaxElevation);
    return kRprtInvalid;
  }
  const AzimuthRotor::Move m = rotor_.move_to(cmd.azimuth);
  switch (m.result) {
    case AzimuthRotor::Move::Result::kBeyondStops:
      log_.client(id, "beyond the stops",
                  "client %d: azimuth %.2f is beyond the turning stops (%.2f .. %.2f): refused", id,
                  cmd.azimuth, info_.limits.min, info_.limits.max);
      return kRprtInvalid;
    case AzimuthRotor::Move::Result::kFault:
      log_.client(id, "fault",
                  "fault: %s (run-time error %d) forming the control number of %.2f degrees: "
                  "nothing sent; check the azimuth constants",
                  fault_text(m.fault), m.fault, cmd.azimuth);
      return kRprtInvalid;
    case AzimuthRotor::Move::Result::kNoControl:
      log_.client(id, "no control present",
                  "fault: control present reads 0 (no interface answering): the move to %.2f "
                  "degrees was not sent",
                  cmd.azimuth);
      return kRprtIo;
    case AzimuthRotor::Move::Result::kSent:
      break;
  }
  char replaces[64] = "";
  if (watch_.moving())
    std::snprintf(replaces, sizeof replaces, ", replacing the move to %.2f", watch_.azimuth());
  char text[256];
  std::snprintf(text, sizeof text,
                "move to %.2f degrees (client %d): control number %.1Lf, sent %d (0x%02x)%s",
                cmd.azimuth, id, m.control_number.value(), static_cast<int>(m.control_value),
                static_cast<unsigned>(m.control_value & 0xFF), replaces);
  log_.client(id, text, "%s", text);
  commanded_ = true;
  direction_ = m.direction;
  elevation_ = cmd.elevation;
  watch_.start(cmd.azimuth, m.control_value, clock_.now());
  return kRprtOk;
}

Position Server::position() const {
  if (commanded_) return {advertised_azimuth(rotor_.limits(), direction_), elevation_};
  // Before the first move: 0, or the nearest end of the range told.
  return {std::clamp(0.0, info_.limits.min, info_.limits.max), 0.0};
}

int Server::stop(const Client& from) {
  if (watch_.moving()) {
    const int id = from.id;
    log_.client(id, "stop", "stop (client %d): the move to %.2f degrees is no longer watched", id,
                watch_.azimuth());
    watch_.stop();
  }
  return kRprtOk;
}

void Server::poll_move() {
  if (watch_.polled(rotor_.control_ready(), clock_.now()))
    log_.say("move to %.2f degrees done: control ready (%d sent)", watch_.azimuth(),
             static_cast<int>(watch_.value()));
}

void Server::flush(Client& c) {
  while (c.fd && !c.output.empty()) {
    const ssize_t n =
        ::send(c.fd.get(), c.output.data(), c.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      c.output.clear();  // the peer is gone; the next read says so
      return;
    }
    c.output.erase(0, static_cast<std::size_t>(n));
  }
}

}  // namespace hri::rotctld
