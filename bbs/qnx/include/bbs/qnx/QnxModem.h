// CQnxModem: one bulletin-board session with the provider's QNX host. It
// dials the host (redialling a busy number with a visible countdown), logs in
// through the host's system and bulletin-board prompts, and leaves the host's
// menu before the line is hung up. The transfers are further operations of
// the same object.
#pragma once

#include "bbs/AllModem.h"

#include <string>

namespace dialtor {

class CQnxModem : public CAllModem {
public:
    CQnxModem();
    ~CQnxModem() override;

    static const char* GetRuntimeClassName() { return "CQnxModem"; }

    const std::string& LocalNumber() const { return localNumber_; }

    // The outside-line prefix and ",,," (when CommParams::Extension is not
    // empty), then CommParams::PhoneNumber, or when that is empty the
    // built-in number for CommParams::OutsideTown (1 local, 2 the first
    // toll-free, any other the second).
    std::string DialString(const CommParams* params) const;

    // Places the call, redialling a busy line CommParams::RedialAttempts
    // times after a countdown of CommParams::RedialWait seconds, and builds
    // the serial objects over the connected call. 1 connected; 0 not (the
    // call stopped, the line manager shut down).
    int DialBbs(CommParams* params);
    // The host's login dialogue. 1 at the host's main menu; 0 not (the call
    // stopped; a wrong id or password and a time-out after silence leave a
    // line in comm.rst).
    int LogIn(CommParams* params);
    // Leaves the host's menu ("q") and reads until it says goodbye, for at
    // most three seconds. Always 1.
    int QuitHost(CommParams* params);

private:
    std::string localNumber_;
};

} // namespace dialtor
