/*
 * Loads, saves, links, prints and looks up the named declarations of a program. QuorDeclarations
 * owns a table from name to declaration plus a separate list of globals; the type byte of a table
 * entry picks the class, which then reads its own fields. Loading comes first, then link, which
 * gives bodies and initialisers the whole table to work with, then collectGlobals, which completes
 * the list that lookups of globals search. A global starts from its host value if one is set,
 * otherwise from its initialiser, evaluated once and cached. Each read and its write must keep the
 * same field order.
 */
#include "mapper/runtime/quor_declaration.h"

#include "mapper/values/quor_exception.h"

#include <algorithm>

namespace mapper::runtime {

using mapper::values::QuorException;
using mapper::values::QV_INT;
using mapper::values::ValueTypeName;

QuorDeclaration::~QuorDeclaration() = default;

// Gives an empty object for the type byte, which the caller then fills through read. An unknown
// tag gives null and fails the load. Each case must match the constant that the class writes in
// writeTypeTag, or written files would not read back.
QuorDeclarationPtr CreateDeclaration(int8_t tag) {
    switch (tag) {
    case QD_FUNCTION:
        return std::make_unique<QuorFunction>();
    case QD_PROCEDURE:
        return std::make_unique<QuorProcedure>();
    case QD_EXTERNAL_FUNCTION:
        return std::make_unique<QuorExternalFunction>();
    case QD_EXTERNAL_PROCEDURE:
        return std::make_unique<QuorExternalProcedure>();
    case QD_GLOBAL_VARIABLE:
        return std::make_unique<QuorGlobalVariable>();
    case QD_SPROC_FUNCTION:
        return std::make_unique<QuorSprocFunction>();
    default:
        return nullptr;
    }
}

namespace {

// Grows the vector string by string, so memory follows what the stream delivers and not the
// announced count. After a failure, out holds the strings read so far.
bool ReadTexts(QuorInputFile& in, std::vector<std::string>& out) {
    out.clear();
    int32_t count;
    if (!ReadCount(in, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string s;
        if (!in.readString(s)) return false;
        out.push_back(std::move(s));
    }
    return true;
}

bool WriteTexts(QuorOutputFile& out, const std::vector<std::string>& texts) {
    if (!out.writeInt(int32_t(texts.size()))) return false;
    for (const auto& s : texts) {
        if (!out.writeString(s)) return false;
    }
    return true;
}

void PrintTexts(QuorPrinter& out, const std::vector<std::string>& texts) {
    out.open("texts");
    for (const auto& s : texts)
        out.narrow(s);
    out.close();
}

void PrintParams(QuorPrinter& out, const std::vector<QuorMoniker>& params) {
    out.open("params");
    for (const auto& m : params)
        out.moniker(m);
    out.close();
}

} // namespace

// ---- function and procedure ------------------------------------------------------

// The 32-bit word after the header fields is not used; it is written as 0.
bool QuorFunction::read(QuorInputFile& in) {
    // The && chain makes this order the file layout and stops at the first failure. A null body
    // fails the read, which is why link and print can use body_ without a test.
    int32_t unused;
    return in.readString(name_) && in.readString(resultType_) && in.readInt(unused) &&
           ReadTexts(in, texts_) && ReadMonikers(in, formals_) && (body_ = ReadExpression(in));
}
bool QuorFunction::write(QuorOutputFile& out) const {
    return out.writeString(name_) && out.writeString(resultType_) && out.writeInt(0) &&
           WriteTexts(out, texts_) && WriteMonikers(out, formals_) &&
           WriteExpression(out, body_.get());
}
bool QuorFunction::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QD_FUNCTION);
}
bool QuorFunction::link(QuorDeclarations& d, QuorRunState&) {
    return body_->link(d);
}
void QuorFunction::print(QuorPrinter& out) const {
    out.open("function");
    out.narrow(name_);
    out.narrow(resultType_);
    PrintTexts(out, texts_);
    PrintParams(out, formals_);
    body_->print(out);
    out.close();
}

