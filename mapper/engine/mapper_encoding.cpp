// The encodings of message input and output files: detection of an input
// file's encoding, the encoding an XML input declares, the choice of the
// output encoding and the writers.
#include "mapper/engine/cmapper.h"

#include "mapper/runtime/quor.h"
#include "mapper/values/debug_output.h"
#include "platform/fs/file.h"
#include "platform/text/text.h"
#include "platform/xmldom/dom.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace mapper::engine {

// Swaps in place, pair by pair. An odd last byte has no partner and stays as it is: of 5 bytes,
// 0-1 and 2-3 change places and byte 4 is untouched. Writing the test as i + 1 < size also keeps a
// size of 0 from wrapping round.
void CMapper::SwapBytePairs(uint8_t* buffer, size_t size) {
    for (size_t i = 0; i + 1 < size; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

bool CMapper::IsUtf8(const uint8_t* bytes, size_t count) {
    bool sawSequence = false;
    // ScanUtf8 sets sawSequence before the right side of && reads it, so the two operands cannot
    // change places. Plain ASCII scans without fault but has no sequence and gives false.
    return ScanUtf8(bytes, count, sawSequence) && sawSequence;
}

// Steps from one lead byte to the next. The last step may carry i past count: for "ab C3 A9" with
// a count of 3, the lead at 2 is inside, byte 3 is read beyond the count, i becomes 4 and the
// result is true.
bool CMapper::ScanUtf8(const uint8_t* bytes, size_t count, bool& sawSequence) {
    sawSequence = false;
    auto continuation = [](uint8_t b) { return b >= 0x80 && b <= 0xBF; };
    size_t i = 0;
    while (i < count) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The length of the sequence a lead byte starts, and the range its
        // second byte must lie in: narrower than any continuation byte where
        // a wider one would spell a character in more bytes than it needs
        // (C0, C1, E0 80-9F, F0 80-8F), a UTF-16 surrogate (ED A0-BF) or a
        // code point above U+10FFFF (F4 90-BF, F5 and above). Such bytes are
        // not UTF-8, so the text is read as ISO-8859-1 and no byte is lost.
        size_t length = 0;
        // The defaults are the full continuation range; the branches below narrow one end of it
        // for E0, ED, F0 and F4 only.
        uint8_t low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            // Four bytes: every character beyond the first 65,536 (emoji
            // among them).
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            // A continuation byte (80-BF) standing where a lead byte is due also ends here.
            return false;
        }
        // Each continuation is looked at only when the one before it was
        // one, so the buffer's two trailing zeros end a sequence cut off at
        // the end of the file.
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        // Only the second byte can have a narrowed range, so the third and fourth are held to
        // plain 80-BF.
        for (size_t k = 2; k < length; ++k)
            if (!continuation(bytes[i + k])) return false;
        sawSequence = true;
        i += length;
    }
    return true;
}

// Tries the evidence in order of strength: a byte-order mark, then a zero byte within the scan
// length, then UTF-8 sequences, and ISO-8859-1 when nothing fits. Under CS_SameAsInput the output
// BOM flag is set anew from each file; under a chosen scheme it stays as the caller set it.
uint8_t* CMapper::DetectFileEncoding(uint8_t* buffer, size_t size) {
    inputByteSwapped_ = false;
    const bool sameAsInput = outputScheme_ == CS_SameAsInput;
    if (size >= 2 && buffer[0] == 0xFF && buffer[1] == 0xFE) {
        inputScheme_ = CS_Ucs2;
        inputEncodingName_ = u"ucs-2";
        if (sameAsInput) outputBom_ = true;
        return buffer + 2;
    }
    if (size >= 2 && buffer[0] == 0xFE && buffer[1] == 0xFF) {
        inputByteSwapped_ = true;
        inputScheme_ = CS_Ucs2;
        inputEncodingName_ = u"ucs-2";
        if (sameAsInput) outputBom_ = true;
        // The mark is swapped along with the text, which keeps the pairs aligned; the result then
        // skips it.
        SwapBytePairs(buffer, size);
        return buffer + 2;
    }
    if (size >= 3 && buffer[0] == 0xEF && buffer[1] == 0xBB && buffer[2] == 0xBF) {
        inputScheme_ = CS_Utf8;
        inputEncodingName_ = u"utf-8";
        if (sameAsInput) outputBom_ = true;
        return buffer + 3;
    }
    if (sameAsInput) outputBom_ = false;
    // A scan length of 0 finds no zero byte and no sequence, so a file without a mark is then
    // taken as ISO-8859-1.
    const size_t n = std::min(size, size_t(scanLength_));
    const void* zero = std::memchr(buffer, 0, n);
    if (zero) {
        // The place of the first zero gives the byte order. "H" is 48 00 in little-endian text, a
        // zero at odd offset 1, and 00 48 in big-endian text, a zero at even offset 0.
        if ((static_cast<const uint8_t*>(zero) - buffer) % 2 == 0) {
            inputByteSwapped_ = true;
            // The whole buffer is swapped, not just the n bytes scanned, because all of it is read
            // as text later.
            SwapBytePairs(buffer, size);
        }
        inputScheme_ = CS_Ucs2;
        inputEncodingName_ = u"ucs-2";
        return buffer;
    }
    if (IsUtf8(buffer, n)) {
        inputScheme_ = CS_Utf8;
        inputEncodingName_ = u"utf-8";
    } else {
        inputScheme_ = CS_Ascii;
        inputEncodingName_ = u"ISO-8859-1";
    }
    return buffer;
}

