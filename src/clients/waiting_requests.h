#pragma once
// Client requests held back while the very same request is already queued
// or on the line: the answer that comes back is kept as a stored answer and
// serves every one of them, so a crowd asking the same question takes one
// place in the request queue instead of overflowing it.
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

class TWaitingRequests {
 public:
  struct Waiting {
    int Owner = 0;
    std::vector<uint8_t> Request;
  };

  // Holds the client's request; a newer one replaces its older, as in the
  // request queue.
  void Hold(int owner, const uint8_t* bytes, int length);
  bool Remove(int owner);
  bool Holds(int owner) const { return byOwner_.count(owner) != 0; }
  bool Empty() const { return entries_.empty(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  // Offers each held request to done, oldest first; those it returns true
  // for are let go. done may Hold or Remove others meanwhile.
  void Visit(const std::function<bool(const Waiting&)>& done);
  // Lets all go; returns their owners, oldest first.
  std::vector<int> TakeOwners();

 private:
  std::list<Waiting> entries_;
  std::unordered_map<int, std::list<Waiting>::iterator> byOwner_;
};