bool QuorProcedure::read(QuorInputFile& in) {
    int32_t unused;
    // A negative local count fails the load.
    return in.readString(name_) && in.readInt(locals_) && locals_ >= 0 && in.readInt(unused) &&
           ReadTexts(in, texts_) && ReadMonikers(in, formals_) && body_.read(in);
}
bool QuorProcedure::write(QuorOutputFile& out) const {
    return out.writeString(name_) && out.writeInt(locals_) && out.writeInt(0) &&
           WriteTexts(out, texts_) && WriteMonikers(out, formals_) && body_.write(out);
}
bool QuorProcedure::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QD_PROCEDURE);
}
bool QuorProcedure::link(QuorDeclarations& d, QuorRunState& r) {
    return body_.link(d, r);
}
void QuorProcedure::print(QuorPrinter& out) const {
    out.open("procedure");
    out.narrow(name_);
    out.integer(locals_);
    PrintTexts(out, texts_);
    PrintParams(out, formals_);
    body_.printItems(out);
    out.close();
}

// ---- external and stored-procedure declarations ----------------------------------

bool QuorExternalDeclaration::read(QuorInputFile& in) {
    // External functions and procedures share this layout. The type byte from writeTypeTag tells
    // them apart in a file, and printName() does so in the printed form.
    return in.readString(name_) && in.readWideString(module_) && ReadMonikers(in, parameters_);
}
bool QuorExternalDeclaration::write(QuorOutputFile& out) const {
    return out.writeString(name_) && out.writeWideString(module_) &&
           WriteMonikers(out, parameters_);
}
bool QuorExternalDeclaration::link(QuorDeclarations&, QuorRunState&) {
    return true;
}
void QuorExternalDeclaration::print(QuorPrinter& out) const {
    out.open(printName());
    out.narrow(name_);
    out.wide(module_);
    PrintParams(out, parameters_);
    out.close();
}
bool QuorExternalFunction::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QD_EXTERNAL_FUNCTION);
}
bool QuorExternalProcedure::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QD_EXTERNAL_PROCEDURE);
}

bool QuorSprocFunction::read(QuorInputFile& in) {
    return in.readString(name_) && in.readWideString(database_) && in.readWideString(procedure_) &&
           ReadMonikers(in, parameters_);
}
bool QuorSprocFunction::write(QuorOutputFile& out) const {
    return out.writeString(name_) && out.writeWideString(database_) &&
           out.writeWideString(procedure_) && WriteMonikers(out, parameters_);
}
bool QuorSprocFunction::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QD_SPROC_FUNCTION);
}
bool QuorSprocFunction::link(QuorDeclarations&, QuorRunState& r) {
    // Only the address is kept, so the run state must stay alive for as long as runState_ is used.
    runState_ = &r;
    return true;
}
void QuorSprocFunction::print(QuorPrinter& out) const {
    out.open("sprocfunction");
    out.narrow(name_);
    out.wide(database_);
    out.wide(procedure_);
    PrintParams(out, parameters_);
    out.close();
}

// ---- global variables ------------------------------------------------------------

bool QuorGlobalVariable::read(QuorInputFile& in) {
    return in.readString(name_) && in.readString(typeName_) && (initialiser_ = ReadExpression(in));
}
bool QuorGlobalVariable::write(QuorOutputFile& out) const {
    return out.writeString(name_) && out.writeString(typeName_) &&
           WriteExpression(out, initialiser_.get());
}
bool QuorGlobalVariable::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QD_GLOBAL_VARIABLE);
}
bool QuorGlobalVariable::link(QuorDeclarations& d, QuorRunState&) {
    return initialiser_->link(d);
}
void QuorGlobalVariable::print(QuorPrinter& out) const {
    out.open("global");
    out.narrow(name_);
    out.narrow(typeName_);
    initialiser_->print(out);
    out.close();
}

