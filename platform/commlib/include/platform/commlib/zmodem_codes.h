// The results of a Zmodem transfer: 0 for success, one of these otherwise.
#pragma once

namespace platform::commlib {

enum ZmodemResult : int {
    ZM_OK = 0,
    ZM_USER_CANCEL = -901,
    ZM_FILE_OPEN = -902,
    ZM_FILE_READ = -903,
    ZM_FILE_WRITE = -904,
    ZM_TOO_MANY_RETRIES = -907,
    ZM_TOO_MANY_ERRORS = -908,
    ZM_REMOTE_CANCEL = -914,
    ZM_NO_MEMORY = -920,
    ZM_PUT_CHAR = -924,
    ZM_PUT_BUFFER = -925, // also a write the other side did not take within its time limit
    ZM_NO_FILE_ENGINE = -927,
    ZM_PROTOCOL = -928,
    ZM_GENERAL = -931, // also a lost connection: carrier gone, other side hung up
    ZM_NO_FILE_SENT = -932,
};

// The text of a result code as the transfer layer reports it (some begin with
// a colon and a blank), or nullptr for 0 and for codes not listed above.
const char* ZmodemResultText(int code);

} // namespace platform::commlib
