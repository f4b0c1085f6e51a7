// SPDX-License-Identifier: GPL-2.0-or-later
// The daemon's one thread: the detection wait, then one poll loop over the
// listening socket, the clients, the move's poll timer and the stop signals.
// Every port sequence runs to its end before the next starts, so the port
// accesses of two clients never mix.
//
// Every time here is read from one clock, the daemon's MonotonicClock
// (clock_.now()): the moves are polled on it, as the port layer waits on
// it, and so are a client's silence and a connection's age.  Under the
// simulated interface's timewarp the whole daemon then runs at one speed
// (a test sees a minute of silence in a second of its own), and nothing
// compares a time of one clock with a time of another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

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
// Clients served at once; for one more the longest idle gives way.
inline constexpr std::size_t kMaxClients = 32;
// Pause between detection rounds while sweep inhibit is on.
inline constexpr unsigned kInhibitPauseMs = 400;

class Server {
 public:
  // info: the get_info text; the limits come from the rotor.
  Server(DaemonLog& log, MonotonicClock& clock, SignalWatch& signals, AzimuthRotor& rotor,
         std::string info);

  // Binds the listening address (not yet listening); false when it can't be had.
  bool bind(const std::string& address, std::uint16_t port);
  // Detection rounds until the interface answers; false when a stop signal
  // ended the wait.
  bool wait_for_detection(const std::string& port_set_name);
  // Listens, then serves until a stop signal; false when listening failed.
  bool serve();

 private:
  struct Client {
    UniqueFd fd;
    int id = 0;
    std::string peer;
    std::string input;        // the line being received
    bool discarding = false;  // the rest of an over-long line is being dropped
    std::string output;       // answers not yet sent
    bool closing = false;     // close once the answers are out (q)
    double last_heard = 0;    // clock time of its last input (or of its connect)
    bool spoken = false;      // it has sent something
  };

  bool stop_signal_pending();
  void accept_clients();
  void make_room();
  void read_from(Client& c);
  void handle_line(Client& c, std::string_view line);
  void flush(Client& c);
  void drop(Client& c, const char* why);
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
  AzimuthRotor& rotor_;
  RotorInfo info_;
  Listener listener_;
  std::list<Client> clients_;
  int next_client_id_ = 1;

  MoveWatch watch_;
  bool commanded_ = false;  // a position has been set
  double direction_ = 0;    // the last commanded direction, within the stops
  double elevation_ = 0;    // the last commanded elevation (not driven)
};

}  // namespace hri::rotctld
