// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotctld/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>
#include <cstring>

namespace hri::rotctld {

// Opens the daemon's listening socket and hands out its connections one at a time, with the peer's
// address as text and a loopback mark. open must succeed before accept is called, since it fills
// both fd_ and spare_. accept reports its outcome as a Result and touches the caller's record only
// when a connection was taken. When descriptors run out, it gives up spare_ to take and close one
// waiting connection, then reserves a descriptor again.
std::string address_text(const sockaddr* sa, socklen_t len) {
  char host[NI_MAXHOST] = "?";
  char serv[NI_MAXSERV] = "?";
  ::getnameinfo(sa, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV);
  if (sa->sa_family == AF_INET6) return std::string("[") + host + "]:" + serv;
  return std::string(host) + ":" + serv;
}

std::string refusal_text(const std::string& peer, const std::string& why) {
  return "connection from " + peer + " refused: " + why;
}

bool is_loopback(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
    // A mapped address keeps its IPv4 part in bytes 12 to 15, so byte 12 is the 127 of
    // ::ffff:127.0.0.1.
    return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

void close_with_reset(UniqueFd& fd) {
  // Linger on with a time of zero makes the close drop unsent data and send a reset, so it must be
  // set before the descriptor is closed.
  const linger now{1, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &now, sizeof now);
  fd.reset();
}

bool Listener::open(const std::string& address, std::uint16_t port) {
  address_ = address;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int gai = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
  if (gai != 0) {
    log_.say("cannot listen on %s: %s", address.c_str(), ::gai_strerror(gai));
    return false;
  }
  int last_error = 0;
  // The first address that binds and listens ends the loop; if none does, only the last failure is
  // reported.
  for (addrinfo* ai = found; ai != nullptr && !fd_; ai = ai->ai_next) {
    UniqueFd fd(
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
    if (!fd) {
      last_error = errno;
      continue;
    }
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Taken on by every accepted connection (and told to the peer in the
    // handshake).
    const int buffer = static_cast<int>(kConnectionBuffer);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (::bind(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd.get(), SOMAXCONN) != 0) {
      // Saved before continue destroys fd, because closing it may change errno.
      last_error = errno;
      continue;
    }
    fd_ = std::move(fd);
  }
  ::freeaddrinfo(found);
  if (!fd_) {
    log_.say("cannot listen on %s port %u: %s", address.c_str(), static_cast<unsigned>(port),
             std::strerror(last_error));
    return false;
  }
  // Asked back from the socket, so that with port 0 the log shows the port the kernel chose.
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&bound), &len);
  const std::string where = address_text(reinterpret_cast<sockaddr*>(&bound), len);
  // A duplicate of the listening socket serves only to occupy one descriptor.
  spare_.reset(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  log_.say("listening on %s", where.c_str());
  if (!is_loopback(reinterpret_cast<sockaddr*>(&bound)))
    log_.say("warning: %s is not a loopback address: whoever reaches it can turn the antenna",
             address_.c_str());
  return true;
}

Listener::Result Listener::accept(Accepted& out) {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    UniqueFd fd(::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&peer), &len,
                          SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (fd) {
      const int one = 1;
      ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      out.fd = std::move(fd);
      const auto* sa = reinterpret_cast<const sockaddr*>(&peer);
      out.peer = address_text(sa, len);
      char host[NI_MAXHOST] = "?";
      ::getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
      out.host = host;
      out.loopback = is_loopback(sa);
      return Result::kAccepted;
    }
    // An interrupted call or a peer that gave up while queued says nothing about the next
    // connection, so try again.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if ((errno == EMFILE || errno == ENFILE) && spare_) {
      // Kept for the log line, as the calls below may overwrite errno.
      const int err = errno;
      spare_.reset();
      len = sizeof peer;
      UniqueFd refused(
          ::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC));
      const bool taken = static_cast<bool>(refused);
      if (taken) {  // under the budget of all clients' lines, as a connection's are
        const std::string who = address_text(reinterpret_cast<sockaddr*>(&peer), len);
        log_.connection("%s", refusal_text(who, std::strerror(err)).c_str());
      }
      // Must come before the duplication: with the table full, spare_ would otherwise stay empty
      // and the next shortage could not be handled this way.
      refused.reset();  // its descriptor becomes the spare again
      spare_.reset(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
      return taken ? Result::kRefused : Result::kNone;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      log_.say("cannot accept a connection: %s", std::strerror(errno));
    return Result::kNone;
  }
}

}  // namespace hri::rotctld
