#pragma once
// The agent's own traffic on a line that clients keep busy: its billing
// requests (commands 4 and 5) a second with no clients and with many
// clients forwarding command 33, and the time from the exchange falling
// silent to the agent's "!Err" line, with no clients and with them.
// Figures only: nothing here fails on them.
#include <string>
#include <vector>

#include "agent_rig.h"

struct BusyLineOptions {
  int Clients = 100;
  double PeriodMs = 1000;       // each client forwards one request this often
  double Seconds = 10;          // each billing window
  double SilenceBoundSeconds = 30;
};

struct BusyLineFigures {
  double BillingIdle = 0, BillingBusy = 0;   // requests 4/5 a second
  // Milliseconds from "silence on" to the "!Err" line; < 0: none within the bound.
  double ErrIdleMs = -1, ErrBusyMs = -1;
  double BillingShare() const { return BillingIdle > 0 ? BillingBusy / BillingIdle : 0; }
};

// Runs on the rig's agent, restarting it around each silence.
BusyLineFigures RunBusyLine(AgentRig& rig, const BusyLineOptions& o);
