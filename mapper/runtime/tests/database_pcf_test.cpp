// Database descriptions without a database: the reader and its handler, the
// password cipher against independent implementations (OpenSSL's AES for
// 128-bit blocks, libmcrypt's Rijndael for 256-bit ones), the login key
// setting, loading descriptions with a program, and the texts a call builds
// (procedure-name check, driver-message cleaning).
#include "mapper/runtime/database_collection.h"
#include "mapper/runtime/database_pcf.h"
#include "mapper/runtime/quor.h"
#include "mapper/values/debug_output.h"
#include "mapper/values/module_state.h"
#include "rijndael.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>
#include <mcrypt.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace mapper::runtime;

namespace {

// Takes the low eight bits of one generator draw per byte, so the seed and the order of the calls
// fix the bytes. Adding or dropping a call shifts the data of the calls that follow it.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> out(n);
    for (auto& b : out)
        b = uint8_t(rng());
    return out;
}

// Encrypts or decrypts the by-value copy in place and returns it, leaving the caller's block
// untouched. The key must hold 32 bytes and the data whole 32-byte blocks. ECB uses no
// initialisation vector, hence the null argument to the init call.
std::vector<uint8_t> McryptRijndael256(const std::vector<uint8_t>& key, std::vector<uint8_t> data,
                                       bool encrypt) {
    MCRYPT td = mcrypt_module_open(const_cast<char*>("rijndael-256"), nullptr,
                                   const_cast<char*>("ecb"), nullptr);
    EXPECT_TRUE(td != MCRYPT_FAILED);
    // 32 bytes are the 256-bit block that sets this Rijndael variant apart from AES, whose block
    // is 16 bytes for every key size.
    EXPECT_EQ(mcrypt_enc_get_block_size(td), 32);
    EXPECT_EQ(mcrypt_generic_init(td, const_cast<uint8_t*>(key.data()), 32, nullptr), 0);
    if (encrypt)
        mcrypt_generic(td, data.data(), int(data.size()));
    else
        mdecrypt_generic(td, data.data(), int(data.size()));
    mcrypt_generic_deinit(td);
    mcrypt_module_close(td);
    return data;
}

// Counterpart of the helper above for 16-byte blocks. The data must be whole blocks: with padding
// off the update call delivers them all, the output is as long as the input, and no final call is
// needed.
std::vector<uint8_t> OpensslAes256(const std::vector<uint8_t>& key, std::vector<uint8_t> data) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<uint8_t> out(data.size());
    int n = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// Writes the high half of a byte first, so 0xAF becomes AF. A 32-byte block gives 64 digits, the
// one length that DecryptPassword treats as encrypted, and a 32-byte key gives the text of a
// LoginKey setting.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Turns one char into one UTF-16 unit without any decoding. That is right for ASCII only, which is
// what the tests pass: hex digits and plain letters.
std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// A plain block as the tool that writes mapping files lays it out: two ASCII
// digits of the byte length, the UTF-16LE password, zeros.
std::vector<uint8_t> PlainBlock(const std::string& prefix, const std::u16string& password) {
    // Starting from zeros means that whatever the prefix and password don't cover is already the
    // filler the layout asks for.
    std::vector<uint8_t> block(32, 0);
    std::memcpy(block.data(), prefix.data(), std::min<size_t>(prefix.size(), 2));
    // Stops at the last character whose two bytes both fit. Index 14 fills bytes 30 and 31, so 15
    // characters go in and a sixteenth would be cut off.
    for (size_t i = 0; i < password.size() && 2 + 2 * i + 1 < 32; ++i) {
        // Low byte first, as UTF-16LE demands: the euro sign U+20AC is stored as AC 20.
        block[2 + 2 * i] = uint8_t(password[i] & 0xFF);
        block[3 + 2 * i] = uint8_t(password[i] >> 8);
    }
    return block;
}

// 32 bytes, the key length both reference ciphers take. Tests hand it over either directly or as
// 64 hex digits through StoreScope.
const std::vector<uint8_t> kTestKey = {
    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
    0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};

