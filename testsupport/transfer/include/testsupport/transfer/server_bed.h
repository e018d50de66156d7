// A test's (or benchmark's) surroundings for the transfer client: a temporary
// folder holding the program directory ("prog") and the folder the test
// server serves files from ("files"), the server's configuration and record,
// the server itself, and fakes of what the program starts and asks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/common/temp_dir.h"
#include "testsupport/transfer/transfer_server.h"
#include "transfer/settings.h"
#include "transfer/system_info.h"
#include "transfer/transfer_app.h"

namespace testsupport::transfer {

class ServerBed {
public:
    // The user the server knows, with its password.
    static constexpr const char* kUser = "DOC";
    static constexpr const char* kPassword = "PW";

    explicit ServerBed(std::string_view prefix = "transfer");

    // Makes the folders, makes "prog" the program directory, and clears the
    // proxy variables and the session cookies. False with the reason when
    // the test authority could not be made.
    bool Prepare(std::string& error);
    // Writes the server's configuration: the user, the files folder and the
    // `extra` keys (JSON members, without braces).
    void Configure(const std::string& extra = "");
    bool Start(std::string& error);
    // Settings that sign in to the started server as the user.
    void Point(::transfer::CTransferSettings& settings) const;
    // The server's record of requests so far.
    std::string Record() const;

    const TestPki& Pki() const { return *pki_; }

    common::TempDir dir;
    const std::string program;
    const std::string files;
    TransferServer server;

private:
    const TestPki* pki_ = nullptr;
};

// Records what the program would show and start, starting nothing.
class RecordingLauncher : public ::transfer::ProgramLauncher {
public:
    bool OpenDocument(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool StartProgram(const std::string& path) override {
        started.push_back(path);
        return true;
    }
    std::vector<std::string> opened, started;
};

// Fixed machine values for the sign-in.
class FixedSystemInfo : public ::transfer::SystemInfoSource {
public:
    void Collect() override {}
    std::string OsText() const override { return "Test OS"; }
    std::string ProcessorText() const override { return "Test CPU"; }
    bool IsAdministrator() const override { return false; }
    uint64_t TotalMemory() const override { return uint64_t(1) << 30; }
    uint64_t FreeMemory() const override { return uint64_t(1) << 29; }
    void BrowserVersion(int& major, int& minor, int& build) const override {
        major = minor = build = 0;
    }
};

} // namespace testsupport::transfer
