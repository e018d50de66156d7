/*
 * Loads a mapping program from its file, answers lookups on it and puts it out again as a file or
 * as text. load reads the parts in file order: header, kinds, pairs, document type, section table
 * and program, then replaces the process's database descriptions. The file stays open afterwards,
 * because findSection, write and print seek back into it for section content and so share its read
 * position. Pairs and sections are each held twice, in a map for lookup by name and in a list that
 * keeps file order and repeated names for writing and printing.
 */
#include "mapper/runtime/quor.h"

#include "mapper/runtime/database_collection.h"
#include "mapper/runtime/quor_seams.h"
#include "mapper/values/module_state.h"
#include "mapper/values/wide_text.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace mapper::runtime {

using mapper::values::NarrowToWide;

Quor::Quor() = default;
Quor::~Quor() = default;

bool Quor::load(const std::u16string& fileName) {
    // Runs before the name is checked, so even a call with an empty name drops the previous file.
    closeFile();
    if (fileName.empty()) return false;
    file_ = std::make_unique<QuorInputFile>(fileName);
    QuorInputFile& in = *file_;
    if (!in.isOpen() || !in.readHeader()) return false;
    version_ = in.getVersion();
    if (!in.readInt(inputKind_) || !in.readInt(outputKind_)) return false;

    pairs_.clear();
    pairList_.clear();
    // An older file has no pair table and goes straight on to the next part. The maps were cleared
    // above, so acceptsInput is then false for every name.
    if (version_ >= kQuorVersionPairTable) {
        uint16_t count;
        if (!in.readShort(count)) return false;
        for (uint16_t i = 0; i < count; ++i) {
            std::string input, output;
            if (!in.readString(input) || !in.readString(output)) return false;
            pairs_.try_emplace(input, output); // a repeated name keeps its first pair
            // try_emplace copied both strings, so they can be moved from here.
            pairList_.emplace_back(std::move(input), std::move(output));
        }
    }

    // Reset before the version check; otherwise a file without a document type would keep the one
    // of the previous program.
    docType_ = QuorDocType();
    if (version_ >= kQuorVersionDocType) {
        if (!in.readInt(docType_.type) || !in.readWideString(docType_.name) ||
            !in.readWideString(docType_.uri))
            return false;
    }

    sections_.clear();
    sectionList_.clear();
    uint16_t sectionCount;
    if (!in.readShort(sectionCount)) return false;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        QuorSectionEntry entry;
        if (!in.readString(entry.name) || !in.readInt(entry.offset)) return false;
        // Every section starts with its 32-bit leading word, which must lie
        // inside the file.
        if (entry.offset < 0 || int64_t(entry.offset) + 4 > in.size()) return false;
        // The first of several sections with one name is the one findSection sees. The map takes a
        // copy, which has to happen before the move into the list.
        sections_.try_emplace(entry.name, entry);
        sectionList_.push_back(std::move(entry));
    }

    bool hasDeclarations;
    if (!in.readBool(hasDeclarations)) return false;
    // main_ points into the objects reset below, so it is cleared before its owner goes and does
    // not dangle if a later read fails.
    main_ = nullptr;
    globals_ = nullptr;
    declarations_.reset();
    singleProcedure_.reset();
    // The program's nodes come from a fresh arena; one that the previous
    // program's nodes used is freed once nothing uses it.
    QuorNodeScope nodeScope(nodes_.renew());
    if (hasDeclarations) {
        declarations_ = std::make_unique<QuorDeclarations>();
        if (!declarations_->read(in)) return false;
        // The cast gives null when "main" is some other kind of declaration; load goes on and
        // leaves main_ null.
        main_ = dynamic_cast<QuorProcedure*>(declarations_->find("main"));
        // Unresolved names stay unresolved; the calls that hold them fail
        // when they run.
        (void)declarations_->link(runState_);
        globals_ = &declarations_->collectGlobals();
    } else {
        // A program of one procedure: it has no declaration table, so no
        // globals and no database descriptions, and it is the entry for
        // every accepted input.
        singleProcedure_ = std::make_unique<QuorProcedure>();
        if (!singleProcedure_->read(in)) return false;
        main_ = singleProcedure_.get();
        // Linking still takes a declaration table, so this form links against an empty one.
        QuorDeclarations none;
        (void)singleProcedure_->link(none, runState_);
    }
    // The first byte after the program; write copies from here to the end of the file.
    programEnd_ = in.tell();

    // The database descriptions of the process belong to the program loaded
    // last: those of any earlier program go, whichever mapper loaded it.
    {
        // The database collection requires this lock around its calls. The block releases it again
        // before the loader below starts.
        std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
        GetDatabaseCollection().DisconnectAll();
    }
    // A loader that was set replaces the default one. Either must run after DisconnectAll, which
    // would otherwise discard the descriptions just loaded.
    if (databaseLoader_)
        databaseLoader_(*this);
    else
        LoadDatabaseDescriptions(*this);
    return true;
}