// Points the registry store at a private file for one test, with or without
// a LoginKey setting.
class StoreScope {
public:
    // An empty loginKey still writes a store, holding just the heading line. The tests for the
    // default key therefore don't depend on what the machine's own registry contains.
    explicit StoreScope(const std::string& loginKey) {
        const std::string store = dir_ / "registry";
        std::ofstream out(store);
        out << "CORVIX REGISTRY 1\n";
        if (!loginKey.empty())
            out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings]\n"
                << "\"LoginKey\"=\"" << loginKey << "\"\n";
        // Closing flushes the buffered text, so the file is complete before any code under test
        // reads it. The mode is then narrowed to the owner, whatever the umask gave.
        out.close();
        ::chmod(store.c_str(), 0600);
        // The old value is copied into old_ before the variable is set, because setenv may
        // invalidate the pointer that getenv returned.
        const char* old = std::getenv("CORVIX_REGISTRY");
        if (old) old_ = old, hadOld_ = true;
        ::setenv("CORVIX_REGISTRY", store.c_str(), 1);
    }
    // hadOld_ keeps a variable that was unset apart from one that was set to an empty text, so
    // either state comes back exactly.
    ~StoreScope() {
        if (hadOld_)
            ::setenv("CORVIX_REGISTRY", old_.c_str(), 1);
        else
            ::unsetenv("CORVIX_REGISTRY");
    }

private:
    // Members are destroyed after the destructor's body, so the environment has stopped pointing
    // at the store by the time its directory goes.
    testsupport::common::TempDir dir_;
    std::string old_;
    bool hadOld_ = false;
};

// Collects the debugger output while it lives.
class DebugLines {
public:
    // The sink holds a pointer to this object, so the object must stay where it is. The destructor
    // clears the sink instead of restoring an earlier one, so two of these must not overlap.
    DebugLines() { mapper::values::SetDebugOutputSink(&Sink, this); }
    ~DebugLines() { mapper::values::SetDebugOutputSink(nullptr, nullptr); }
    std::string text;

private:
    // The sink is a plain function plus a context pointer, hence the static method and the cast.
    // Texts are joined with nothing between them; the line ends that the tests compare come from
    // the messages themselves.
    static void Sink(std::string_view line, void* self) {
        static_cast<DebugLines*>(self)->text += std::string(line);
    }
};

} // namespace

// ---- the cipher ---------------------------------------------------------------------

TEST(DatabasePassword, RijndaelMatchesIndependentImplementations) {
    // A fixed seed makes a failing round repeatable, and the round number in the messages tells
    // which one it was.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 16; ++round) {
        const auto key = RandomBytes(rng, 32);
        // 256-bit blocks against libmcrypt.
        const auto wide = RandomBytes(rng, 32);
        // The cipher works in place, so the original is kept in wide, both as input for the other
        // implementation and for comparing after the round trip.
        auto ours = wide;
        Rijndael(key.data(), 32).encryptBlock(ours.data());
        EXPECT_EQ(Hex(ours), Hex(McryptRijndael256(key, wide, true))) << round;
        // Decrypts what was just encrypted. Agreement with libmcrypt above proves the forward
        // direction, and getting wide back proves that this direction inverts it.
        Rijndael(key.data(), 32).decryptBlock(ours.data());
        EXPECT_EQ(Hex(ours), Hex(wide));
        // 128-bit blocks against OpenSSL's AES-256.
        const auto narrow = RandomBytes(rng, 16);
        auto block = narrow;
        // The second constructor argument is the block size in bytes, 32 above and 16 here. The
        // key stays 32 bytes long in both cases.
        Rijndael(key.data(), 16).encryptBlock(block.data());
        EXPECT_EQ(Hex(block), Hex(OpensslAes256(key, narrow))) << round;
        Rijndael(key.data(), 16).decryptBlock(block.data());
        EXPECT_EQ(Hex(block), Hex(narrow));
    }
}

