// The parse driver: recognises which message set and message a raw text
// holds and parses one message from it. The message factory's Parse runs it
// over the text the client hands in.
#pragma once

#include "msglib/tree/SegmentReader.h"

#include <memory>

namespace msglib {

class MessageImpl;
class MessageWarehouseDefn;
class ParserStream;
enum class ParseFailure; // MessageFactory.h

// Reads segments until one is recognised, lets the set that segment opens
// (or an outer set that starts with it) parse a message, and returns it.
// When that set yields nothing, parsing starts again at the same position
// with the set left out, until every set was tried. Never throws: every
// failure, and every exception inside the parse, gives null, and `why` (when
// given) says which.
// The same for a caller that reads one message after another from one
// stream: the stream is left at the first segment the message did not take,
// and exhausted memory throws std::bad_alloc instead of giving null. With
// `oneOfMany`, unknown text after the message's last segment is left unread
// (not taken as the message's unknown segments), and unknown text where a
// message should begin gives null with the stream where it was, so that the
// caller can report text that no message takes.
std::unique_ptr<MessageImpl> ParseNextMessage(const MessageWarehouseDefn& warehouse,
                                              ParserStream& in, const MessageCallback& callback,
                                              ParseFailure* why, bool oneOfMany);

std::unique_ptr<MessageImpl> ParseMessage(const MessageWarehouseDefn& warehouse, ParserStream& in,
                                          const MessageCallback& callback,
                                          ParseFailure* why = nullptr) noexcept;

} // namespace msglib
