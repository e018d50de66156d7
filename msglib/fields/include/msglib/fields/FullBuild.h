// A switch for tests: with it on, the segment reader reads every candidate
// segment whole before it looks at the candidate's match entries, segments
// and composites make every field and component element while they read,
// a message's parse keeps every segment it read until the message ends, and
// the writer builds every level's text on its own, as a reference that the
// default reading and writing are compared against. Off by default; it
// changes no result, only the work done to reach it.
#pragma once

namespace msglib {

void SetFullBuildForTesting(bool on);
bool FullBuildForTesting();

} // namespace msglib
