// Fuzz target for reading a BAL archive: the input is the archive file. Its
// directory is read, then every object is extracted into memory (objects
// that announce more than 1 MB are left unmarked), so every record field,
// engine and check value from outside is exercised without touching disk.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "archive/bal/al_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto storage = std::make_unique<archive::bal::ALMemory>(
        "fuzz.bal", std::string(reinterpret_cast<const char*>(data), size));
    archive::bal::ALBalArchive archive(std::move(storage));
    archive::bal::ALEntryCollection list(nullptr, archive::bal::MakeBalExtractKit());
    const int32_t count = archive.ReadDirectory(list);
    if (count < 0) return 0;
    if (static_cast<size_t>(count) != list.size()) std::abort();
    for (auto& e : list) {
        archive::bal::ALStorage* s = e->GetStorage();
        if (!s) continue;
        const bool safe =
            archive::bal::IsSafeBareName(archive::bal::ALPathName::StripPath(s->mName.GetName()));
        (void)safe;
        auto memory = std::make_unique<archive::bal::ALMemory>(s->mName.GetName());
        memory->mSize = s->mSize;
        if (s->mSize > (1 << 20)) e->ClearMark();
        e->SetStorage(std::move(memory));
    }
    const int32_t extracted = archive.Extract(list);
    if (extracted > count) std::abort();
    for (auto& e : list) {
        const auto* m = static_cast<const archive::bal::ALMemory*>(e->GetStorage());
        // Nothing ever expands past its recorded size.
        if (m && m->mSize >= 0 && static_cast<int64_t>(m->data().size()) > m->mSize) std::abort();
    }
    return 0;
}
