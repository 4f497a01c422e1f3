#pragma once
// The yardstick: a minimal server in a process of its own, one thread on
// one epoll set, that answers every read with the same fixed reply. What
// the agent does per request beyond that (rendering, logging, looking up
// its answer, the event loop of the class library) is what the ratio of
// the two rates shows.
#include <sys/types.h>

#include <string>

#include "load_generator.h"

class ReferenceServer {
 public:
  ReferenceServer() = default;
  ~ReferenceServer();
  ReferenceServer(const ReferenceServer&) = delete;
  ReferenceServer& operator=(const ReferenceServer&) = delete;

  // Listens on a free port of 127.0.0.1 and serves from a child process.
  // Call with no other thread running: the child is forked.
  bool Start(const Bytes& reply, std::string& error);
  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};
