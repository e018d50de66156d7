// Test helpers for the transfer client: a private certificate authority made
// with the openssl program, the HTTPS test server (transfer_server.py) on a
// free loopback port, and a recorder of progress messages.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"
#include "transfer/progress.h"
#include "transfer/runtime_log.h"

namespace testsupport::transfer {

// A test authority with a server certificate for "localhost" and 127.0.0.1,
// and a second, unrelated authority with a certificate of its own for the
// same names (a server nobody should trust).
struct TestPki {
    std::string caFile;
    std::string serverCert, serverKey;
    std::string rogueCert, rogueKey;
    // A certificate from the trusted authority that names only
    // "other.example", for host-name checks.
    std::string wrongNameCert, wrongNameKey;
};
// Makes the files in `dir`; false with the reason in `error`.
bool MakeTestPki(const std::string& dir, TestPki& pki, std::string& error);
// The test authority of this process, made on first use in a directory
// removed at exit. `error` holds the reason when it could not be made, and
// is empty otherwise.
const TestPki& SharedTestPki(std::string& error);

// The test server is on loopback: a proxy of the machine running the tests
// must not stand in between.
void ClearProxyEnvironment();

// The whole log file as written so far: closes the log, reads it and opens
// it again with the same name, limit and threshold.
std::string ReadLogFile(::transfer::CRuntimeLog& log);

// The record file holds each body as a JSON string; this is that string's
// spelling of `bytes` (as Python's json.dumps writes it).
std::string JsonString(std::string_view bytes);

// The HTTPS test server as a child process.
class TransferServer {
public:
    TransferServer() = default;
    ~TransferServer();
    TransferServer(const TransferServer&) = delete;
    TransferServer& operator=(const TransferServer&) = delete;

    // Starts it and waits for the line that names its port.
    bool Start(const std::string& cert, const std::string& key, const std::string& configPath,
               const std::string& recordPath, std::string& error);
    void Stop();
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
};

// A free TCP port on 127.0.0.1 with nothing listening on it.
int ClosedLoopbackPort();

// Records every progress message, for assertions on what the window got.
class ProgressRecorder : public ::transfer::ProgressSink {
public:
    void Send(const ::transfer::ProgressMessage& message) override { messages.push_back(message); }
    // The texts of all messages with `id`, in order.
    std::vector<std::string> Texts(int id) const;
    // The last status text, or empty.
    std::string LastStatus() const;

    std::vector<::transfer::ProgressMessage> messages;
};

} // namespace testsupport::transfer
