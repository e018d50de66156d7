// Quor: a loaded mapping program. It reads the compiled mapping file (header,
// pair table, document type, section table and the program), keeps the file
// open so that the structure and database descriptions in its sections can
// be read afterwards, and holds the declarations and the run state.
#pragma once

#include "mapper/runtime/quor_declaration.h"
#include "mapper/runtime/quor_node_arena.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mapper::runtime {

// Kinds of the input and output structure descriptions.
enum QuorParserFileKind : int32_t {
    QK_VELMIRA = 0,
    QK_XML = 1,
    QK_DATABASE = 2,
    QK_BASIC_SPROC = 3
};

// File versions that add header fields and the globals list.
inline constexpr int32_t kQuorVersionPairTable = 0x10001;
inline constexpr int32_t kQuorVersionDocType = 0x10003;
inline constexpr int32_t kQuorVersionGlobalsList = 0x10004;

struct QuorSectionEntry {
    std::string name;
    int32_t offset = 0;
};

struct QuorDocType {
    int32_t type = -1; // EXMLDTType; -1 is DT_None
    std::u16string name;
    std::u16string uri;
};

class Quor {
public:
    Quor();
    virtual ~Quor();
    Quor(const Quor&) = delete;
    Quor& operator=(const Quor&) = delete;

    // Reads the mapping file. False for an empty name, a file that cannot be
    // opened, a bad header or anything in the file that cannot be read; a
    // QuorException raised while reading (a bad path kind 2020, choose labels
    // of different types 2026) leaves it as it is. After a failure the
    // program may be partly filled.
    bool load(const std::u16string& fileName);

    // The open file positioned behind the section's leading word, which goes
    // to `leadingWord`; null when there is no file or no section of that name,
    // or its offset lies outside the file.
    QuorInputFile* findSection(const std::string& name, int32_t& leadingWord);

    // Whether an input document of this name is accepted, and the output
    // document to make for it ("" when none).
    bool acceptsInput(const std::string& name) const;
    std::string getOutputName(const std::string& name) const;
    // Appends "input -> output\r\n" for every pair in name order.
    void describePairs(std::u16string& text) const;
    // The display names of the input and output kinds.
    std::pair<std::u16string, std::u16string> getKindNames() const;
    const QuorDocType& getDocType() const { return docType_; }
    void setDocType(int32_t type, const std::u16string& name, const std::u16string& uri);
    // The database names of the program's stored-procedure functions.
    bool collectDatabaseNames(std::vector<std::u16string>& names) const;
    void closeFile();

    // Runs the program over the two document contexts. An empty input name
    // runs "main" without globals and commits nothing; otherwise the entry
    // is "main" followed by the name with "-" as "~" and "." as "^" (2023
    // when absent, 2024 when not a procedure), run with the globals, and a
    // completed run commits the open database transactions. A run that
    // stops, for whatever reason, or ends without committing rolls them
    // back. `checkOutput`, when given, looks at the finished output after
    // the program's body and before the transactions end: what it throws
    // stops the run like a statement's error, what it adds to the run state
    // are errors of the run.
    using OutputCheck = std::function<void(QuorRunState& state)>;
    void run(QuorContext* source, QuorContext* target, const std::string& inputName,
             const OutputCheck& checkOutput = {});

    // Loading ends by reading the database descriptions of those names from
    // their sections into the process's database collection; a loader set
    // here replaces that step (tests watch it).
    using DatabaseLoader = std::function<void(Quor& program)>;
    void setDatabaseLoader(DatabaseLoader loader) { databaseLoader_ = std::move(loader); }

    int32_t getVersion() const { return version_; }
    int32_t getInputKind() const { return inputKind_; }
    int32_t getOutputKind() const { return outputKind_; }
    const std::map<std::string, std::string>& getPairs() const { return pairs_; }
    const std::map<std::string, QuorSectionEntry>& getSections() const { return sections_; }
    QuorRunState& getRunState() { return runState_; }
    QuorDeclarations* getDeclarations() const { return declarations_.get(); }
    // The procedure "main" of the table, or the one procedure of a file
    // without a table; null when there is none.
    QuorProcedure* getMainProcedure() const { return main_; }
    QuorGlobalsCollection* getGlobals() const { return globals_; }

    // Writes the program back in the layout it was read from (at its version),
    // followed by the bytes of the loaded file that lay behind the program
    // (its sections), so an unchanged program gives the same file.
    bool write(QuorOutputFile& out);
    // The program in the assembler's text form.
    std::string print() const;

private:
    // Runs the entry for the input name; true when the run may commit.
    bool runEntry(QuorContext* source, QuorContext* target, const std::string& inputName);

    // The memory of the program's nodes; declared first, so that it is let go
    // of after them.
    QuorNodeArenaHandle nodes_;
    QuorRunState runState_;
    QuorProcedure* main_ = nullptr;
    std::unique_ptr<QuorDeclarations> declarations_;
    std::unique_ptr<QuorProcedure> singleProcedure_;
    QuorDocType docType_;
    std::unique_ptr<QuorInputFile> file_;
    int32_t version_ = mapper::values::kQuorNewestVersion;
    int32_t inputKind_ = -1, outputKind_ = -1;
    std::map<std::string, QuorSectionEntry> sections_;
    // Section entries in file order, for writing the table back.
    std::vector<QuorSectionEntry> sectionList_;
    std::map<std::string, std::string> pairs_;
    std::vector<std::pair<std::string, std::string>> pairList_;
    QuorGlobalsCollection* globals_ = nullptr;
    int64_t programEnd_ = 0;
    DatabaseLoader databaseLoader_;
};

} // namespace mapper::runtime