// Builds the block, encrypts it with libmcrypt and passes the hex text to DecryptPassword. An
// error shared by our own encryption and decryption can't hide this way.
TEST(DatabasePassword, DecryptsBlocksMadeByAnIndependentCipher) {
    // DecryptPassword takes no key argument, so the test key has to reach it through the LoginKey
    // setting.
    StoreScope store(Hex(kTestKey));
    struct Case {
        const char* what;
        std::string prefix;
        std::u16string password;
        // The prefix counts bytes, not characters: 20 means ten characters, and 30 means fifteen,
        // which with the two digits fill the 32 bytes. 05 covers two whole characters and half of
        // a third, so ab remains. Anything above 30, below zero or not a number gives an empty
        // password.
        std::u16string expected;
    } cases[] = {
        {"ASCII", "20", u"Quor-db-15", u"Quor-db-15"},
        {"the most the block holds", "30", u"ABCDEFGHIJKLMNO", u"ABCDEFGHIJKLMNO"},
        {"characters beyond Latin-1", "08", u"Z\u00fcr\u20ac", u"Z\u00fcr\u20ac"},
        {"an empty password", "00", u"", u""},
        {"an odd length drops the last byte", "05", u"abc", u"ab"},
        {"a length beyond the block", "99", u"abc", u""},
        {"a length just beyond the block", "31", u"abc", u""},
        {"a negative length", "-2", u"abc", u""},
        {"no digits", "xy", u"abc", u""},
    };
    for (const Case& c : cases) {
        const auto cipher = McryptRijndael256(kTestKey, PlainBlock(c.prefix, c.password), true);
        EXPECT_EQ(CDatabasePCF::DecryptPassword(Wide(Hex(cipher))), c.expected) << c.what;
    }
    // Our encryption writes exactly the independent cipher's block.
    EXPECT_EQ(CDatabasePCF::EncryptPassword(u"Quor-db-15", kTestKey.data()),
              Wide(Hex(McryptRijndael256(kTestKey, PlainBlock("20", u"Quor-db-15"), true))));
    // Sixteen characters need 2 + 32 = 34 bytes, two more than the block has. Encryption answers
    // with an empty text instead of shortening the password.
    EXPECT_EQ(CDatabasePCF::EncryptPassword(u"ABCDEFGHIJKLMNOP", kTestKey.data()), u"");
}

TEST(DatabasePassword, OnlySixtyFourCharactersAreDecrypted) {
    StoreScope store("");
    // Lengths on both sides of 64, including its direct neighbours. Such texts count as plain
    // passwords and come back unchanged, even though a run of A is valid hex.
    for (size_t length : {0, 1, 20, 63, 65, 128}) {
        const std::u16string password(length, u'A');
        EXPECT_EQ(CDatabasePCF::DecryptPassword(password), password) << length;
    }
    // 64 characters are always taken as encrypted, whatever they hold.
    EXPECT_NE(CDatabasePCF::DecryptPassword(std::u16string(64, u'A')), std::u16string(64, u'A'));
    // z is not a hex digit, so this shows that the length alone decides and the characters are not
    // looked at first.
    EXPECT_NE(CDatabasePCF::DecryptPassword(std::u16string(64, u'z')), std::u16string(64, u'z'));
}

TEST(DatabasePassword, TheLoginKeySettingDecidesTheKey) {
    // Shared by the blocks below: the second one leaves the default key in it, and the third
    // compares its fallback with that. Their order therefore matters.
    uint8_t key[32];
    std::u16string encrypted;
    {
        StoreScope store(Hex(kTestKey));
        CDatabasePCF::MakeLoginKey(key);
        EXPECT_EQ(std::vector<uint8_t>(key, key + 32), kTestKey);
        // Kept for the next block, which tries to open it with another key.
        encrypted = CDatabasePCF::EncryptPassword(u"s3cret", key);
        EXPECT_EQ(CDatabasePCF::DecryptPassword(encrypted), u"s3cret");
    }
    {
        // The default key does not open what the setting's key closed.
        StoreScope store("");
        CDatabasePCF::MakeLoginKey(key);
        EXPECT_NE(std::vector<uint8_t>(key, key + 32), kTestKey);
        // Decrypting with the wrong key is not reported as an error here; the test can only ask
        // that the result differs from the password.
        EXPECT_NE(CDatabasePCF::DecryptPassword(encrypted), u"s3cret");
        EXPECT_EQ(CDatabasePCF::DecryptPassword(CDatabasePCF::EncryptPassword(u"s3cret", key)),
                  u"s3cret");
    }
    {
        // A setting that is no key leaves the default, said on the debugger
        // output without the setting's value.
        StoreScope store("0011");
        // Created after the store and before MakeLoginKey, so that the message about the unusable
        // setting is caught.
        DebugLines lines;
        uint8_t fallback[32];
        CDatabasePCF::MakeLoginKey(fallback);
        // 0011 stands for two bytes where 32 are needed. The result must be the complete default
        // key, not a mixture of the short setting and the default.
        EXPECT_EQ(std::memcmp(fallback, key, 32), 0);
        EXPECT_NE(lines.text.find("LoginKey"), std::string::npos);
        EXPECT_EQ(lines.text.find("0011"), std::string::npos);
    }
}

