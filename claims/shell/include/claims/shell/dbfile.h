// The claim database link's classes. Only CDBFile works: it copies the
// setup-files directory's DbFile.txt into the combined upload and deletes it.
// The others are an outline that constructs and destroys and does nothing.
#pragma once

#include "platform/fs/textfile.h"

namespace corvix {

// The framework's root object: a run-time class query and a virtual
// destructor.
class CObject {
public:
    virtual ~CObject() = default;
    virtual const char* GetRuntimeClassName() const { return "CObject"; }
};

class COracleConnection : public CObject {
public:
    const char* GetRuntimeClassName() const override { return "COracleConnection"; }
};

class CDataBaseConnection : public COracleConnection {
public:
    const char* GetRuntimeClassName() const override { return "CDataBaseConnection"; }
};

class CDataBaseItem : public CObject {
public:
    const char* GetRuntimeClassName() const override { return "CDataBaseItem"; }
};

class CDataBaseClaimFill : public CDataBaseItem {
public:
    const char* GetRuntimeClassName() const override { return "CDataBaseClaimFill"; }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

class CDoctorDatas : public CObject {
public:
    const char* GetRuntimeClassName() const override { return "CDoctorDatas"; }
};

class CDBFile : public CObject {
public:
    const char* GetRuntimeClassName() const override { return "CDBFile"; }

    // Copies DbFile.txt of the setup-files directory to the open
    // destination, line by line in pieces of at most 19,998 characters. A
    // missing file copies nothing (the checked open logs it).
    void AppendTo(platform::fs::TextFile& destination);
    // Deletes DbFile.txt of the setup-files directory; a missing file is no
    // error.
    void Remove();

private:
    platform::fs::TextFile file_;
};

} // namespace corvix
