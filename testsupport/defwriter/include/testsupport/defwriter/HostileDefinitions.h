// Definition files shaped to make a careless loader take gigabytes, minutes
// or the whole stack while their bytes stay few: the tests load them under a
// memory limit, the load benchmark times them and the definition fuzz target
// starts from small ones. Each shape is written at the sizes it is given.
#pragma once

#include "testsupport/defwriter/Definition.h"

#include <cstdint>
#include <vector>

namespace testsupport::defwriter::hostile {

// A segment whose field holds composite `depth`, which names composite
// `depth - 1` in both of its fields, and so on down to a composite of text
// fields; every composite and the segment's one item carry a syntax rule.
// Rule sets copied per path would number 2^depth.
Definition SharedCompositeChain(int depth);

// Composites chained `depth` deep through one composite field "F" each, the
// last holding a text field "F", under a segment "S" whose message-type path
// names "F" `pathSteps` times ("S/F/F/...").
Definition DeepCompositeChain(int depth, int pathSteps);

// Message sets "S1" to "S<depth>" (ids 1 to depth), where set k's one message
// "M<k>" is its header segment "H<k>" (one text field) followed by an
// optional embedded set k + 1: a text "H1*a~H2*a~..." nests `depth` messages
// one inside another.
Definition EmbeddedSetChain(int depth);

// `messages` messages of `items` optional segment items each, at version 850
// so that their automata are built at load: every item may follow every
// earlier one, so edges grow with the square of the items.
Definition OptionalItemMessages(int messages, int items);

// A file of version `version` declaring `count` message sets, each an empty
// record (a name, flags and zero counts).
std::vector<uint8_t> ManyEmptySets(uint32_t count, int32_t version = 857);

// What is wrong with a stored automaton.
enum class StoredFault { kNone, kNodeOnGroup, kPathToNoItem, kNegativeCount };

// A message of a group holding one segment item, whose automata are stored
// (version 857) with the given fault in the lookahead automaton.
Definition StoredAutomatonWith(StoredFault fault);

} // namespace testsupport::defwriter::hostile