// On success the returned file stands just behind the leading word, ready for the content. It
// remains owned by this object, and the next findSection, write or print moves its position, so
// finish one section before asking for another.
QuorInputFile* Quor::findSection(const std::string& name, int32_t& leadingWord) {
    if (!file_) return nullptr;
    // Drops the failure state an earlier read may have left, which would otherwise make good()
    // refuse every later lookup.
    file_->clear();
    if (!file_->good()) return nullptr;
    auto it = sections_.find(name);
    if (it == sections_.end()) return nullptr;
    if (!file_->seek(it->second.offset) || !file_->readInt(leadingWord)) return nullptr;
    return file_.get();
}

bool Quor::acceptsInput(const std::string& name) const {
    return pairs_.count(name) != 0;
}

// An empty result can mean an unknown input or a pair whose output name is empty; acceptsInput
// tells them apart.
std::string Quor::getOutputName(const std::string& name) const {
    auto it = pairs_.find(name);
    return it == pairs_.end() ? std::string() : it->second;
}

// Appends to the text without clearing it, one line a pair, such as "A -> B". It goes through the
// map, so a repeated input name shows only its first pair.
void Quor::describePairs(std::u16string& text) const {
    for (const auto& [input, output] : pairs_) {
        text += NarrowToWide(input);
        text += u" -> ";
        text += NarrowToWide(output);
        text += u"\r\n";
    }
}

namespace {

std::u16string KindName(int32_t kind) {
    switch (kind) {
    case QK_VELMIRA:
        return u"Velmira 3";
    case QK_XML:
        return u"XML";
    case QK_DATABASE:
        return u"Database";
    case QK_BASIC_SPROC:
        return u"BasicSProc";
    default:
        return u"";
    }
}

} // namespace

std::pair<std::u16string, std::u16string> Quor::getKindNames() const {
    return {KindName(inputKind_), KindName(outputKind_)};
}

void Quor::setDocType(int32_t type, const std::u16string& name, const std::u16string& uri) {
    docType_ = QuorDocType{type, name, uri};
}

bool Quor::collectDatabaseNames(std::vector<std::u16string>& names) const {
    if (!declarations_) {
        // Cleared so that the caller does not take names from an earlier call for this program's.
        names.clear();
        return false;
    }
    return declarations_->getDatabaseNames(names);
}

// Only the file goes; the loaded program stays in memory. From here on findSection returns null
// and print shows sections with empty hex.
void Quor::closeFile() {
    file_.reset();
}

