// qfbuild: assembles a mapping program from its text form into a compiled
// mapping file, and prints a mapping file back in the text form.
//
//   qfbuild SRC -o OUT.qf   assemble
//   qfbuild -d FILE.qf      print the program, as the runtime reads it
//
// Database sections may carry a (password "...") that is written encrypted
// with the login key the mapper decrypts with: the "LoginKey" setting of the
// registry store, or the built-in default.
#include "mapper/runtime/database_pcf.h"
#include "mapper/runtime/quor.h"
#include "platform/text/text.h"
#include "testsupport/quor/assembler.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <openssl/crypto.h>
#include <string>

namespace {

int Usage() {
    std::cerr << "usage: qfbuild SRC -o OUT.qf\n       qfbuild -d FILE.qf\n";
    return 2;
}

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

int Disassemble(const std::string& file) {
    mapper::runtime::Quor program;
    try {
        if (!program.load(Wide(file))) {
            std::cerr << "qfbuild: " << file << ": not a readable mapping file\n";
            return 1;
        }
    } catch (const mapper::values::QuorException& e) {
        std::u16string m = e.getMessage();
        std::cerr << "qfbuild: " << file << ": error " << e.getErrorNumber() << ": "
                  << std::string(m.begin(), m.end()) << "\n";
        return 1;
    }
    std::cout << program.print();
    return 0;
}

std::string EncryptPassword(const std::string& password) {
    using mapper::runtime::CDatabasePCF;
    uint8_t key[32];
    CDatabasePCF::MakeLoginKey(key);
    std::u16string wide = platform::text::Utf8ToUtf16(password);
    const std::u16string hex = CDatabasePCF::EncryptPassword(wide, key);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(wide.data(), wide.size() * sizeof(char16_t));
    return platform::text::Utf16ToUtf8(hex);
}

int Build(const std::string& source, const std::string& output) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << "qfbuild: cannot read " << source << "\n";
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t slash = source.rfind('/');
    const std::string base = slash == std::string::npos ? "." : source.substr(0, slash);
    std::string bytes;
    try {
        bytes = testsupport::quor::Assemble(text, base, EncryptPassword);
    } catch (const std::exception& e) {
        std::cerr << source << ": " << e.what() << "\n";
        return 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "qfbuild: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "-d") return Disassemble(argv[2]);
    if (argc == 4 && std::string(argv[2]) == "-o") return Build(argv[1], argv[3]);
    return Usage();
}
