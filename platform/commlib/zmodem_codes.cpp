/*
 * Turns a transfer result code into a fixed English message, which a caller can show or log as it
 * stands, and returns null for a code that has no message.
 */
#include "platform/commlib/zmodem_codes.h"

namespace platform::commlib {

// The texts are string literals, so the pointer stays valid for the whole run and must not be
// freed.
const char* ZmodemResultText(int code) {
    switch (code) {
    case ZM_USER_CANCEL:
        return ": User cancelled ZModem Transfer!";
    case ZM_FILE_OPEN:
        return ": File open error in ZModem Transfer!";
    case ZM_FILE_READ:
        return "File read error in ZModem Transfer!";
    case ZM_FILE_WRITE:
        return ": File write error in ZModem Transfer!";
    case ZM_TOO_MANY_RETRIES:
        return "Too many retries in ZModem Transfer!";
    case ZM_TOO_MANY_ERRORS:
        return "Too many errors during ZModem Transfer!";
    case ZM_REMOTE_CANCEL:
        return "Remote cancelled ZModem Transfer!";
    case ZM_NO_MEMORY:
        return ": Insufficient memory for transfer in ZModem Transfer!";
    case ZM_PUT_CHAR:
        return ": Cannot put character during ZModem Transfer!";
    case ZM_PUT_BUFFER:
        return ": Cannot put buffer during ZModem Transfer!";
    case ZM_NO_FILE_ENGINE:
        return "File engine not created in ZModem Transfer!";
    case ZM_PROTOCOL:
        return "File transfer protocol error in ZModem Transfer!";
    case ZM_GENERAL:
        return "General transfer error in ZModem Transfer!";
    case ZM_NO_FILE_SENT:
        return "Sent no file in ZModem Transfer!";
    // A code with no case gets null and not an empty text, so a caller has to test the pointer
    // before printing it.
    default:
        return nullptr;
    }
}

} // namespace platform::commlib
