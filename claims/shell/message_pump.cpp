#include "claims/shell/message_pump.h"

#include <utility>

namespace corvix {
namespace {

MessagePumpHook& Hook() {
    static MessagePumpHook hook;
    return hook;
}

} // namespace

MessagePumpHook SetMessagePumpHook(MessagePumpHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

void PumpMessages() {
    if (const MessagePumpHook& hook = Hook()) hook();
}

} // namespace corvix
