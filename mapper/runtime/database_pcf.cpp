/*
 * Reads a database description, a small XML text, into stored procedures and their parameters, and
 * turns the stored login password into the plain one. Load joins a reader and a handler for the
 * length of one call: the reader pulls bytes in chunks from a source, cuts them into tags and
 * texts, and calls the handler, which writes straight into the description. Because of that, a
 * parse that fails part way leaves behind what was read before it. The password is kept as stored
 * and is decrypted anew whenever GetLogin is called.
 */
#include "mapper/runtime/database_pcf.h"

#include "mapper/values/debug_output.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_file.h"
#include "mapper/values/system_calls.h"
#include "mapper/values/wide_text.h"
#include "platform/text/text.h"
#include "rijndael.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace mapper::runtime {

using mapper::values::NarrowToWide;
using mapper::values::OutputDebugText;
using mapper::values::WideToNarrow;

// ---- description objects ------------------------------------------------------

CParameter::CParameter(const std::u16string& name, const std::string& mapperName, int16_t type,
                       int16_t datatype, int32_t mapperDatatype, int32_t columnSize,
                       int16_t decimalDigits, bool nullable)
    : name_(name), mapperName_(mapperName), type_(type), datatype_(datatype),
      mapperDatatype_(mapperDatatype), columnSize_(columnSize), decimalDigits_(decimalDigits),
      nullable_(nullable) {}
CParameter::~CParameter() = default;

CStoredProcedure::CStoredProcedure(const std::u16string& name, const std::string& mapperName,
                                   const std::u16string& text, int16_t type)
    : name_(name), mapperName_(mapperName), text_(text), type_(type) {}
CStoredProcedure::~CStoredProcedure() = default;

void CStoredProcedure::AddParameter(std::unique_ptr<CParameter> parameter) {
    parameters_.push_back(std::move(parameter));
}

CParameter* CStoredProcedure::GetParameter(int32_t index) const {
    if (index < 0 || size_t(index) >= parameters_.size()) return nullptr;
    return parameters_[size_t(index)].get();
}

CDatabasePCF::CDatabasePCF() = default;

CDatabasePCF::~CDatabasePCF() {
    OPENSSL_cleanse(password_.data(), password_.size() * sizeof(char16_t));
}

bool CDatabasePCF::Load(mapper::values::QuorInputFile& in, int32_t length) {
    CDatabasePCFHandler handler(*this);
    CDatabasePCFReader reader(
        [&in](char* buffer, size_t count) -> size_t {
            const int64_t left = in.remaining();
            if (left <= 0) return 0;
            count = size_t(std::min<int64_t>(int64_t(count), left));
            // The reader treats 0 as the end of its input, so a failed read ends the parse the way
            // a short section does.
            return in.readBytes(buffer, count) ? count : 0;
        },
        length, &handler);
    return reader.Parse();
}

bool CDatabasePCF::Load(const std::string& content) {
    CDatabasePCFHandler handler(*this);
    size_t offset = 0;
    CDatabasePCFReader reader(
        [&content, &offset](char* buffer, size_t count) -> size_t {
            count = std::min(count, content.size() - offset);
            std::memcpy(buffer, content.data() + offset, count);
            offset += count;
            return count;
        },
        int32_t(std::min<size_t>(content.size(), INT32_MAX)), &handler);
    return reader.Parse();
}

// The password comes back in plain form and the caller has to wipe it, as
// CDatabaseCollection::Connect does.
void CDatabasePCF::GetLogin(std::u16string& userName, std::u16string& password) const {
    userName = userName_;
    password = DecryptPassword(password_);
}

void CDatabasePCF::GetConnectOptions(bool& commitAll, int32_t& loginTimeout) const {
    commitAll = commitAll_;
    loginTimeout = loginTimeout_;
}

CStoredProcedure* CDatabasePCF::FindProcedure(const std::string& mapperName) const {
    for (const auto& p : procedures_)
        if (p->GetMapperName() == mapperName) return p.get();
    return nullptr;
}

