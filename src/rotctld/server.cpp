// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotctld/server.h"

#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/hex.h"

namespace hri::rotctld {

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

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
      out += "\\x";
      out += hex_digits(c, 2);
    }
  }
  return out;
}

// The length of a line (or of what has come of it) without the '\r' of its
// "\r\n" end.
std::size_t command_length(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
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

Server::Server(DaemonLog& log, MonotonicClock& clock, SignalWatch& signals, Listener& listener,
               AzimuthRotor& rotor, std::string info)
    : log_(log), clock_(clock), signals_(signals), listener_(listener), rotor_(rotor) {
  info_.limits = advertised_limits(rotor.limits());
  info_.info = std::move(info);
}

namespace {
// The event set's tags for the two descriptors that are no client.
char signals_tag;
char listener_tag;

bool add_to(int set, int fd, std::uint32_t events, void* tag) {
  epoll_event ev{};
  ev.events = events;
  ev.data.ptr = tag;
  return ::epoll_ctl(set, EPOLL_CTL_ADD, fd, &ev) == 0;
}

}  // namespace

bool Server::serve(std::size_t max_clients) {
  events_.reset(::epoll_create1(EPOLL_CLOEXEC));
  if (!events_ || !add_to(events_.get(), signals_.fd(), EPOLLIN, &signals_tag) ||
      !add_to(events_.get(), listener_.fd(), EPOLLIN, &listener_tag)) {
    log_.say("cannot wait for clients: %s", std::strerror(errno));
    return false;
  }
  max_clients_ = std::max<std::size_t>(max_clients, 1);
  log_.say("serving Hamlib clients, up to %zu at once", max_clients_);
  constexpr int kBatch = 256;
  epoll_event ready[kBatch];
  for (;;) {
    const int n = ::epoll_wait(events_.get(), ready, kBatch, wait_ms());
    if (n < 0 && errno != EINTR) {
      log_.say("waiting for clients failed: %s", std::strerror(errno));
      break;
    }
    bool stopping = false;
    bool connecting = false;
    for (int i = 0; i < n; ++i) {
      void* tag = ready[i].data.ptr;
      if (tag == &signals_tag) {
        stopping = stop_signal_pending() || stopping;
      } else if (tag == &listener_tag) {
        connecting = true;
      } else {
        client_event(*static_cast<Client*>(tag), ready[i].events);
      }
    }
    if (stopping) break;
    // The clock is read only while a move is watched, not on every idle poll.
    if (watch_.moving() && watch_.poll_due(clock_.now())) poll_move();
    if (!unread_.empty()) close_unread();
    if (connecting) accept_clients();
    for (Client* c : gone_) clients_.erase(c->self);
    gone_.clear();
  }
  close_all();
  return true;
}

// How long the event wait may last: until the move's next poll or the
// first held answers' deadline (milliseconds of real time), else for ever.
int Server::wait_ms() {
  double until = -1;
  if (watch_.moving()) until = watch_.next_poll();
  for (const Client* c : unread_) {
    const double deadline = c->unread_since + kUnreadSeconds;
    if (until < 0 || deadline < until) until = deadline;
  }
  if (until < 0) return -1;
  const double seconds = (until - clock_.now()) / clock_.warp();
  return seconds > 0 ? static_cast<int>(std::ceil(seconds * 1000.0)) : 0;
}

void Server::close_all() {
  for (Client& c : clients_) {
    if (c.gone) continue;
    flush(c);
    drop(c, "closed: the daemon stops");
  }
  clients_.clear();
  gone_.clear();
  unread_.clear();
  live_ = 0;
}

void Server::drop(Client& c, const char* why, bool abort) {
  if (c.gone) return;
  c.gone = true;
  --live_;
  gone_.push_back(&c);
  if (c.held) std::erase(unread_, &c);
  c.held = false;
  if (!c.remote_host.empty()) {
    const auto it = hosts_.find(c.remote_host);
    if (it != hosts_.end() && --it->second == 0) hosts_.erase(it);
  }
  ::epoll_ctl(events_.get(), EPOLL_CTL_DEL, c.fd.get(), nullptr);
  if (abort) {
    close_with_reset(c.fd);
  } else {
    ::shutdown(c.fd.get(), SHUT_RDWR);
    c.fd.reset();
  }
  log_.client_gone(c.id);
  log_.connection("client %d (%s) %s", c.id, c.peer.c_str(), why);
}
void Server::accept_clients() {
  for (;;) {
    Listener::Accepted a;
    const Listener::Result r = listener_.accept(a);
    if (r == Listener::Result::kNone) return;
    if (r == Listener::Result::kRefused || !admit(a)) continue;
    Client& c = clients_.emplace_back();
    c.self = std::prev(clients_.end());
    c.fd = std::move(a.fd);
    c.id = next_client_id_++;
    c.peer = std::move(a.peer);
    c.connected = clock_.now();
    c.events = EPOLLIN;
    if (!add_to(events_.get(), c.fd.get(), c.events, &c)) {
      log_.say("client %d (%s) cannot be served: %s", c.id, c.peer.c_str(), std::strerror(errno));
      clients_.pop_back();
      continue;
    }
    ++live_;
    if (!a.loopback) {
      c.remote_host = a.host;
      ++hosts_[c.remote_host];
    }
    log_.connection("client %d connected from %s", c.id, c.peer.c_str());
  }
}

void Server::client_event(Client& c, std::uint32_t events) {
  if (c.gone) return;
  if (events & EPOLLIN) {
    read_from(c);
  } else if (events & (EPOLLERR | EPOLLHUP)) {
    drop(c, "disconnected");
    return;
  }
  if (c.gone) return;
  if (events & EPOLLOUT) {
    flush(c);
    run_lines(c);  // the lines held back while its answers waited
  }
  settle(c);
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
  if (c.closing) return;  // nothing after q runs
  c.input.append(buf, static_cast<std::size_t>(n));
  run_lines(c);
}

void Server::line_too_long(Client& c) {
  log_.client(c.id, "line too long", "client %d (%s): line longer than %zu bytes dropped", c.id,
              c.peer.c_str(), kMaxLineLength);
  c.output += format_report(Command{}, kRprtInvalid);
}

// Runs the complete lines received, in order, for as long as the answers
// held stay within kMaxPendingOutput once sent as far as the socket takes
// them; the rest wait until the client has read some.
void Server::run_lines(Client& c) {
  std::size_t at = 0;
  bool complete = true;
  while (c.fd && !c.closing) {
    if (c.pending() >= kMaxPendingOutput) {
      flush(c);
      if (c.pending() >= kMaxPendingOutput) break;
    }
    const std::size_t nl = c.input.find('\n', at);
    if (nl == std::string::npos) {
      complete = false;
      break;
    }
    const std::string_view line(c.input.data() + at, nl - at);
    at = nl + 1;
    if (c.discarding) {
      c.discarding = false;
    } else if (command_length(line) > kMaxLineLength) {
      line_too_long(c);
    } else {
      handle_line(c, line);
    }
  }
  c.input.erase(0, at);
  if (c.closing) {
    c.input.clear();
  } else if (!complete) {
    // What has come of the next line: dropped as it comes once it is too long.
    if (c.discarding) {
      c.input.clear();
    } else if (command_length(c.input) > kMaxLineLength) {
      line_too_long(c);
      c.input.clear();
      c.discarding = true;
    }
  }
  flush(c);
}

void Server::handle_line(Client& c, std::string_view line) {
  Session session{*this, c};
  parse_line(line, commands_);
  for (const Command& cmd : commands_) {
    c.last_request = clock_.now();  // an empty line is no request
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

// The event set told what the client waits for now: its input while its
// answers fit, the room to send while some are held; and the client closed
// once it said q and its answers are out.
void Server::settle(Client& c) {
  if (c.gone) return;
  if (c.closing && c.pending() == 0) {
    drop(c, "closed the connection (q)");
    return;
  }
  std::uint32_t want = 0;
  if (!c.closing && c.pending() < kMaxPendingOutput) want |= EPOLLIN;
  if (c.pending() > 0) want |= EPOLLOUT;
  if (want == c.events) return;
  epoll_event ev{};
  ev.events = want;
  ev.data.ptr = &c;
  if (::epoll_ctl(events_.get(), EPOLL_CTL_MOD, c.fd.get(), &ev) == 0) c.events = want;
}

// Clients whose held answers have not moved for kUnreadSeconds: they do not
// read them.
void Server::close_unread() {
  const double now = clock_.now();
  std::vector<Client*> stale;
  for (Client* c : unread_)
    if (now - c->unread_since >= kUnreadSeconds) stale.push_back(c);
  for (Client* c : stale) {
    char why[128];
    std::snprintf(why, sizeof why,
                  "does not read its answers (%zu bytes unread for %.0f s): closed", c->pending(),
                  now - c->unread_since);
    drop(*c, why, true);
  }
}
void Server::flush(Client& c) {
  bool moved = false;
  while (c.fd && c.pending() > 0) {
    const ssize_t n =
        ::send(c.fd.get(), c.output.data() + c.output_at, c.pending(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      c.output_at = c.output.size();  // the peer is gone; the next read says so
      break;
    }
    c.output_at += static_cast<std::size_t>(n);
    moved = true;
  }
  if (c.pending() == 0) {
    c.output.clear();
    c.output_at = 0;
    if (c.held) std::erase(unread_, &c);
    c.held = false;
    return;
  }
  if (c.output_at >= kMaxPendingOutput) {
    c.output.erase(0, c.output_at);
    c.output_at = 0;
  }
  if (!c.held) {
    c.held = true;
    unread_.push_back(&c);
    c.unread_since = clock_.now();
  } else if (moved) {
    c.unread_since = clock_.now();
  }
}

}  // namespace hri::rotctld
