// SPDX-License-Identifier: GPL-2.0-or-later
// The daemon's one thread: the detection wait, then one event loop (a
// persistent epoll set) over the listening socket, the clients, the move's
// poll timer and the stop signals.  Every port sequence runs to its end
// before the next starts, so the port accesses of two clients never mix.
//
// Every time here is read from one clock, the daemon's MonotonicClock
// (clock_.now()): the moves are polled on it, as the port layer waits on
// it, and so are a client's silence and the age of its unread answers.
// Under the simulated interface's timewarp the whole daemon then runs at
// one speed (a test sees a minute of silence in a second of its own), and
// nothing compares a time of one clock with a time of another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/signals.h"
#include "base/unique_fd.h"
#include "rotctld/listener.h"
#include "rotctld/log.h"
#include "rotctld/protocol.h"
#include "rotctld/rotor.h"

namespace hri::rotctld {

// Longest command line taken; a longer one is dropped and answered RPRT -1.
inline constexpr std::size_t kMaxLineLength = 1024;
// A client answered within this many seconds is never closed to make room
// for a newcomer.
inline constexpr double kAnsweredGraceSeconds = 10;
// Connections at once from one address that is not a loopback address.
inline constexpr std::size_t kMaxClientsPerAddress = 16;
// Answers held for a client beyond what its socket takes: past this no more
// of its lines are run until some have gone.
inline constexpr std::size_t kMaxPendingOutput = 64 * 1024;
// A client whose held answers have not moved for this long is closed.
inline constexpr double kUnreadSeconds = 10;
// Descriptors kept for the daemon itself (a trace reopened, the listener's
// spare) beside the ones open when serving begins.
inline constexpr long kReservedDescriptors = 16;
// Pause between detection rounds while sweep inhibit is on.
inline constexpr unsigned kInhibitPauseMs = 400;

// How many clients fit in a descriptor limit when `open` descriptors are
// taken already (at least 1).
std::size_t client_capacity(long descriptor_limit, long open);

class Server {
 public:
  // listener: bound and listening already; connections wait in its queue
  // until serve() takes them.  info: the get_info text; the limits come
  // from the rotor.
  Server(DaemonLog& log, MonotonicClock& clock, SignalWatch& signals, Listener& listener,
         AzimuthRotor& rotor, std::string info);

  // Detection rounds until the interface answers; false when a stop signal
  // ended the wait.
  bool wait_for_detection(const std::string& port_set_name);
  // Serves until a stop signal, up to max_clients at once; false when the
  // event set can't be made.
  bool serve(std::size_t max_clients);

 private:
  struct Client {
    UniqueFd fd;
    int id = 0;
    std::string peer;         // "127.0.0.1:50000"
    std::string remote_host;  // its address when not a loopback one, else empty
    std::string input;        // received, not yet run
    bool discarding = false;  // the rest of an over-long line is being dropped
    std::string output;       // answers not yet sent, from output_at
    std::size_t output_at = 0;
    bool closing = false;      // close once the answers are out (q)
    double connected = 0;      // clock time of its connect
    double last_request = -1;  // clock time of its last request (< 0: none yet)
    double unread_since = 0;   // clock time its held answers last moved
    bool held = false;         // answers held: listed in unread_
    std::uint32_t events = 0;  // what the event set waits for on it
    bool gone = false;         // closed; removed after this round of events
    std::list<Client>::iterator self;

    std::size_t pending() const { return output.size() - output_at; }
  };

  bool stop_signal_pending();
  void accept_clients();
  bool admit(Listener::Accepted& a);
  Client* make_room();
  void refuse(const std::string& peer, const char* why);
  void client_event(Client& c, std::uint32_t events);
  void read_from(Client& c);
  void run_lines(Client& c);
  void line_too_long(Client& c);
  void handle_line(Client& c, std::string_view line);
  void flush(Client& c);
  void settle(Client& c);
  // abort: closed with a reset (pushed out, or its answers unread).
  void drop(Client& c, const char* why, bool abort = false);
  void close_unread();
  int wait_ms();
  void poll_move();
  void close_all();

  // What execute() acts on for the client whose line runs: the rotor glue
  // below, told that client.
  struct Session;
  int set_position(const Client& from, const Command& c);
  Position position() const;
  int stop(const Client& from);

  DaemonLog& log_;
  MonotonicClock& clock_;
  SignalWatch& signals_;
  Listener& listener_;
  AzimuthRotor& rotor_;
  RotorInfo info_;
  UniqueFd events_;  // the epoll set
  std::list<Client> clients_;
  std::size_t live_ = 0;  // clients not gone
  std::size_t max_clients_ = 1;
  std::vector<Client*> gone_;                           // to remove after this round
  std::vector<Client*> unread_;                         // clients with answers held
  std::unordered_map<std::string, std::size_t> hosts_;  // connections per remote address
  std::vector<Command> commands_;                       // the line being run, parsed
  int next_client_id_ = 1;
  long refused_unlogged_ = 0;  // refusals since the last one logged
  double refusal_logged_ = -1;

  MoveWatch watch_;
  bool commanded_ = false;  // a position has been set
  double direction_ = 0;    // the last commanded direction, within the stops
  double elevation_ = 0;    // the last commanded elevation (not driven)
};

}  // namespace hri::rotctld