void CMapper::ReadXmlDeclarationEncoding(const platform::xmldom::Document& document) {
    // These defaults are set first because each way out below that finds no encoding value relies
    // on them.
    inputScheme_ = CS_Utf8;
    inputEncodingName_ = u"utf-8";
    const platform::xmldom::NodeList children = document.childNodes();
    for (int32_t i = 0; i < children.length(); ++i) {
        const platform::xmldom::Node node = children.item(i);
        if (node.nodeType() != platform::xmldom::NODE_PROCESSING_INSTRUCTION ||
            node.nodeName() != u"xml")
            continue;
        const platform::xmldom::NamedNodeMap attributes = node.attributes();
        // The null test comes first in the condition, so length() is not asked of a null attribute
        // map.
        for (int32_t a = 0; !attributes.isNull() && a < attributes.length(); ++a) {
            const platform::xmldom::Node attribute = attributes.item(a);
            if (attribute.nodeName() != u"encoding") continue;
            const std::optional<std::u16string> value = attribute.nodeValue();
            if (!value) continue;
            const std::u16string lower = platform::text::LowerAscii(*value);
            if (lower == u"utf-8")
                inputScheme_ = CS_Utf8;
            else if (lower == u"ascii" || lower == u"iso-8859-1")
                inputScheme_ = CS_Ascii;
            else if (lower == u"ucs-2")
                inputScheme_ = CS_Ucs2;
            else
                inputScheme_ = CS_Other;
            inputEncodingName_ = *value;
            return;
        }
        // The first xml declaration settles the matter, even when it has no encoding; later nodes
        // are not looked at.
        return;
    }
}

// Asks the DOM by trial: it makes an xml declaration with the name in a scratch document and takes
// a DomError as "not known". Creating the document has its own try block, so a DOM that cannot be
// created (1052) is told apart from a refused name (1151).
bool CMapper::XmlDomKnowsEncoding(const std::u16string& name) {
    platform::xmldom::Document document;
    try {
        document = platform::xmldom::Document::create();
    } catch (const std::exception&) {
        Add(u"XML document could not be created (msxml.dll not installed)", u"Encoding", ET_Input,
            mapper::values::ES_Error, 1052);
        return false;
    }
    try {
        document.createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"" + name + u"\"");
    } catch (const platform::xmldom::DomError& e) {
        mapper::values::OutputDebugText(platform::text::Utf16ToUtf8(e.description()));
        Add(u"Output encoding scheme not recognised by XML DOM - " + name, u"", ET_Input,
            mapper::values::ES_Error, 1151);
        return false;
    }
    return true;
}

