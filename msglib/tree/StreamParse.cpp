/*
 * Hands the next message's parse to the shared driver, with the factory's warehouse and an empty
 * callback in its place.
 */
#include "msglib/tree/StreamParse.h"

#include "ParseDriver.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/SegmentReader.h"

namespace msglib {

std::unique_ptr<MessageImpl> ParseNextFrom(const MessageFactory& factory, ParserStream& in,
                                           ParseFailure* why) {
    return ParseNextMessage(factory.Warehouse(), in, MessageCallback(), why, true);
}

} // namespace msglib
