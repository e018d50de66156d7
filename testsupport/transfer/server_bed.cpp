/*
 * Keeps the test server's configuration, served files and request record in one temporary folder.
 * Prepare comes first, because Start and Point read the certificate paths it stores; Point also
 * needs a started server, since it copies the port.
 */
#include "testsupport/transfer/server_bed.h"

#include "platform/fs/fs.h"
#include "transfer/cookie_store.h"

namespace testsupport::transfer {

// `dir` is declared before both paths, so it already exists when they are built from it.
ServerBed::ServerBed(std::string_view prefix)
    : dir(prefix), program(dir / "prog"), files(dir / "files") {}

bool ServerBed::Prepare(std::string& error) {
    pki_ = &SharedTestPki(error);
    if (!error.empty()) return false;
    ClearProxyEnvironment();
    platform::fs::MakeDirectory(program);
    platform::fs::MakeDirectory(files);
    ::transfer::SetProgramDirectory(program);
    ::transfer::CookieStore::Global().Clear();
    return true;
}

void ServerBed::Configure(const std::string& extra) {
    common::WriteWholeFile(dir / "server.json", std::string("{\"users\": {\"") + kUser + "\": \"" +
                                                    kPassword + "\"}, \"files_dir\": \"" + files +
                                                    "\"" + (extra.empty() ? "" : ", " + extra) +
                                                    "}");
}

bool ServerBed::Start(std::string& error) {
    // A configuration written earlier is kept; otherwise the default one, with just the user and
    // the files folder, is written.
    if (!platform::fs::Exists(dir / "server.json")) Configure();
    return server.Start(pki_->serverCert, pki_->serverKey, dir / "server.json",
                        dir / "record.jsonl", error);
}

void ServerBed::Point(::transfer::CTransferSettings& settings) const {
    settings.userId = kUser;
    settings.password = kPassword;
    settings.caFile = pki_->caFile;
    settings.hosts = {"localhost"};
    settings.port = server.Port();
}

std::string ServerBed::Record() const {
    return common::ReadWholeFile(dir / "record.jsonl");
}

} // namespace testsupport::transfer
