// Database descriptions: the login data, transaction policy and stored
// procedures of one database, read from the XML text a mapping file carries
// in the section named after the database. CDatabasePCFReader is the small
// reader of that text, CDatabasePCFHandler turns its events into the
// description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mapper::values {
class QuorInputFile;
}

namespace mapper::runtime {

class CParameter {
public:
    CParameter(const std::u16string& name, const std::string& mapperName, int16_t type,
               int16_t datatype, int32_t mapperDatatype, int32_t columnSize, int16_t decimalDigits,
               bool nullable);
    virtual ~CParameter();

    const std::u16string& GetName() const { return name_; }
    const std::string& GetMapperName() const { return mapperName_; }
    // 1 input, 2 input and output, 3 result column, 4 output, 5 return value.
    int16_t GetType() const { return type_; }
    int16_t GetDatatype() const { return datatype_; }
    // 0 string, 1 int, 2 double, 3 boolean, 5 binary.
    int32_t GetMapperDatatype() const { return mapperDatatype_; }
    int32_t GetColumnSize() const { return columnSize_; }
    int16_t GetDecimalDigits() const { return decimalDigits_; }
    bool IsNullable() const { return nullable_; }

private:
    std::u16string name_;
    std::string mapperName_;
    int16_t type_;
    int16_t datatype_;
    int32_t mapperDatatype_;
    int32_t columnSize_;
    int16_t decimalDigits_;
    bool nullable_;
};

class CStoredProcedure {
public:
    CStoredProcedure(const std::u16string& name, const std::string& mapperName,
                     const std::u16string& text, int16_t type);
    virtual ~CStoredProcedure();

    void AddParameter(std::unique_ptr<CParameter> parameter);
    const std::u16string& GetName() const { return name_; }
    const std::string& GetMapperName() const { return mapperName_; }
    const std::u16string& GetText() const { return text_; }
    void SetText(const std::u16string& text) { text_ = text; }
    // 2: the procedure returns a value.
    int16_t GetType() const { return type_; }
    int32_t GetParameterCount() const { return int32_t(parameters_.size()); }
    CParameter* GetParameter(int32_t index) const;

private:
    std::vector<std::unique_ptr<CParameter>> parameters_;
    std::u16string name_;
    std::string mapperName_;
    std::u16string text_;
    int16_t type_;
};

class CDatabasePCF {
public:
    CDatabasePCF();
    virtual ~CDatabasePCF();
    CDatabasePCF(const CDatabasePCF&) = delete;
    CDatabasePCF& operator=(const CDatabasePCF&) = delete;

    // Reads the description from the section's content: `length` bytes from
    // the file's position. False when the reader fails.
    bool Load(mapper::values::QuorInputFile& in, int32_t length);
    // The same from bytes in memory.
    bool Load(const std::string& content);

    // The user name and the password ready for the connect: an encrypted
    // password is decrypted here, each time, so that the plain text exists
    // only while a connect needs it. The caller wipes it after use.
    void GetLogin(std::u16string& userName, std::u16string& password) const;
    void GetConnectOptions(bool& commitAll, int32_t& loginTimeout) const;
    CStoredProcedure* FindProcedure(const std::string& mapperName) const;
    // The procedure of that mapper name, made and appended when there is none.
    CStoredProcedure* AddProcedure(const std::u16string& name, const std::string& mapperName,
                                   const std::u16string& text, int16_t type);
    int32_t GetProcedureCount() const { return int32_t(procedures_.size()); }
    CStoredProcedure* GetProcedure(int32_t index) const { return procedures_[size_t(index)].get(); }

    // A password of 64 characters is decrypted with the login key; any other
    // is used as it stands. A value that does not decrypt gives "".
    static std::u16string DecryptPassword(const std::u16string& stored);
    // Decrypts whole 32-byte blocks (at most three) with Rijndael of 256-bit
    // blocks and key, each block on its own; false for any other length.
    static bool Decrypt(const uint8_t* input, size_t length, const uint8_t* key,
                        std::vector<uint8_t>& output);
    // The 64 upper-case hex digits of a password encrypted with `key`; the
    // encrypting side of DecryptPassword, for the tool that writes mapping
    // files. "" when the password is longer than 15 characters.
    static std::u16string EncryptPassword(const std::u16string& password, const uint8_t* key);
    // The 32-byte login key: the setting "LoginKey" (64 hex digits) under
    // HKEY_LOCAL_MACHINE\SOFTWARE\Qel\Velmira Mapper\Mapper Settings of the
    // registry store, else the built-in default.
    static void MakeLoginKey(uint8_t key[32]);
    // Parses 64 hex digits (either case) into a key; false for anything else.
    static bool ParseLoginKey(const std::u16string& text, uint8_t key[32]);

    // The fields as read; the password as stored.
    const std::u16string& GetODBCSource() const { return odbcSource_; }
    int32_t GetSourceType() const { return sourceType_; }
    const std::u16string& GetUserName() const { return userName_; }
    const std::u16string& GetStoredPassword() const { return password_; }
    int32_t GetDatabaseType() const { return databaseType_; }

private:
    friend class CDatabasePCFHandler;
    std::vector<std::unique_ptr<CStoredProcedure>> procedures_;
    std::u16string odbcSource_;
    int32_t sourceType_ = 1;
    std::u16string userName_;
    std::u16string password_;
    int32_t loginTimeout_ = 5;
    int32_t databaseType_ = 0;
    bool commitAll_ = false;
};

using CDatabasePCFAttributes = std::map<std::string, std::u16string>;

// The reader's events; the order of the operations is the interface's.
class CDatabasePCFHandler {
public:
    explicit CDatabasePCFHandler(CDatabasePCF& description);
    virtual ~CDatabasePCFHandler();
    virtual void endDocument();
    virtual void endElement(const std::string& name);
    virtual void characters(const std::u16string& text);
    virtual void startDocument();
    virtual void startElement(const std::string& name, const CDatabasePCFAttributes& attributes);

private:
    CDatabasePCF& description_;
    CStoredProcedure* procedure_ = nullptr;
    CParameter* parameter_ = nullptr;
};

// Reads a description's XML text from a byte source in chunks of at most 255
// bytes, never beyond the section's length.
class CDatabasePCFReader {
public:
    // Reads up to `count` bytes into `buffer`; returns how many it read.
    using Source = std::function<size_t(char* buffer, size_t count)>;

    CDatabasePCFReader(Source source, int32_t length, CDatabasePCFHandler* handler);
    bool Parse();
    // The reason of the last failure.
    const std::string& GetError() const { return error_; }

private:
    bool more() const { return consumed_ < length_; }
    bool fill();
    bool available() { return position_ < buffer_.size() || fill(); }
    void skipWhite();
    std::string nameToken();
    bool parseAttributes(CDatabasePCFAttributes& attributes, std::string& error);
    bool parseTag();
    std::u16string decode(const std::string& bytes) const;
    bool fail(const std::string& message);

    Source source_;
    int64_t length_;
    int64_t consumed_ = 0;
    CDatabasePCFHandler* handler_;
    std::string buffer_;
    size_t position_ = 0;
    bool utf8_ = false;
    std::string error_;
};

} // namespace mapper::runtime
