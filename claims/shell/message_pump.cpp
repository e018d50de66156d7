#include "claims/shell/message_pump.h"

#include <utility>

#include "claims/shell/shell_process.h"

namespace corvix {
namespace {

MessagePumpHook& Hook() {
    return TheShellProcess().messagePump;
}

} // namespace

MessagePumpHook SetMessagePumpHook(MessagePumpHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

void PumpMessages() {
    if (const MessagePumpHook& hook = Hook()) hook();
}

} // namespace corvix
