// One bulletin-board session of the front end, run on its worker thread:
// the communication settings read afresh, the session block built, then the
// transfer library's entry points in their fixed order (modem, call and
// login, claim and statement uploads, statistics, program upgrade, hang-up)
// with three tries per transfer, and one box that sums the session up or
// says why it stopped. The main dialog's buttons return to idle at the end.
#pragma once

#include "bbs/DialtorExports.h"
#include "bbs/SessionClock.h"
#include "commfront/worker_context.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corvlink {

// Runs the session; 1 when the calling area was never answered (nothing
// else happened), else 0. `clock` times the connection (the session's own
// clock when null). A transfer whose abort the user confirmed in the library
// ends the session at once: no further entry point, no box.
int CommWorkerThread(const WorkerContext& context, const dialtor::DialtorExports& exports,
                     std::shared_ptr<dialtor::SessionClock> clock = nullptr);

// "You were connected 1 hours 1 minutes 1 seconds.": whole days are dropped.
std::string ConnectedTimeText(int64_t seconds);

} // namespace corvlink
