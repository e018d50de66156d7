// Separator definitions for tests, written as definition records by the
// test writer and read back by the library's loader, and the set that holds
// them.
#pragma once

#include "msglib/defs/InputStream.h"
#include "msglib/instances/SeparatorList.h"
#include "testsupport/defwriter/DefinitionWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport::msglib {

using ::msglib::MemoryInputStream;
using ::msglib::ParserStream;
using ::msglib::SeparatorDefn;
using ::msglib::SeparatorList;
using ::msglib::SeparatorSetDefinition;

enum Position { kPosBefore = 0, kPosBetween = 1, kPosAfter = 2, kPosAll = 3 };

class SeparatorSetFixture {
public:
    // A separator with a fixed value.
    SeparatorSetFixture& Fixed(int32_t kind, std::string value, int32_t position = kPosBetween,
                               std::string replacement = {}) {
        defwriter::Separator s;
        s.definitionKind = 0;
        s.value = std::move(value);
        s.replacement = std::move(replacement);
        s.positionCode = position;
        return Add(kind, s);
    }
    // A separator whose value the data carries, at `fieldPath` and `offset`.
    SeparatorSetFixture& FromData(int32_t kind, std::string value, std::string fieldPath,
                                  int32_t offset, int32_t position = kPosBetween,
                                  std::string replacement = {}) {
        defwriter::Separator s;
        s.definitionKind = 1;
        s.value = std::move(value);
        s.replacement = std::move(replacement);
        s.fieldPath = std::move(fieldPath);
        s.position = offset;
        s.positionCode = position;
        return Add(kind, s);
    }
    SeparatorSetFixture& Trim(bool trim) {
        set.trimSegments = trim;
        return *this;
    }
    SeparatorSetFixture& StructureTrie() {
        set.separatorOption = true;
        return *this;
    }

    // A list over the set, reset as every new list is.
    std::unique_ptr<SeparatorList> NewList(bool explicitOnly = false) const {
        auto list = std::make_unique<SeparatorList>(&set, false, nullptr);
        list->Reset(explicitOnly, true);
        return list;
    }

    SeparatorSetDefinition set;

private:
    SeparatorSetFixture& Add(int32_t kind, const defwriter::Separator& s) {
        defwriter::DefinitionWriter writer(857);
        writer.WriteSeparator(s);
        const auto& bytes = writer.Bytes();
        MemoryInputStream in(bytes.data(), bytes.size());
        auto defn = std::make_unique<SeparatorDefn>();
        defn->Load(in, 857);
        set.separators[size_t(kind)] = defn.get();
        defs_.push_back(std::move(defn));
        return *this;
    }

    std::vector<std::unique_ptr<SeparatorDefn>> defs_;
};

// Reads one token through the list.
inline std::u16string Token(SeparatorList& list, ParserStream& in, int32_t flags = 0,
                            int32_t maxLength = 0) {
    std::u16string out;
    list.ReadToken(in, out, maxLength, flags, false);
    return out;
}

} // namespace testsupport::msglib
