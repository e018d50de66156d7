// How long a test waits for a peer (a fake modem or host, the HTTPS test
// server, sz/rz, a child program) to start or to answer.
#pragma once

namespace testsupport::common {

// Every such wait ends as soon as the awaited event arrives or the peer ends,
// so this bound is reached only when something is broken. It is long because
// a machine running the suite at three times its core count beside a full
// build has taken more than a minute just to start Python.
inline constexpr int kPeerWaitMs = 300000;

} // namespace testsupport::common
