/*
 * Tests TWaitingRequests, which keeps at most one request per owner in the order they were held.
 * Visit walks the held requests and drops each one whose callback returns true, and Hold and
 * Remove may be called while a visit is under way.
 */
#include "clients/waiting_requests.h"

#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

namespace {
// Wraps the pointer-and-length Hold so a test can pass a byte-vector literal.
void Hold(TWaitingRequests& w, int owner, const Bytes& request) {
  w.Hold(owner, request.data(), static_cast<int>(request.size()));
}
}  // namespace

TEST(WaitingRequests, ANewerRequestReplacesTheOwnersOlderAndGoesLast) {
  TWaitingRequests w;
  Hold(w, 1, {0, 22, 0});
  Hold(w, 2, {0, 22, 0});
  // Owner 1 holds again, so its first request is dropped and the new one goes after owner 2's,
  // giving the order {2, 1}.
  Hold(w, 1, {0, 30, 1});
  std::vector<std::pair<int, Bytes>> seen;
  w.Visit([&](const TWaitingRequests::Waiting& x) {
    seen.emplace_back(x.Owner, x.Request);
    return false;
  });
  EXPECT_EQ(seen, (std::vector<std::pair<int, Bytes>>{{2, {0, 22, 0}}, {1, {0, 30, 1}}}));
  EXPECT_EQ(w.Count(), 2);
}

TEST(WaitingRequests, AVisitLetsGoThoseDoneAndToleratesChangesMeanwhile) {
  TWaitingRequests w;
  for (int owner = 1; owner <= 4; ++owner) Hold(w, owner, {0, 22, 0});
  w.Visit([&](const TWaitingRequests::Waiting& x) {
    EXPECT_NE(x.Owner, 3) << "gone before its turn: not visited";
    // Owner 3 is removed before its turn, so the visit never reaches it, as the check above
    // asserts.
    if (x.Owner == 1) w.Remove(3);
    if (x.Owner == 2) Hold(w, 2, {0x0E});      // held anew: stays for the next visit
    if (x.Owner == 4) Hold(w, 5, {0, 22, 0});  // new: waits for the next visit
    return true;
  });
  EXPECT_FALSE(w.Holds(1));
  EXPECT_TRUE(w.Holds(2));
  EXPECT_FALSE(w.Holds(3));
  EXPECT_FALSE(w.Holds(4));
  EXPECT_TRUE(w.Holds(5));
  // TakeOwners hands back the owners still held, in order, and leaves the set empty.
  EXPECT_EQ(w.TakeOwners(), (std::vector<int>{2, 5}));
  EXPECT_TRUE(w.Empty());
}
