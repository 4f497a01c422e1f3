#pragma once
// The exit codes of vesta-client; scripts tell the failures apart by them.
enum ClientExitCode : int {
  kExitAnswered = 0,        // every request got its answer
  kExitConnectionLost = 1,  // the agent closed or reset the connection, or sent too much
  kExitBadArguments = 2,    // unknown option, bad value, no bytes, a byte outside 0..255
  kExitCannotConnect = 3,   // refused, unreachable, unknown host, or no connection in time
  kExitTimedOut = 4,        // no answer within the time-out
};
