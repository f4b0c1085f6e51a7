// SPDX-License-Identifier: GPL-2.0-or-later
// The server's seats: how many clients fit, who gives way when every seat
// is taken, and who is refused.
#include <cstdio>

#include "rotctld/server.h"

namespace hri::rotctld {

std::size_t client_capacity(long descriptor_limit, long open) {
  const long room = descriptor_limit - open - kReservedDescriptors;
  return room > 0 ? static_cast<std::size_t>(room) : 1;
}

// Every seat taken: a client answered within the grace never gives way, so
// that no number of connections, silent or sending empty lines, can push
// out a client that polls.  Of the others, connections that never made a
// request go first, the oldest first (a newcomer is the last of them to go,
// and once it has asked it is safe), then the client silent longest.
// Nothing when every client was answered within the grace.
Server::Client* Server::make_room() {
  const double now = clock_.now();
  Client* idlest = nullptr;
  auto quiet_since = [](const Client& c) {
    return c.last_request >= 0 ? c.last_request : c.connected;
  };
  for (Client& c : clients_) {
    const bool asked = c.last_request >= 0;
    if (c.gone || (asked && now - c.last_request < kAnsweredGraceSeconds)) continue;
    if (idlest == nullptr) {
      idlest = &c;
      continue;
    }
    const bool idlest_asked = idlest->last_request >= 0;
    if (asked != idlest_asked ? !asked : quiet_since(c) < quiet_since(*idlest)) idlest = &c;
  }
  if (idlest == nullptr) return nullptr;
  char why[160];
  std::snprintf(why, sizeof why,
                "silent for %.1f s: closed to make room for a new connection (%zu at most)",
                now - quiet_since(*idlest), max_clients_);
  flush(*idlest);
  drop(*idlest, why, true);
  return idlest;
}

// A refused connection is logged, but a stream of them at most one line in
// kAnsweredGraceSeconds, with the count of the rest.
void Server::refuse(const std::string& peer, const char* why) {
  const double now = clock_.now();
  if (refusal_logged_ >= 0 && now - refusal_logged_ < kAnsweredGraceSeconds) {
    ++refused_unlogged_;
    return;
  }
  if (refused_unlogged_ > 0)
    log_.say("%s (and %ld more refused since the last such line)", refusal_text(peer, why).c_str(),
             refused_unlogged_);
  else
    log_.say("%s", refusal_text(peer, why).c_str());
  refused_unlogged_ = 0;
  refusal_logged_ = now;
}

bool Server::admit(Listener::Accepted& a) {
  if (!a.loopback) {
    const auto it = hosts_.find(a.host);
    if (it != hosts_.end() && it->second >= kMaxClientsPerAddress) {
      char why[96];
      std::snprintf(why, sizeof why, "%zu connections from that address already",
                    kMaxClientsPerAddress);
      refuse(a.peer, why);
      close_with_reset(a.fd);
      return false;
    }
  }
  if (live_ < max_clients_ || make_room() != nullptr) return true;
  char why[128];
  std::snprintf(why, sizeof why, "all %zu clients were answered within the last %.0f s",
                max_clients_, kAnsweredGraceSeconds);
  refuse(a.peer, why);
  close_with_reset(a.fd);
  return false;
}
}  // namespace hri::rotctld