CStoredProcedure* CDatabasePCF::AddProcedure(const std::u16string& name,
                                             const std::string& mapperName,
                                             const std::u16string& text, int16_t type) {
    // A repeated mapper name returns the procedure already there and ignores the new name, text
    // and type, so parameters that follow are added to the first one.
    if (CStoredProcedure* known = FindProcedure(mapperName)) return known;
    procedures_.push_back(std::make_unique<CStoredProcedure>(name, mapperName, text, type));
    return procedures_.back().get();
}

// ---- passwords ----------------------------------------------------------------

namespace {

// The cipher works on 32-byte blocks, not the 16 of AES, so an AES routine cannot replace it.
constexpr size_t kCipherBlock = 32;
// The plain block: two ASCII digits giving the byte length, then the
// password in UTF-16LE.
constexpr size_t kPasswordRoom = kCipherBlock - 2;

// The login key used when the store sets none.
constexpr uint8_t kDefaultLoginKey[32] = {
    0x6B, 0x1F, 0xD2, 0x48, 0x93, 0x0C, 0x7E, 0xA5, 0x21, 0xC4, 0x5D, 0xE8, 0x37, 0x9A, 0x02, 0xBF,
    0x74, 0x18, 0xE3, 0x5A, 0xC9, 0x66, 0x0D, 0xF1, 0x8E, 0x25, 0xB7, 0x4C, 0x93, 0x3A, 0xD0, 0x59};

// The C decimal text-to-int conversion: leading white space, a sign, then
// digits; 0 when there are none. Saturates instead of overflowing.
int32_t TextToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2147483648 keeps the next multiplication far inside 64 bits however
        // many digits follow. Negated it is exactly INT32_MIN; positive, the clamp below brings it
        // to 2147483647.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Takes capital letters only. ParseLoginKey raises small letters before calling; DecryptPassword
// does not.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

// Writes the key only after all 64 characters have proved to be hex digits; on a false return the
// caller's buffer is untouched. Each pair builds one byte, high digit first: 1F gives 1 * 16 + 15
// = 31.
bool CDatabasePCF::ParseLoginKey(const std::u16string& text, uint8_t key[32]) {
    if (text.size() != 64) return false;
    uint8_t parsed[32];
    for (size_t i = 0; i < 32; ++i) {
        int pair = 0;
        for (size_t k = 0; k < 2; ++k) {
            char16_t c = text[2 * i + k];
            if (c >= u'a' && c <= u'f') c = char16_t(c - u'a' + u'A');
            const int d = HexDigit(c);
            if (d < 0) return false;
            pair = pair * 16 + d;
        }
        parsed[i] = uint8_t(pair);
    }
    std::memcpy(key, parsed, 32);
    OPENSSL_cleanse(parsed, sizeof parsed);
    return true;
}

void CDatabasePCF::MakeLoginKey(uint8_t key[32]) {
    // Set first, so that each early return below leaves a complete key.
    std::memcpy(key, kDefaultLoginKey, 32);
    auto settings = mapper::values::RegOpenKeyEx(platform::registry::Root::LocalMachine,
                                                 mapper::values::kMapperSettingsKey);
    if (!settings) return;
    auto value = settings->queryValue(u"LoginKey");
    if (!value || value->type != platform::registry::ValueType::String) return;
    if (!ParseLoginKey(value->text, key)) {
        OutputDebugText("CDatabasePCF::MakeLoginKey - LoginKey setting is not 64 hex digits, "
                        "using the default key\r\n");
        std::memcpy(key, kDefaultLoginKey, 32);
    }
    OPENSSL_cleanse(value->text.data(), value->text.size() * sizeof(char16_t));
}

// Works on one, two or three blocks, each decrypted on its own without chaining. On a wrong length
// the output is left empty.
bool CDatabasePCF::Decrypt(const uint8_t* input, size_t length, const uint8_t* key,
                           std::vector<uint8_t>& output) {
    output.clear();
    if (length == 0 || length % kCipherBlock != 0 || length > 3 * kCipherBlock) {
        OutputDebugText("CDatabasePCF::Decrypt - Incorrect Input\r\n");
        return false;
    }
    Rijndael cipher(key, kCipherBlock);
    output.assign(input, input + length);
    for (size_t at = 0; at < length; at += kCipherBlock)
        cipher.decryptBlock(output.data() + at);
    return true;
}

std::u16string CDatabasePCF::DecryptPassword(const std::u16string& stored) {
    // Only a text of exactly 64 units is taken as encrypted; one of another length is a plain
    // password and is returned as it is.
    if (stored.size() != 2 * kCipherBlock) return stored;
    uint8_t bytes[kCipherBlock];
    for (size_t i = 0; i < kCipherBlock; ++i) {
        int pair = 0;
        // At a character that is no digit the byte keeps what it had so far: 4G gives 4 and G4
        // gives 0.
        for (size_t k = 0; k < 2; ++k) {
            const int d = HexDigit(stored[2 * i + k]);
            if (d < 0) break; // ends the pair early
            pair = pair * 16 + d;
        }
        bytes[i] = uint8_t(pair);
    }
    uint8_t key[32];
    MakeLoginKey(key);
    std::vector<uint8_t> plain;
    const bool decrypted = Decrypt(bytes, sizeof bytes, key, plain);
    OPENSSL_cleanse(key, sizeof key);
    std::u16string password;
    if (decrypted) {
        // The view covers just the two digits, so the conversion cannot run on into the password
        // bytes. For 08 the loop below takes i = 0, 2, 4 and 6 and yields four characters; an odd
        // length such as 7 drops its last half unit and yields three.
        const int32_t length =
            TextToInt(std::string_view(reinterpret_cast<char*>(plain.data()), 2));
        // A length beyond the block's room is a garbled block (a wrong key):
        // no password rather than bytes from outside it.
        if (length >= 0 && size_t(length) <= kPasswordRoom) {
            for (int32_t i = 0; i + 1 < length; i += 2)
                password += char16_t(plain[2 + size_t(i)] | plain[3 + size_t(i)] << 8);
        }
        OPENSSL_cleanse(plain.data(), plain.size());
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    return password;
}

// Builds the block that DecryptPassword takes apart. At two bytes per unit there is room for 15
// units; a longer password is turned down before any encryption.
std::u16string CDatabasePCF::EncryptPassword(const std::u16string& password, const uint8_t* key) {
    const size_t length = password.size() * 2;
    if (length > kPasswordRoom) return u"";
    uint8_t block[kCipherBlock] = {};
    // Four characters make 8 bytes, stored as the digits 0 and 8; the full 15 make 30, stored as 3
    // and 0. Two digits are written even below ten, since DecryptPassword looks for the password
    // at offset 2.
    block[0] = uint8_t('0' + length / 10);
    block[1] = uint8_t('0' + length % 10);
    for (size_t i = 0; i < password.size(); ++i) {
        block[2 + 2 * i] = uint8_t(password[i] & 0xFF);
        block[3 + 2 * i] = uint8_t(password[i] >> 8);
    }
    Rijndael(key, kCipherBlock).encryptBlock(block);
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string hex;
    for (uint8_t b : block) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// ---- handler --------------------------------------------------------------------

namespace {

// The attribute's value when it is present and not empty.
const std::u16string* Attribute(const CDatabasePCFAttributes& attributes, const char* name) {
    auto it = attributes.find(name);
    if (it == attributes.end() || it->second.empty()) return nullptr;
    return &it->second;
}

// An absent or empty attribute leaves the field's default in place, but a text without digits,
// such as abc, sets it to 0.
template <class T> void ReadNumber(const CDatabasePCFAttributes& a, const char* name, T& field) {
    if (const std::u16string* v = Attribute(a, name)) field = T(TextToInt(WideToNarrow(*v)));
}

void ReadText(const CDatabasePCFAttributes& a, const char* name, std::u16string& field) {
    if (const std::u16string* v = Attribute(a, name)) field = *v;
}

} // namespace

CDatabasePCFHandler::CDatabasePCFHandler(CDatabasePCF& description) : description_(description) {}
CDatabasePCFHandler::~CDatabasePCFHandler() = default;
void CDatabasePCFHandler::endDocument() {}
void CDatabasePCFHandler::startDocument() {}

// Tracks the nesting with two pointers: procedure_ and parameter_ point to the elements now open
// and do not own them. An element at the wrong depth is reported to the debug output and skipped
// without failing the parse; an unknown element is ignored silently.
void CDatabasePCFHandler::startElement(const std::string& name,
                                       const CDatabasePCFAttributes& attributes) {
    if (name == "DatabasePCF") {
        // A filled ODBCSource marks a description whose root was already read, so a second root
        // element changes nothing.
        if (procedure_ || parameter_ || !description_.odbcSource_.empty()) {
            OutputDebugText("CSAXDatabasePCFHandler::startElement - Doc at wrong time\r\n");
            return;
        }
        CDatabasePCF& d = description_;
        ReadText(attributes, "ODBCSource", d.odbcSource_);
        ReadNumber(attributes, "SourceType", d.sourceType_);
        ReadText(attributes, "UserName", d.userName_);
        ReadText(attributes, "Password", d.password_);
        // Only the exact text 1 switches it on; another non-empty text switches it off.
        if (const std::u16string* v = Attribute(attributes, "CommitAll")) d.commitAll_ = *v == u"1";
        ReadNumber(attributes, "LoginTimeout", d.loginTimeout_);
        ReadNumber(attributes, "DatabaseType", d.databaseType_);
    } else if (name == "StoredProcedure") {
        if (procedure_ || parameter_) {
            OutputDebugText("CSAXDatabasePCFHandler::startElement - proc at wrong time\r\n");
            return;
        }
        std::u16string procName, mapperName;
        int16_t type = 0;
        ReadText(attributes, "Name", procName);
        ReadText(attributes, "MapperName", mapperName);
        ReadNumber(attributes, "Type", type);
        // The procedure starts without text; characters supplies it. For a repeated mapper name
        // this is the earlier procedure, reopened.
        procedure_ = description_.AddProcedure(procName, WideToNarrow(mapperName), u"", type);
    } else if (name == "Parameter") {
        if (!procedure_ || parameter_) {
            OutputDebugText("CSAXDatabasePCFHandler::startElement - para at wrong time\r\n");
            return;
        }
        std::u16string paramName, mapperName;
        // These values apply when an attribute is missing or empty: a parameter that gives only
        // its name has a column size of 20.
        int16_t type = 1, datatype = -8, decimalDigits = 0;
        int32_t mapperDatatype = 0, columnSize = 20, nullable = 0;
        ReadText(attributes, "Name", paramName);
        ReadText(attributes, "MapperName", mapperName);
        ReadNumber(attributes, "Type", type);
        ReadNumber(attributes, "Datatype", datatype);
        ReadNumber(attributes, "MapperDatatype", mapperDatatype);
        ReadNumber(attributes, "ColumnSize", columnSize);
        ReadNumber(attributes, "DecimalDigits", decimalDigits);
        ReadNumber(attributes, "Nullable", nullable);
        auto parameter =
            std::make_unique<CParameter>(paramName, WideToNarrow(mapperName), type, datatype,
                                         mapperDatatype, columnSize, decimalDigits, nullable != 0);
        // Taken before the move; the object itself stays where it is, so the pointer remains good
        // once the procedure owns it.
        parameter_ = parameter.get();
        procedure_->AddParameter(std::move(parameter));
    }
}

// The reader does not pair end tags with start tags, so this is where the nesting is checked.
// Clearing the pointer is what lets the next procedure or parameter be accepted.
void CDatabasePCFHandler::endElement(const std::string& name) {
    if (name == "DatabasePCF") {
        if (procedure_ || parameter_)
            OutputDebugText("CSAXDatabasePCFHandler::endElement - Doc at wrong time\r\n");
    } else if (name == "StoredProcedure") {
        if (procedure_ && !parameter_)
            procedure_ = nullptr;
        else
            OutputDebugText("CSAXDatabasePCFHandler::endElement - proc at wrong time\r\n");
    } else if (name == "Parameter") {
        if (parameter_ && procedure_)
            parameter_ = nullptr;
        else
            OutputDebugText("CSAXDatabasePCFHandler::endElement - para at wrong time\r\n");
    }
}

void CDatabasePCFHandler::characters(const std::u16string& text) {
    if (procedure_) procedure_->SetText(text);
}

// ---- reader -----------------------------------------------------------------------

namespace {

constexpr size_t kChunk = 255;

bool White(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool Delimiter(char c) {
    return White(c) || c == '=' || c == '<' || c == '>' || c == '/' || c == '"' || c == '\'' ||
           c == '?';
}

} // namespace

CDatabasePCFReader::CDatabasePCFReader(Source source, int32_t length, CDatabasePCFHandler* handler)
    : source_(std::move(source)), length_(std::max<int32_t>(length, 0)), handler_(handler) {}

// Drops the consumed bytes, then appends at most one chunk. position_ goes back to 0, so an index
// into buffer_ taken before a fill is wrong after it; callers keep offsets relative to position_
// instead.
bool CDatabasePCFReader::fill() {
    if (!more()) return false;
    buffer_.erase(0, position_);
    position_ = 0;
    char chunk[kChunk];
    // The request stops at the declared length, so what follows a section in its file stays
    // unread: 600 bytes are asked for as 255, 255 and 90.
    const size_t want = size_t(std::min<int64_t>(int64_t(kChunk), length_ - consumed_));
    const size_t got = source_(chunk, want);
    if (got == 0) {
        length_ = consumed_; // the input ended early: nothing more to come
        return false;
    }
    consumed_ += int64_t(got);
    buffer_.append(chunk, got);
    return true;
}

// Leaves position_ on a byte that is not white, refilling as needed; if the buffer is used up on
// return, the input has ended.
void CDatabasePCFReader::skipWhite() {
    for (;;) {
        while (position_ < buffer_.size() && White(buffer_[position_]))
            ++position_;
        if (position_ < buffer_.size() || !fill()) return;
    }
}

std::string CDatabasePCFReader::nameToken() {
    // Relative to position_, so it stays right when fill moves the bytes; a name may therefore
    // cross chunk borders. The result is empty when the next byte is a delimiter or the input is
    // over, and callers test for that.
    size_t offset = 0;
    for (;;) {
        while (position_ + offset < buffer_.size() && !Delimiter(buffer_[position_ + offset]))
            ++offset;
        if (position_ + offset < buffer_.size() || !fill()) break;
    }
    std::string token = buffer_.substr(position_, offset);
    position_ += offset;
    return token;
}

std::u16string CDatabasePCFReader::decode(const std::string& bytes) const {
    return utf8_ ? platform::text::Utf8ToUtf16(bytes) : NarrowToWide(std::string_view(bytes));
}

// Reads name and value pairs until no name follows, then returns true with position_ on the
// stopping byte. Checking that this byte properly ends the tag or declaration is left to the
// caller.
bool CDatabasePCFReader::parseAttributes(CDatabasePCFAttributes& attributes, std::string& error) {
    for (;;) {
        skipWhite();
        const std::string name = nameToken();
        if (name.empty()) return true;
        skipWhite();
        if (!available() || buffer_[position_] != '=') {
            error = "Badly formed attribute " + name;
            return false;
        }
        ++position_;
        skipWhite();
        if (!available() || (buffer_[position_] != '"' && buffer_[position_] != '\'')) {
            error = "Invalid quote character for attribute " + name;
            return false;
        }
        const char quote = buffer_[position_++];
        size_t end = buffer_.find(quote, position_);
        if (end == std::string::npos) {
            // One more chunk may bring the closing quote.
            const size_t offset = buffer_.size() - position_;
            // The second search begins at the first new byte. There is a single refill, so a value
            // can reach no further than the bytes in the buffer plus one chunk.
            if (fill()) {
                end = buffer_.find(quote, position_ + offset);
            }
        }
        if (end == std::string::npos) {
            error = "No close quote found for attribute " + name;
            return false;
        }
        attributes.emplace(name, decode(buffer_.substr(position_, end - position_)));
        position_ = end + 1;
    }
}

// Reads one start, end or empty-element tag. The handler is called only after the closing bracket
// has been seen, so a malformed tag does not reach it; an empty element gets both calls, as if it
// had been written with a separate end tag.
bool CDatabasePCFReader::parseTag() {
    if (!available()) return fail("Unexpected end of input");
    if (buffer_[position_] != '<') return fail("Start of XML tag not found");
    ++position_;
    bool endTag = false;
    if (available() && buffer_[position_] == '/') {
        endTag = true;
        ++position_;
    }
    const std::string name = nameToken();
    if (name.empty()) return fail("Could not get element name");
    skipWhite();
    CDatabasePCFAttributes attributes;
    bool empty = false;
    if (!endTag) {
        std::string error;
        if (!parseAttributes(attributes, error)) return fail("Element " + name + ": " + error);
        skipWhite();
        if (available() && buffer_[position_] == '/') {
            empty = true;
            ++position_;
        }
    }
    if (!available() || buffer_[position_] != '>')
        return fail("Element tag was not terminated correctly " + name);
    ++position_;
    if (!endTag) handler_->startElement(name, attributes);
    if (empty || endTag) handler_->endElement(name);
    return true;
}

bool CDatabasePCFReader::fail(const std::string& message) {
    error_ = message;
    return false;
}

// Expects the XML declaration first, then alternates between one tag and the text up to the next
// one until no further tag opens. Once startDocument was called, endDocument follows on success
// and on failure alike.
bool CDatabasePCFReader::Parse() {
    error_.clear();
    skipWhite();
    if (!handler_) return fail("No handler for input");
    if (length_ == 0 || !available()) return fail("No input to read");

    // The XML declaration, whose encoding decides how texts are decoded.
    while (buffer_.size() - position_ < 5 && fill()) {
    }
    if (buffer_.compare(position_, 5, "<?xml") != 0)
        return fail("Could not locate valid XML header");
    position_ += 5;
    CDatabasePCFAttributes header;
    std::string error;
    if (!parseAttributes(header, error)) return fail("Could not locate valid XML header");
    auto encoding = header.find("encoding");
    // The match is exact, capitals included; with another encoding, or none, texts go through
    // NarrowToWide.
    utf8_ = encoding != header.end() && encoding->second == u"UTF-8";
    skipWhite();
    while (buffer_.size() - position_ < 2 && fill()) {
    }
    if (buffer_.compare(position_, 2, "?>") != 0) return fail("Could not locate valid XML header");
    position_ += 2;

    handler_->startDocument();
    bool ok = true;
    skipWhite();
    if (!available()) {
        ok = fail("No root element");
    } else {
        for (;;) {
            if (!parseTag()) {
                ok = false;
                break;
            }
            // Character data up to the next tag.
            size_t offset = 0;
            bool found = false;
            for (;;) {
                const size_t at = buffer_.find('<', position_ + offset);
                if (at != std::string::npos) {
                    offset = at - position_;
                    found = true;
                    break;
                }
                offset = buffer_.size() - position_;
                if (!fill()) break;
            }
            // Reaching the end of the input here is the regular way out: text after the last tag
            // is dropped and ok stays true.
            if (!found) break;
            if (offset > 0) handler_->characters(decode(buffer_.substr(position_, offset)));
            position_ += offset;
        }
    }
    handler_->endDocument();
    return ok;
}

} // namespace mapper::runtime