// Has to mirror the order and version checks of load, or the result cannot be read back. The
// version goes out as two 16-bit halves: 0x10003 is written as 1, then 3.
bool Quor::write(QuorOutputFile& out) {
    out.setVersion(version_);
    if (!out.writeBytes("QUORFILE", 8) || !out.writeShort(uint16_t(uint32_t(version_) >> 16)) ||
        !out.writeShort(uint16_t(version_ & 0xFFFF)) || !out.writeInt(inputKind_) ||
        !out.writeInt(outputKind_))
        return false;
    if (version_ >= kQuorVersionPairTable) {
        if (!out.writeShort(uint16_t(pairList_.size()))) return false;
        for (const auto& [input, output] : pairList_) {
            if (!out.writeString(input) || !out.writeString(output)) return false;
        }
    }
    if (version_ >= kQuorVersionDocType) {
        if (!out.writeInt(docType_.type) || !out.writeWideString(docType_.name) ||
            !out.writeWideString(docType_.uri))
            return false;
    }
    if (!out.writeShort(uint16_t(sectionList_.size()))) return false;
    for (const auto& s : sectionList_) {
        if (!out.writeString(s.name) || !out.writeInt(s.offset)) return false;
    }
    // This flag tells load which of the two program forms follows. With neither form in memory the
    // write fails below.
    if (!out.writeBool(declarations_ != nullptr)) return false;
    if (declarations_ ? !declarations_->write(out)
                      : !(singleProcedure_ && singleProcedure_->write(out)))
        return false;
    // The sections follow the program unchanged.
    if (!file_) return true;
    file_->clear();
    if (!file_->seek(programEnd_)) return false;
    // Copies in blocks of 64 KiB, the last one cut to what remains: 150,000 bytes go as 65,536,
    // 65,536 and 18,928.
    std::vector<uint8_t> block(64 * 1024);
    while (file_->remaining() > 0) {
        const size_t n = size_t(std::min<int64_t>(file_->remaining(), int64_t(block.size())));
        if (!file_->readBytes(block.data(), n) || !out.writeBytes(block.data(), n)) return false;
    }
    return true;
}

// Although const, this moves the read position of the shared file when there are sections to show.
std::string Quor::print() const {
    QuorPrinter out;
    out.open("quorfile");
    out.newline();
    out.open("version");
    out.integer(uint32_t(version_) >> 16);
    out.integer(version_ & 0xFFFF);
    out.close();
    out.open("kinds");
    out.integer(inputKind_);
    out.integer(outputKind_);
    out.close();
    if (version_ >= kQuorVersionPairTable) {
        out.newline();
        out.open("pairs");
        for (const auto& [input, output] : pairList_) {
            out.open("pair");
            out.narrow(input);
            out.narrow(output);
            out.close();
        }
        out.close();
    }
    if (version_ >= kQuorVersionDocType) {
        out.newline();
        out.open("doctype");
        out.integer(docType_.type);
        out.wide(docType_.name);
        out.wide(docType_.uri);
        out.close();
    }
    // Each section as its content in hex: its leading word gives the length.
    for (const auto& s : sectionList_) {
        out.newline();
        out.open("section");
        out.narrow(s.name);
        std::string hex;
        if (file_) {
            file_->clear();
            int32_t length = 0;
            // The length is checked against the bytes left before the buffer is allocated, so a
            // damaged length cannot ask for a huge one. A section that fails here is still
            // printed, with empty hex.
            if (file_->seek(s.offset) && file_->readInt(length) && length >= 0 &&
                length <= file_->remaining()) {
                std::vector<uint8_t> bytes(static_cast<size_t>(length));
                if (file_->readBytes(bytes.data(), bytes.size())) {
                    for (uint8_t b : bytes) {
                        // Two hex digits and the terminating null need three of these bytes.
                        char h[4];
                        std::snprintf(h, sizeof h, "%02X", b);
                        hex += h;
                    }
                }
            }
        }
        out.open("hex");
        out.narrow(hex);
        out.close();
        out.close();
    }
    out.newline();
    if (declarations_) {
        declarations_->print(out);
    } else if (singleProcedure_) {
        out.open("program");
        singleProcedure_->print(out);
        out.close();
    }
    out.close();
    return out.text() + "\n";
}

} // namespace mapper::runtime