TEST(DatabasePassword, DecryptAcceptsOnlyWholeBlocks) {
    DebugLines lines;
    std::vector<uint8_t> out;
    // As long as the longest length tried, so no call is given a length beyond the buffer.
    const std::vector<uint8_t> data(128, 0);
    // 0 and 128 are multiples of 32 and are refused all the same: the accepted lengths are one to
    // three blocks, as the second loop shows.
    for (size_t length : {0, 16, 31, 33, 128}) {
        EXPECT_FALSE(CDatabasePCF::Decrypt(data.data(), length, kTestKey.data(), out)) << length;
    }
    EXPECT_NE(lines.text.find("CDatabasePCF::Decrypt - Incorrect Input\r\n"), std::string::npos);
    for (size_t length : {32, 64, 96}) {
        EXPECT_TRUE(CDatabasePCF::Decrypt(data.data(), length, kTestKey.data(), out));
        // The output is as long as the input. Decrypt works on raw blocks and does not interpret
        // the length digits, which is left to DecryptPassword.
        EXPECT_EQ(out.size(), length);
    }
}

// ---- the reader and the handler --------------------------------------------------------

namespace {

const char* const kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// Runs the reader over a text in memory and returns ok or the reader's error. A negative length
// stands for the whole text; any other value, zero included, is passed on as the section length,
// so that a test can cut a text short.
std::string Reason(const std::string& content, int32_t length = -1) {
    CDatabasePCF description;
    CDatabasePCFHandler handler(description);
    size_t offset = 0;
    CDatabasePCFReader reader(
        [&](char* buffer, size_t count) {
            // offset never passes the size of the content, so the subtraction can't wrap around.
            // At the end the callback copies nothing and returns 0, which is how the reader learns
            // that the source is exhausted.
            count = std::min(count, content.size() - offset);
            std::memcpy(buffer, content.data() + offset, count);
            offset += count;
            return count;
        },
        length < 0 ? int32_t(content.size()) : length, &handler);
    return reader.Parse() ? "ok" : reader.GetError();
}

} // namespace