// The members are assigned only after the switch, so a refused call leaves the earlier choice
// whole. The caller's name counts for CS_Other alone; the fixed schemes store their own.
bool CMapper::SetOutputEncodingScheme(int scheme, const std::u16string& name, bool outputBom) {
    std::u16string schemeName;
    switch (scheme) {
    case CS_Ascii:
        schemeName = u"ascii";
        break;
    case CS_Utf8:
        schemeName = u"utf-8";
        break;
    case CS_Ucs2:
        schemeName = u"ucs-2";
        break;
    case CS_Other:
        // Only an XML output can carry a freely named encoding, as the DOM writes it; message
        // files have writers for the three fixed schemes.
        if (outputKind_ != mapper::runtime::QK_XML) {
            Add(u"Encoding not supported for EDI outputs (Ascii, UTF-8, USC2 supported)", u"",
                ET_Input, mapper::values::ES_Error, 1152);
            return false;
        }
        if (!XmlDomKnowsEncoding(name)) return false;
        schemeName = name;
        break;
    case CS_Invalid:
        Add(u"Cannot set encoding to \"Invalid\"", u"", ET_Input, mapper::values::ES_Error, 1150);
        return false;
    // CS_SameAsInput comes here and is stored with an empty name.
    default:
        break;
    }
    outputScheme_ = scheme;
    outputSchemeName_ = schemeName;
    outputBom_ = outputBom;
    return true;
}

void CMapper::GetOutputEncodingScheme(int& scheme, std::u16string& name, bool& outputBom) const {
    scheme = outputScheme_;
    name = outputSchemeName_;
    outputBom = outputBom_;
}

namespace {

// Counted in UTF-16 units, not in bytes written.
constexpr size_t kBlockUnits = 2048;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

} // namespace

bool CMapper::WriteMultiByte(platform::fs::File& stream, int codePage, const std::u16string& text) {
    // Blocks end on code-point boundaries: a surrogate pair split across two
    // blocks would otherwise become two replacement characters.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + kBlockUnits);
        // With 2047 letters before a surrogate pair, end is 2048 and unit 2047 is the pair's first
        // half, so the block ends at 2047 and the pair opens the next one. The end - start > 1
        // test keeps a block from shrinking to nothing, which would loop for ever.
        if (end < text.size() && end - start > 1 && IsHighSurrogate(text[end - 1])) --end;
        const std::u16string_view block(text.data() + start, end - start);
        const std::string bytes = codePage == CP_UTF8 ? platform::text::Utf16ToUtf8(block)
                                                      : platform::text::Utf16ToCp1252(block);
        // Blocks before a failing one have already gone to the stream, so false can leave a partly
        // written file.
        if (!stream.Write(bytes)) return false;
        start = end;
    }
    return true;
}

// Shifts take the bytes from the unit's value, so the order is the same on every host: U+00E9
// gives 00 E9.
bool CMapper::WriteUcs2BigEndian(platform::fs::File& stream, const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes += char(unit >> 8);
        bytes += char(unit & 0xFF);
    }
    return stream.Write(bytes);
}

bool CMapper::WriteMessageFile(platform::fs::File& file, const std::u16string& text) {
    int scheme = outputScheme_;
    if (scheme == CS_SameAsInput) {
        scheme = inputScheme_;
        if (scheme == CS_Other) {
            Add(u"Cannot use encoding scheme of input for output encoding as it is not "
                u"supported (defaulting to Unicode)",
                u"", ET_Output, mapper::values::ES_Error, 1154);
            // The 1154 entry does not end the call: the text is still written, as UCS-2, and the
            // result tells only whether the writes worked.
            scheme = CS_Ucs2;
        }
    }
    if (scheme == CS_Ucs2) {
        // The input's byte order also decides when the caller chose CS_Ucs2 outright, not only
        // under CS_SameAsInput.
        if (inputByteSwapped_) {
            if (outputBom_ && !file.Write("\xFE\xFF", 2)) return false;
            return WriteUcs2BigEndian(file, text);
        }
        if (outputBom_ && !file.Write("\xFF\xFE", 2)) return false;
        std::string bytes;
        bytes.reserve(text.size() * 2);
        for (char16_t unit : text) {
            bytes += char(unit & 0xFF);
            bytes += char(unit >> 8);
        }
        return file.Write(bytes);
    }
    if (scheme == CS_Utf8) {
        if (outputBom_ && !file.Write("\xEF\xBB\xBF", 3)) return false;
        return WriteMultiByte(file, CP_UTF8, text);
    }
    // What is left, CS_Ascii among it, is written as code page 1252 and gets no mark, whatever
    // outputBom_ says.
    return WriteMultiByte(file, CP_ANSI, text);
}

} // namespace mapper::engine