// Tries a non-empty host value, then the cached result, then a first evaluation. Because the host
// test comes before the cache, a host value set after the initialiser has run still wins.
QuorValueObject QuorGlobalVariable::getStartValue() {
    if (!host_.isEmpty()) return host_;
    if (!evaluated_) {
        QuorValueObject v;
        try {
            // No context exists here, so an initialiser that needs one throws, as an accumulate
            // node does.
            v = initialiser_->evalValue(nullptr);
        } catch (const QuorException& cause) {
            // The cause's code is replaced by 2040, while its message and severity are kept.
            // evaluated_ is still false, so a later call tries the initialiser again.
            throw QuorException(2040,
                                u"Could not evaluate initialiser of global - " + cause.getMessage(),
                                cause.getSeverity());
        }
        // An integer initialiser is accepted for a double global: 3 is cached as 3.0.
        if (v.getType() == QV_INT && typeName_ == "double") v.promoteToDouble();
        initial_ = v;
        evaluated_ = true;
    }
    return initial_;
}

QuorGlobalsCollection::QuorGlobalsCollection() = default;
QuorGlobalsCollection::~QuorGlobalsCollection() = default;

// The raw pointer must be taken before the move, which leaves variable null. owned_ holds the
// lifetime, globals_ the search order.
void QuorGlobalsCollection::add(std::unique_ptr<QuorGlobalVariable> variable) {
    globals_.push_back(variable.get());
    owned_.push_back(std::move(variable));
}
// Lists a global owned elsewhere, such as a table entry. The pointer must not be used once that
// owner is gone; clear and keepOwned drop it.
void QuorGlobalsCollection::addListed(QuorGlobalVariable* variable) {
    globals_.push_back(variable);
}
void QuorGlobalsCollection::clear() {
    globals_.clear();
    owned_.clear();
}
void QuorGlobalsCollection::keepOwned() {
    globals_.clear();
    for (const auto& g : owned_)
        globals_.push_back(g.get());
}
QuorGlobalVariable* QuorGlobalsCollection::getAt(size_t index) const {
    return index < globals_.size() ? globals_[index] : nullptr;
}
// The first match wins, so after collectGlobals an owned global hides a table global of the same
// name.
QuorGlobalVariable* QuorGlobalsCollection::findGlobal(const std::string& name) const {
    for (auto* g : globals_) {
        if (g->getName() == name) return g;
    }
    return nullptr;
}
// Refuses an unknown name or a value whose type name is not exactly the declared one. No promotion
// to double is made here, unlike in getStartValue.
bool QuorGlobalsCollection::setGlobal(const std::string& name, const QuorValueObject& value) {
    QuorGlobalVariable* g = findGlobal(name);
    if (!g || g->getTypeName() != ValueTypeName(value.getType())) return false;
    g->setHostValue(value);
    return true;
}
void QuorGlobalsCollection::clearHostValues() {
    for (auto* g : globals_)
        g->clearHostValue();
}
const QuorValueObject* QuorGlobalsCollection::getFinalValue(const std::string& name) const {
    QuorGlobalVariable* g = findGlobal(name);
    return g ? &g->getFinalValue() : nullptr;
}

// ---- the table -------------------------------------------------------------------

QuorDeclarations::QuorDeclarations() = default;
QuorDeclarations::~QuorDeclarations() = default;

void QuorDeclarations::accept(QuorVisitor* visitor) {
    for (auto& [name, d] : table_) {
        if (d) d->accept(visitor);
    }
}