TEST(DatabaseDescriptionReader, FailuresAndTheirReasons) {
    const std::string h = kHeader;
    struct Case {
        std::string content;
        // The cases follow the reader's progress: input, declaration, root element, then tags and
        // attributes. The ones expecting ok show what it does not insist on: a root that is never
        // closed, end tags with no start, and text behind the root are all accepted.
        std::string reason;
    } cases[] = {
        {"", "No input to read"},
        {" \r\n\t", "No input to read"},
        {"<DatabasePCF/>", "Could not locate valid XML header"},
        {"<?xml version='1.0'", "Could not locate valid XML header"},
        {"<?xml version='1.0' ?", "Could not locate valid XML header"},
        {"<?xml version=1.0?>", "Could not locate valid XML header"},
        {"<?xml version='1.0'?>", "No root element"},
        {"<?xml version='1.0'?>  \r\n", "No root element"},
        {h + "text<DatabasePCF/>", "Start of XML tag not found"},
        {h + "<>", "Could not get element name"},
        {h + "<DatabasePCF UserName>", "Element DatabasePCF: Badly formed attribute UserName"},
        {h + "<DatabasePCF UserName=quor>",
         "Element DatabasePCF: Invalid quote character for attribute UserName"},
        {h + "<DatabasePCF UserName='quor>",
         "Element DatabasePCF: No close quote found for attribute UserName"},
        {h + "<DatabasePCF UserName='quor'",
         "Element tag was not terminated correctly DatabasePCF"},
        {h + "<DatabasePCF/><StoredProcedure Name='a'/ >",
         "Element tag was not terminated correctly StoredProcedure"},
        {h + "<DatabasePCF>", "ok"},
        {h + "<DatabasePCF></StoredProcedure></Parameter>", "ok"},
        {"  " + h + "<DatabasePCF UserName = \"quor\" />trailing", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reason(c.content), c.reason) << c.content;

    CDatabasePCF description;
    // The source delivers nothing either, which would give the reason about missing input. Getting
    // the handler's reason instead shows that the handler is checked first.
    CDatabasePCFReader noHandler([](char*, size_t) { return size_t(0); }, 10, nullptr);
    EXPECT_FALSE(noHandler.Parse());
    EXPECT_EQ(noHandler.GetError(), "No handler for input");
}

TEST(DatabaseDescriptionReader, ReadsInSmallChunksAndNeverPastTheSection) {
    // A value long enough to need a further chunk, then bytes behind the
    // section that must stay unread.
    const std::string value(200, 'u');
    // The section ends in pw, a quote, a slash, a bracket, CR and LF. The check below that
    // shortens it by six bytes leaves the Password value open after its p, so the closing quote is
    // missing.
    const std::string section =
        std::string(kHeader) + "<DatabasePCF UserName='" + value + "' Password=\"pw\"/>\r\n";
    // The element behind the section would set another password if the reader went too far, so
    // both the offset and the stored password would give it away.
    const std::string file = section + "<DatabasePCF Password='behind'/>";
    CDatabasePCF description;
    CDatabasePCFHandler handler(description);
    size_t offset = 0;
    // Records the largest request before it is clamped to what is left, so it shows the size the
    // reader asked for and not the size it received.
    size_t largest = 0;
    CDatabasePCFReader reader(
        [&](char* buffer, size_t count) {
            largest = std::max(largest, count);
            count = std::min(count, file.size() - offset);
            std::memcpy(buffer, file.data() + offset, count);
            offset += count;
            return count;
        },
        int32_t(section.size()), &handler);
    ASSERT_TRUE(reader.Parse()) << reader.GetError();
    // Equality checks both directions: the reader consumed the section to its last byte and asked
    // for none behind it.
    EXPECT_EQ(offset, section.size());
    EXPECT_LE(largest, 255u);
    EXPECT_EQ(description.GetUserName(), Wide(value));
    EXPECT_EQ(description.GetStoredPassword(), u"pw");

    // A section length that cuts the text short fails instead of reading on.
    EXPECT_EQ(Reason(file, int32_t(section.size()) - 6),
              "Element DatabasePCF: No close quote found for attribute Password");
    // A length of zero is taken literally, although the source has plenty of bytes to give.
    EXPECT_EQ(Reason(file, 0), "No input to read");

    // The closing quote is looked for in one more chunk only.
    const std::string longer(600, 'v');
    // A chunk is at most 255 bytes, as checked above, so two chunks hold no more than 510 and
    // can't reach the quote behind 600 characters.
    EXPECT_EQ(Reason(std::string(kHeader) + "<DatabasePCF UserName='" + longer + "'/>"),
              "Element DatabasePCF: No close quote found for attribute UserName");
}

TEST(DatabaseDescriptionReader, TheDeclarationChoosesTheDecoding) {
    struct Case {
        const char* what;
        std::string header;
        std::string bytes;
        // The name UTF-8 is matched with its case. Under the lower-case spelling the bytes C3 BC
        // are read one by one and give two characters, where UTF-8 would give a single u with
        // diaeresis. In the ANSI case byte 80 becomes the euro sign.
        std::u16string expected;
    } cases[] = {
        {"UTF-8", "<?xml version='1.0' encoding='UTF-8'?>", "Z\xC3\xBCrich", u"Z\u00fcrich"},
        {"no encoding: ANSI code page", "<?xml version='1.0'?>", "Z\xFC\x80", u"Z\u00fc\u20ac"},
        {"another encoding", "<?xml version='1.0' encoding='utf-8'?>", "\xC3\xBC", u"\u00c3\u00bc"},
    };
    for (const Case& c : cases) {
        CDatabasePCF d;
        ASSERT_TRUE(d.Load(c.header + "<DatabasePCF UserName='" + c.bytes + "'/>")) << c.what;
        EXPECT_EQ(d.GetUserName(), c.expected) << c.what;
    }
}

TEST(DatabaseDescriptionReader, FieldsDefaultsAndAttributeRules) {
    CDatabasePCF d;
    // The text mixes valid and odd values on purpose. Numbers are read up to the first character
    // that doesn't fit, so a blank, 3 and x give 3, and abc gives 0. The unknown Wrapper element
    // is passed over and its content is still read.
    ASSERT_TRUE(d.Load(std::string(kHeader) +
                       "<Wrapper><DatabasePCF ODBCSource='src' SourceType=' 3x' UserName='quor'"
                       " Password='a&amp;b' CommitAll='true' LoginTimeout='' DatabaseType='abc'"
                       " Procedures='9' UserName='second'>\r\n"
                       "<StoredProcedure Name='add_one' MapperName='addOne' Type='2'>before"
                       "<Parameter Name='n' MapperName='n' Type='1' Datatype='4'"
                       " MapperDatatype='1' ColumnSize='10' DecimalDigits='2' Nullable='2'>in"
                       "</Parameter>after</StoredProcedure>"
                       "<StoredProcedure MapperName='bare'><Parameter/></StoredProcedure>"
                       "</DatabasePCF></Wrapper>"));
    EXPECT_EQ(d.GetODBCSource(), u"src");
    EXPECT_EQ(d.GetSourceType(), 3);
    EXPECT_EQ(d.GetUserName(), u"quor"); // the first attribute of a name wins
    // Entities are not resolved: the five characters of the escaped ampersand stay in the password
    // as written.
    EXPECT_EQ(d.GetStoredPassword(), u"a&amp;b");
    EXPECT_EQ(d.GetDatabaseType(), 0);
    // Both variables start with values other than the expected ones, so a call that left them
    // alone would fail. CommitAll='true' counts as false, since it is not a number, and the empty
    // LoginTimeout gives the default of 5.
    bool commitAll = true;
    int32_t timeout = 0;
    d.GetConnectOptions(commitAll, timeout);
    EXPECT_FALSE(commitAll);
    EXPECT_EQ(timeout, 5);

    // Procedures='9' in the text has no influence; the count is that of the elements actually
    // read.
    ASSERT_EQ(d.GetProcedureCount(), 2);
    CStoredProcedure* add = d.FindProcedure("addOne");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->GetName(), u"add_one");
    EXPECT_EQ(add->GetType(), 2);
    // Text is replaced, not appended: after overwrites before. The text inside the Parameter
    // element does not end up in the procedure.
    EXPECT_EQ(add->GetText(), u"after");
    ASSERT_EQ(add->GetParameterCount(), 1);
    CParameter* n = add->GetParameter(0);
    EXPECT_EQ(n->GetMapperName(), "n");
    EXPECT_EQ(n->GetType(), 1);
    EXPECT_EQ(n->GetDatatype(), 4);
    EXPECT_EQ(n->GetMapperDatatype(), 1);
    EXPECT_EQ(n->GetColumnSize(), 10);
    EXPECT_EQ(n->GetDecimalDigits(), 2);
    EXPECT_TRUE(n->IsNullable());
    // An index just past the last parameter gives null, so callers can test the result instead of
    // the count.
    EXPECT_EQ(add->GetParameter(1), nullptr);

    CStoredProcedure* bare = d.FindProcedure("bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetType(), 0);
    ASSERT_EQ(bare->GetParameterCount(), 1);
    // This Parameter element has no attributes, so the checks below pin the defaults a description
    // gets when it leaves them out.
    CParameter* p = bare->GetParameter(0);
    EXPECT_EQ(p->GetType(), 1);
    EXPECT_EQ(p->GetDatatype(), -8);
    EXPECT_EQ(p->GetMapperDatatype(), 0);
    EXPECT_EQ(p->GetColumnSize(), 20);
    EXPECT_EQ(p->GetDecimalDigits(), 0);
    EXPECT_FALSE(p->IsNullable());
    EXPECT_EQ(d.FindProcedure("missing"), nullptr);

    CDatabasePCF on;
    // The number 1 switches CommitAll on, where the word true above did not. Nullable belongs to a
    // parameter and is ignored on this element.
    ASSERT_TRUE(on.Load(std::string(kHeader) + "<DatabasePCF CommitAll='1' Nullable='0'/>"));
    on.GetConnectOptions(commitAll, timeout);
    EXPECT_TRUE(commitAll);
}

TEST(DatabaseDescriptionReader, ElementsOutOfOrder) {
    DebugLines lines;
    CDatabasePCF d;
    ASSERT_TRUE(d.Load(std::string(kHeader) +
                       "<DatabasePCF UserName='first'/>"
                       "<DatabasePCF ODBCSource='src' UserName='second'/>"
                       "<DatabasePCF UserName='third'/>"
                       "<Parameter Name='stray'/>"
                       "<StoredProcedure MapperName='p' Name='one' Type='2'>"
                       "<Parameter Name='a'>"
                       "<StoredProcedure MapperName='q'><DatabasePCF></DatabasePCF>"
                       "</StoredProcedure>"
                       "</Parameter>"
                       "</StoredProcedure>"
                       "<StoredProcedure MapperName='p' Name='two' Type='0'>"
                       "<Parameter Name='b'/></StoredProcedure>"
                       "</Parameter></StoredProcedure>"));
    // Without a data source the second document element applies over the
    // first; with one, the third is ignored.
    EXPECT_EQ(d.GetUserName(), u"second");
    EXPECT_EQ(d.GetODBCSource(), u"src");
    // A repeated mapper name adds its parameters to the first procedure and
    // keeps its name and type.
    ASSERT_EQ(d.GetProcedureCount(), 1);
    // The procedure q was opened inside a parameter and is refused, so it is missing from the
    // count and p is the only entry.
    CStoredProcedure* p = d.FindProcedure("p");
    EXPECT_EQ(p->GetName(), u"one");
    EXPECT_EQ(p->GetType(), 2);
    ASSERT_EQ(p->GetParameterCount(), 2);
    EXPECT_EQ(p->GetParameter(0)->GetName(), u"a");
    EXPECT_EQ(p->GetParameter(1)->GetName(), u"b");
    // In order: the third document element; the stray parameter, whose self-closing tag reports a
    // start and an end; the start of q, then start and end of the document element inside it, and
    // the end of q; last, the two end tags left over at the end.
    EXPECT_EQ(lines.text, "CSAXDatabasePCFHandler::startElement - Doc at wrong time\r\n"
                          "CSAXDatabasePCFHandler::startElement - para at wrong time\r\n"
                          "CSAXDatabasePCFHandler::endElement - para at wrong time\r\n"
                          "CSAXDatabasePCFHandler::startElement - proc at wrong time\r\n"
                          "CSAXDatabasePCFHandler::startElement - Doc at wrong time\r\n"
                          "CSAXDatabasePCFHandler::endElement - Doc at wrong time\r\n"
                          "CSAXDatabasePCFHandler::endElement - proc at wrong time\r\n"
                          "CSAXDatabasePCFHandler::endElement - para at wrong time\r\n"
                          "CSAXDatabasePCFHandler::endElement - proc at wrong time\r\n");
}

// ---- loading with a program ------------------------------------------------------------

TEST(DatabaseDescriptionLoad, ALoadReplacesTheProcessDescriptions) {
    testsupport::common::TempDir dir;
    // Assembles a program file from its sections and declarations, writes it to the temporary
    // directory and returns the path in the wide form that load takes.
    auto build = [&](const std::string& name, const std::string& sections,
                     const std::string& declarations) {
        const std::string path = dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is returned and loaded.
        std::ofstream(path, std::ios::binary)
            << testsupport::quor::Assemble("(quorfile (version 1 6) (kinds 0 0) (pairs)"
                                           " (doctype -1 \"\" \"\") " +
                                           sections + " (declarations " + declarations + "))");
        return std::u16string(path.begin(), path.end());
    };
    const std::string sproc = "(entry \"%N\" (sprocfunction \"%N\" \"%D\" \"proc\" (params)))";
    auto declare = [&](const std::string& mapperName, const std::string& database) {
        std::string s = sproc;
        // Replaces the placeholder wherever it occurs, twice in this template. The loop ends
        // because the names inserted do not contain the placeholder themselves.
        for (size_t at; (at = s.find("%N")) != std::string::npos;)
            s.replace(at, 2, mapperName);
        s.replace(s.find("%D"), 2, database);
        return s;
    };
    // Three declarations for three outcomes: good has a readable description, bad has a section
    // whose bytes do not form one, and c names a database with no section. The load must succeed
    // in spite of the last two.
    const std::u16string both =
        build("both.qf",
              "(section \"good\" (database (attr \"UserName\" \"u\")"
              "   (procedure (attr \"Name\" \"proc\") (attr \"MapperName\" \"a\"))))"
              "(section \"bad\" (hex \"3C3F786D6C\"))",
              declare("a", "good") + declare("b", "bad") + declare("c", "nosection"));
    const std::u16string none = build("none.qf", "", "");

    CDatabaseCollection& databases = CDatabaseCollection::Instance();
    Quor first;
    ASSERT_TRUE(first.load(both));
    {
        // The collection is shared by the whole process and hands out pointers to its own
        // descriptions, so the lock is held while they are used. The inner scope gives it back
        // before the next program loads.
        std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
        ASSERT_NE(databases.GetDescription(u"good"), nullptr);
        EXPECT_NE(databases.GetDescription(u"good")->FindProcedure("a"), nullptr);
        EXPECT_EQ(databases.GetDescription(u"bad"), nullptr);
        EXPECT_EQ(databases.GetDescription(u"nosection"), nullptr);
        EXPECT_EQ(databases.GetCount(), 1u);
    }
    // Another program's load forgets them, whoever loaded them.
    Quor second;
    ASSERT_TRUE(second.load(none));
    std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
    // first is still alive here, so it is the second load that empties the collection and not the
    // end of the first program.
    EXPECT_EQ(databases.GetCount(), 0u);
}

// ---- call texts ---------------------------------------------------------------------------

TEST(DatabaseCallTexts, ProcedureNamesAreCheckedAsIdentifiers) {
    struct Case {
        std::u16string name;
        // A name has one to three parts joined by dots, none of them empty. A part in double
        // quotes or brackets may contain blanks but must be closed and be followed by a dot or the
        // end; a bare part is limited to ASCII identifier characters.
        bool valid;
    } cases[] = {
        {u"add_one", true},
        {u"dbo.GetOrder", true},
        {u"db.dbo.Get$Order#2@x", true},
        {u"\"odd name\".[other one]", true},
        {u"a.b.c.d", false},
        {u"", false},
        {u"a.", false},
        {u".a", false},
        {u"a..b", false},
        {u"x; DROP TABLE t", false},
        {u"f()", false},
        {u"a b", false},
        {u"\"unclosed", false},
        {u"[]", false},
        {u"\"a\"b", false},
        {u"a--", false},
        {u"a'b", false},
        {u"\u00e9t\u00e9", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSqlIdentifier(c.name), c.valid) << std::string(c.name.begin(), c.name.end());
}

TEST(DatabaseCallTexts, DriverMessagesAndResultTexts) {
    struct Case {
        // Leading white space and the bracketed prefixes at the very start are removed, and the
        // state is appended in brackets unless it is empty. A bracket that is never closed, or one
        // further inside the text, stays.
        std::u16string message, state, expected;
    } cases[] = {
        {u"[Vendor][Driver]Syntax error", u"42000", u"Syntax error [42000]"},
        {u" \r\n\t[unixODBC][Driver Manager]  Data source name not found", u"IM002",
         u"Data source name not found [IM002]"},
        {u"plain text", u"", u"plain text"},
        {u"[unclosed prefix", u"HY000", u"[unclosed prefix [HY000]"},
        {u"text [with] brackets", u"01000", u"text [with] brackets [01000]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanDriverMessage(c.message, c.state), c.expected);

    // With a null handle there is no driver record to fetch, so the text has to come from the
    // return code alone. 7 stands for any code the function doesn't know, and SQL_ERROR shows the
    // text used when no driver message can be had.
    struct Code {
        SQLRETURN code;
        std::u16string text;
    } codes[] = {
        {SQL_SUCCESS, u""},
        {SQL_STILL_EXECUTING, u"Stored procedure is still being executed"},
        {SQL_NEED_DATA, u"ODBC driver is requesting more data"},
        {SQL_NO_DATA, u"An update or delete affected no rows"},
        {SQL_INVALID_HANDLE, u"Database connection has become invalid"},
        {7, u"Unrecognised database error"},
        {SQL_ERROR, u"No error message available, message could not be retrieved from ODBC"},
    };
    for (const Code& c : codes)
        EXPECT_EQ(DiagnosticText(c.code, SQL_HANDLE_STMT, SQL_NULL_HANDLE), c.text) << c.code;
}
