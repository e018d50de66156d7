// The front end's program options: section [Setup] of corvix1.ini, which the
// claims processor owns, in the record the two programs share
// (corvix::SetupRecord) and the few keys only the front end keeps. The front
// end needs only the program and claims directories; it reads every key it
// knows with its own line reader so that it can write them back, and it
// writes them key by key, so the claims processor's other keys and sections
// stay as they are.
#pragma once

#include "claims/tables/app_options.h"
#include "claims/tables/special_handling.h"
#include "platform/prompt/prompt.h"

#include <cstdint>
#include <string>

namespace corvlink {

class CAppOptions : public corvix::SetupRecord {
public:
    // corvix1.ini is read from `startDirectory` until a load or a save has
    // named a program directory; boxes about a malformed SpecialHandling1 go
    // to `prompter`.
    CAppOptions(std::string startDirectory, platform::prompt::Prompter& prompter);

    // Every text empty, every flag 0, name orders unset.
    void Reset();
    // Reads corvix1.ini (a missing file resets the record). True when no
    // word of the file was unknown.
    bool Load();
    // Writes the known keys into corvix1.ini of CorvixDir, which becomes the
    // program directory. False, with the reason in LastError, when the file
    // cannot be read or written; it is then unchanged.
    bool Save();
    const std::string& LastError() const { return lastError_; }

    // Where Load and Save find the file now.
    std::string SettingsPath() const;
    // The program directory the last load or save named (empty before).
    const std::string& ProgramDirectory() const { return programDirectory_; }
    int ErrorCount() const { return errors_; }

    static constexpr size_t kLineBuffer = 260;

    int32_t NSFInput = 0;
    int32_t UBPatientNameOrder = -99;
    int32_t UBRespPartyNameOrder = -99;
    int32_t UBInsuredNameOrder = -99;
    int32_t UBAttendPhysNameOrder = -99;
    int32_t UBOtherPhysNameOrder = -99;
    corvix::SpecialHandling1Flags SpecialHandling1;

private:
    std::string startDirectory_;
    std::string programDirectory_;
    platform::prompt::Prompter& prompter_;
    std::string lastError_;
    int errors_ = 0;
};

// The texts of the front end's SpecialHandling1 boxes.
corvix::SpecialHandling1Texts FrontEndSpecialHandling1Texts();

} // namespace corvlink
