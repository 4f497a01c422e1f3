#include "clients/waiting_requests.h"

void TWaitingRequests::Hold(int owner, const uint8_t* bytes, int length) {
  Remove(owner);
  entries_.push_back({owner, std::vector<uint8_t>(bytes, bytes + (length > 0 ? length : 0))});
  byOwner_[owner] = std::prev(entries_.end());
}

bool TWaitingRequests::Remove(int owner) {
  auto it = byOwner_.find(owner);
  if (it == byOwner_.end()) return false;
  entries_.erase(it->second);
  byOwner_.erase(it);
  return true;
}

void TWaitingRequests::Visit(const std::function<bool(const Waiting&)>& done) {
  // Only those held when the visit began: one held again by done waits
  // for the next visit. Each is looked up by owner, as done may have let
  // it go already.
  std::vector<int> owners;
  owners.reserve(entries_.size());
  for (const Waiting& w : entries_) owners.push_back(w.Owner);
  for (int owner : owners) {
    auto it = byOwner_.find(owner);
    if (it == byOwner_.end()) continue;
    const Waiting waiting = *it->second;
    if (done(waiting) && Holds(owner) && byOwner_[owner]->Request == waiting.Request) Remove(owner);
  }
}

std::vector<int> TWaitingRequests::TakeOwners() {
  std::vector<int> owners;
  owners.reserve(entries_.size());
  for (const Waiting& w : entries_) owners.push_back(w.Owner);
  entries_.clear();
  byOwner_.clear();
  return owners;
}