// Replaces the current contents. An entry is a name, a presence flag and, if present, a type byte
// with its record. After a failure the entries read so far remain, so callers must go by the
// result.
bool QuorDeclarations::read(QuorInputFile& in) {
    table_.clear();
    globals_.clear();
    int32_t count;
    if (!ReadCount(in, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        bool present;
        if (!in.readString(name) || !in.readBool(present)) return false;
        QuorDeclarationPtr d;
        if (present) {
            int8_t tag;
            if (!in.readByte(tag) || !(d = CreateDeclaration(tag)) || !d->read(in)) return false;
        }
        // A repeated name keeps its first entry.
        table_.try_emplace(name, std::move(d));
    }
    // From version 0x10004 on, a second list of globals follows, without name keys or type bytes.
    // For a 0x10003 file, reading ends after the table.
    if (in.getVersion() >= 0x10004) {
        if (!ReadCount(in, count)) return false;
        for (int32_t i = 0; i < count; ++i) {
            auto g = std::make_unique<QuorGlobalVariable>();
            if (!g->read(in)) return false;
            globals_.add(std::move(g));
        }
    }
    return true;
}

bool QuorDeclarations::write(QuorOutputFile& out) const {
    if (!out.writeInt(int32_t(table_.size()))) return false;
    for (const auto& [name, d] : table_) {
        if (!out.writeString(name) || !out.writeBool(d != nullptr)) return false;
        if (d && !(d->writeTypeTag(out) && d->write(out))) return false;
    }
    if (out.getVersion() >= 0x10004) {
        if (!out.writeInt(int32_t(globals_.owned().size()))) return false;
        for (const auto& g : globals_.owned()) {
            if (!g->write(out)) return false;
        }
    }
    return true;
}

// Run this on a completely loaded table: each declaration receives *this and may refer to entries
// that come later. The first failure stops the loop, with earlier entries already linked.
bool QuorDeclarations::link(QuorRunState& runState) {
    for (auto& [name, d] : table_) {
        if (d && !d->link(*this, runState)) return false;
    }
    for (const auto& g : globals_.owned()) {
        if (!g->link(*this, runState)) return false;
    }
    return true;
}

// Null has two meanings: the name is unknown, or it is stored without a declaration.
QuorDeclaration* QuorDeclarations::find(const std::string& name) const {
    auto it = table_.find(name);
    return it == table_.end() ? nullptr : it->second.get();
}

// Puts the owned globals first, then those found in the table. Starting from keepOwned keeps
// repeated calls from adding duplicates. After a read, table globals cannot be found through the
// collection until this has run.
QuorGlobalsCollection& QuorDeclarations::collectGlobals() {
    globals_.keepOwned();
    for (auto& [name, d] : table_) {
        if (auto* g = dynamic_cast<QuorGlobalVariable*>(d.get())) globals_.addListed(g);
    }
    return globals_;
}

// Lists each database name once, in table order. False means an empty table; a table without
// stored-procedure functions gives true and an empty list.
bool QuorDeclarations::getDatabaseNames(std::vector<std::u16string>& names) const {
    names.clear();
    if (table_.empty()) return false;
    for (const auto& [name, d] : table_) {
        if (auto* s = dynamic_cast<const QuorSprocFunction*>(d.get())) {
            if (std::find(names.begin(), names.end(), s->getDatabaseName()) == names.end())
                names.push_back(s->getDatabaseName());
        }
    }
    return true;
}

void QuorDeclarations::print(QuorPrinter& out) const {
    out.open("declarations");
    for (const auto& [name, d] : table_) {
        out.newline();
        out.open("entry");
        out.narrow(name);
        if (d)
            d->print(out);
        else
            out.atom("absent");
        out.close();
    }
    out.close();
    if (!globals_.owned().empty()) {
        out.newline();
        out.open("globals");
        for (const auto& g : globals_.owned()) {
            out.newline();
            g->print(out);
        }
        out.close();
    }
}

// Replaces in place and tells whether anything was replaced. An empty search text is refused,
// since it matches at every position and the loop could go on without end.
bool ReplaceAll(std::string& target, const std::string& find, const std::string& with) {
    if (find.empty()) return false;
    bool replaced = false;
    size_t pos = target.find(find);
    while (pos != std::string::npos) {
        target.replace(pos, find.size(), with);
        replaced = true;
        // Resuming after the inserted text keeps a replacement from being expanded again: "aa"
        // with "a" replaced by "ab" becomes "abab". A match formed by a removal stays: "aabb" with
        // "ab" removed becomes "ab".
        pos = target.find(find, pos + with.size());
    }
    return replaced;
}

} // namespace mapper::runtime
