// Feeds claim addresses, which come from the practice's print files, to the
// address parser: FixAddressFields under all eight layout codes and with
// either input format, ParseAddressLines, and the PO box test. Every output
// must stay within the width of its field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "claims/address/address_parser.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "platform/prompt/prompt.h"
#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace {

// The parser is built on the first call and kept for later inputs, so the abbreviation file is
// written and loaded once. A failed load aborts, as later runs would otherwise test a parser
// without its lists.
corvix::CAddressParser& Parser() {
    static const testsupport::common::TempDir dir("corvix-addrfuzz");
    static corvix::CAddressParser* parser = [] {
        testsupport::common::WriteWholeFile(
            dir.path() + "/address.list",
            "[pobox abbreviations]\nPO BOX\nP.O. BOX\nP O BOX\nBOX\nPOB\nDRAWER\nPOST OFFICE BOX\n"
            "[street abbreviations]\nST\nAVE\n[directions]\nN\nS\n[suite designations]\nSTE\n");
        auto* p = new corvix::CAddressParser("address.list", "Address Abbreviations");
        if (!p->LoadAddressAbbreviation(dir.path(), false, nullptr)) std::abort();
        return p;
    }();
    return *parser;
}

// The next field of the input, up to a line feed.
std::string NextField(std::string_view& input) {
    const size_t end = input.find('\n');
    std::string field(input.substr(0, end));
    // Without a line feed the field is all that is left and the rest must be emptied here: npos +
    // 1 wraps to 0, which would hand out the same text again. "A\nB" gives "A", "B", then empty
    // fields.
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return field;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvix;
    // Static because the shell is given their addresses and they are not taken back before
    // returning.
    static platform::prompt::ScriptedPrompter prompter;
    static CAppOptions options;
    SetShellPrompter(&prompter);
    SetAppOptions(&options);
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const CAddressParser& parser = Parser();
    options.InputFileFormat = (selector & 0x08) ? 1 : 0;

    // The selector's high four bits pick the branch, bit 3 the input format and the low three the
    // layout code. 0x3D gives 3 % 3 = 0, format 1 and layout 5.
    switch ((selector >> 4) % 3) {
    case 0: {
        std::string address = NextField(input), line2 = NextField(input), city = NextField(input),
                    state = NextField(input), zip = NextField(input);
        std::string message;
        parser.SplitAddressFields(address, line2, city, state, zip, selector & 7, message);
        // Input fields have no length limit, so these checks hold only if the call cuts overlong
        // strings in place.
        for (const std::string* f : {&address, &line2, &city, &state, &zip})
            Check(f->size() <= kAddressFieldSize);
        Check(message.size() < 1000);
        break;
    }
    case 1: {
        // A braced list is evaluated left to right, so the lines keep their input order; function
        // arguments would not guarantee that.
        std::array<std::string, 4> lines{NextField(input), NextField(input), NextField(input),
                                         NextField(input)};
        AddressLineOutputs out;
        parser.ParseAddressLines(lines, out);
        Check(out.address1.size() <= kAddress1Width);
        Check(out.address2.size() <= kAddress23Width && out.address3.size() <= kAddress23Width);
        Check(out.city.size() <= kCityWidth && out.state.size() <= kStateWidth &&
              out.zip.size() <= kZipWidth);
        for (const std::string& r : out.remains)
            Check(r.size() <= kAddressLineWidth);
        break;
    }
    default: {
        parser.IsPoBoxAddress(input);
        // The split works on a copy because ParseCityStateZip below needs the unchanged input.
        std::string text(input), state, zip;
        SplitStateZipTokens(text, state, zip);
        std::string city;
        ParseCityStateZip(input, city, state, zip);
        Check(city.size() <= kTokenCityLimit && zip.size() <= kTokenZipLimit);
        break;
    }
    }
    return 0;
}
