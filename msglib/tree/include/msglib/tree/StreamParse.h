// Reading one message after another from a stream the caller supplies, for
// programs that feed the parser a part of a large file at a time and watch
// what it reads.
#pragma once

#include "msglib/tree/MessageFactory.h"

#include <memory>

namespace msglib {

class MessageImpl;
class ParserStream;

// The message that begins at the current position of `in`, read as
// MessageFactory::ParseAt reads one from a text, owned by the caller, or null
// when none does. `in` is left at the first character the message did not
// take. Exhausted memory throws std::bad_alloc; nothing else throws. `why`,
// when given, says why the result is null.
std::unique_ptr<MessageImpl> ParseNextFrom(const MessageFactory& factory, ParserStream& in,
                                           ParseFailure* why = nullptr);

} // namespace msglib
