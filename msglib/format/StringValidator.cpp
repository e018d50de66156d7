#include "msglib/format/StringValidator.h"

#include "msglib/text/Characters.h"

#include <boost/cregex.hpp>
#include <boost/regex.hpp>

#include <array>
#include <bitset>
#include <clocale>
#include <cstring>
#include <locale>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/text.h"

namespace msglib {

namespace {

// Boost.Regex works on wchar_t: a surrogate pair is one character, and the
// text ends at its first zero character, as a C string would.
std::wstring ToWide(std::u16string_view text) {
    return platform::text::Utf16ToWide(text.substr(0, text.find(u'\0')));
}

// Characters that stand for themselves in an extended expression, wherever
// they stand outside brackets.
bool IsLiteralCharacter(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           c == u' ' || c == u'-' || c == u'_' || c == u',' || c == u';' || c == u':' ||
           c == u'=' || c == u'@' || c == u'#' || c == u'%' || c == u'&' || c == u'/';
}

// The alternatives of a pattern made only of literal characters and "|",
// none of them empty; empty when the pattern is anything else.
std::vector<std::u16string> LiteralAlternatives(std::u16string_view pattern) {
    std::vector<std::u16string> alternatives(1);
    for (char16_t c : pattern) {
        if (c == u'|') {
            if (alternatives.back().empty()) return {};
            alternatives.emplace_back();
        } else if (IsLiteralCharacter(c)) {
            alternatives.back().push_back(c);
        } else {
            return {};
        }
    }
    if (alternatives.back().empty()) return {};
    return alternatives;
}

// Whether the expression engine would compile a pattern now under plain
// C/POSIX rules: its ranges then run in code order and its classes are the
// ASCII ones. Both the program's C locale and its global C++ locale count,
// since either may be the one the engine consults.
bool UnderPlainCollation() {
    auto plain = [](const char* name) {
        return name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
    };
    if (!plain(std::setlocale(LC_COLLATE, nullptr)) || !plain(std::setlocale(LC_CTYPE, nullptr)))
        return false;
    const std::string name = std::locale().name();
    return plain(name.c_str());
}

} // namespace

// A pattern of the simple kind, matched by a deterministic automaton over
// printable ASCII text: literal characters, "." and bracket lists of
// characters and same-kind ranges (digits, capitals, small letters), each
// with an optional count ("*", "+", "?", "{n}", "{n,}", "{n,m}"), and groups
// of such sequences with "|" between them, a group taking at most "?". The
// automaton is made from the positions of the pattern's characters (each
// position's successors found from the pattern's structure) and is kept only
// when no two positions that may come next accept the same character: the
// engine then never has to try more than one way through, so it never gives
// up on a text, and the automaton's answer is the engine's. Anything else -
// other syntax, a pattern outside printable ASCII, a text outside it - is
// left to the engine.
class SimplePattern {
public:
    // Null when the pattern is not of the simple kind.
    static std::unique_ptr<SimplePattern> Build(std::u16string_view pattern);
    // 1 when the text (already cut at its first zero character) matches the
    // pattern as a whole, 0 when not, -1 when the text holds a character
    // outside printable ASCII.
    int Match(std::u16string_view text) const;

private:
    static constexpr size_t kMaxPositions = 64;
    static constexpr uint32_t kMaxCount = 32;
    using CharSet = std::bitset<128>;
    // The positions a part of the pattern may start and end at, and whether
    // it may match nothing.
    struct Part {
        bool nullable = true;
        uint64_t first = 0;
        uint64_t last = 0;
    };

    class Parser;

    // Per position: its characters, and the positions that may follow it.
    std::vector<CharSet> sets_;
    std::vector<uint64_t> follow_;
    // The automaton: state 0 before any character, state p + 1 after
    // position p; characters grouped into classes that every position
    // treats alike.
    std::array<uint8_t, 128> classOf_{};
    size_t classes_ = 0;
    std::vector<int8_t> next_; // state * classes_ + class, -1: no way on
    std::vector<bool> accepts_;

    bool MakeAutomaton(const Part& whole);
};

namespace {

bool IsPrintableAscii(char16_t c) {
    return c >= 0x20 && c <= 0x7E;
}

bool IsUpper(char16_t c) {
    return c >= u'A' && c <= u'Z';
}
bool IsLower(char16_t c) {
    return c >= u'a' && c <= u'z';
}
bool IsAlnum(char16_t c) {
    return IsDigit(c) || IsUpper(c) || IsLower(c);
}

// Characters that stand for themselves inside a bracket list.
bool IsBracketLiteral(char16_t c) {
    if (IsAlnum(c)) return true;
    switch (c) {
    case u' ':
    case u'.':
    case u'_':
    case u',':
    case u';':
    case u':':
    case u'=':
    case u'@':
    case u'#':
    case u'%':
    case u'&':
    case u'/':
    case u'+':
    case u'*':
    case u'?':
    case u'(':
    case u')':
        return true;
    default:
        return false;
    }
}

// Characters that "\" makes stand for themselves outside a bracket list.
bool IsEscapable(char16_t c) {
    return std::u16string_view(u".*+?()[]{}|^$\\").find(c) != std::u16string_view::npos;
}

} // namespace

class SimplePattern::Parser {
public:
    Parser(std::u16string_view pattern, SimplePattern& into) : text_(pattern), into_(into) {}

    // The whole pattern; false when it is not of the simple kind.
    bool Whole(Part& whole) {
        // "|" outside any group leaves the anchors on the outer
        // alternatives only: left to the engine.
        if (!Sequence(whole)) return false;
        return at_ == text_.size();
    }

private:
    std::u16string_view text_;
    size_t at_ = 0;
    SimplePattern& into_;

    bool More() const { return at_ < text_.size(); }
    char16_t Peek() const { return text_[at_]; }

    bool NewPosition(const CharSet& set, Part& part) {
        if (into_.sets_.size() >= kMaxPositions) return false;
        const uint64_t bit = uint64_t(1) << into_.sets_.size();
        into_.sets_.push_back(set);
        into_.follow_.push_back(0);
        part = Part{false, bit, bit};
        return true;
    }

    void Link(uint64_t from, uint64_t to) {
        for (size_t p = 0; p < into_.follow_.size(); ++p)
            if (from & (uint64_t(1) << p)) into_.follow_[p] |= to;
    }

    Part Concat(const Part& a, const Part& b) {
        Link(a.last, b.first);
        Part r;
        r.nullable = a.nullable && b.nullable;
        r.first = a.first | (a.nullable ? b.first : 0);
        r.last = b.last | (b.nullable ? a.last : 0);
        return r;
    }

    // Pieces up to the end, a ")" or a "|" (not consumed); at least one.
    bool Sequence(Part& part) {
        bool any = false;
        Part sequence;
        while (More() && Peek() != u')' && Peek() != u'|') {
            Part piece;
            if (!Piece(piece)) return false;
            sequence = any ? Concat(sequence, piece) : piece;
            any = true;
        }
        part = sequence;
        return any;
    }

    // Sequences joined by "|" inside a group.
    bool Alternatives(Part& part) {
        if (!Sequence(part)) return false;
        while (More() && Peek() == u'|') {
            ++at_;
            Part other;
            if (!Sequence(other)) return false;
            part.nullable = part.nullable || other.nullable;
            part.first |= other.first;
            part.last |= other.last;
        }
        return true;
    }

    bool Piece(Part& part) {
        const char16_t c = Peek();
        if (c == u'(') {
            ++at_;
            if (!Alternatives(part) || !More() || Peek() != u')') return false;
            ++at_;
            if (More() && Peek() == u'?') {
                ++at_;
                part.nullable = true;
            }
            return !More() || !IsQuantifier(Peek());
        }
        CharSet set;
        if (!Atom(set)) return false;
        uint32_t least = 1, most = 1;
        bool unbounded = false;
        if (More() && IsQuantifier(Peek()) && !Quantifier(least, most, unbounded)) return false;
        // Another count straight after one is left to the engine.
        if (More() && IsQuantifier(Peek())) return false;
        return Repeated(set, least, most, unbounded, part);
    }

    static bool IsQuantifier(char16_t c) {
        return c == u'*' || c == u'+' || c == u'?' || c == u'{';
    }

    bool Number(uint32_t& n) {
        if (!More() || !IsDigit(Peek())) return false;
        n = 0;
        while (More() && IsDigit(Peek())) {
            n = n * 10 + uint32_t(Peek() - u'0');
            if (n > kMaxCount) return false;
            ++at_;
        }
        return true;
    }

    bool Quantifier(uint32_t& least, uint32_t& most, bool& unbounded) {
        const char16_t c = text_[at_++];
        if (c == u'*') {
            least = 0;
            unbounded = true;
        } else if (c == u'+') {
            least = 1;
            unbounded = true;
        } else if (c == u'?') {
            least = 0;
            most = 1;
        } else {
            if (!Number(least) || !More()) return false;
            most = least;
            if (Peek() == u',') {
                ++at_;
                if (More() && Peek() == u'}') {
                    unbounded = true;
                } else if (!Number(most) || most < least) {
                    return false;
                }
            }
            if (!More() || Peek() != u'}') return false;
            ++at_;
            if (!unbounded && most == 0) return false;
        }
        return true;
    }

    // `least` copies of the atom, then up to `most` in all (each further
    // one inside the optional rest, so that the automaton stays
    // deterministic), or any number more when unbounded.
    bool Repeated(const CharSet& set, uint32_t least, uint32_t most, bool unbounded, Part& part) {
        Part sequence;
        bool any = false;
        for (uint32_t k = 0; k < least; ++k) {
            Part one;
            if (!NewPosition(set, one)) return false;
            sequence = any ? Concat(sequence, one) : one;
            any = true;
        }
        Part rest;
        if (unbounded) {
            if (!NewPosition(set, rest)) return false;
            Link(rest.last, rest.first);
            rest.nullable = true;
        } else if (most > least) {
            // Built from the innermost: x(x(x)?)? ...
            bool haveRest = false;
            for (uint32_t k = least; k < most; ++k) {
                Part one;
                if (!NewPosition(set, one)) return false;
                rest = haveRest ? Concat(one, rest) : one;
                rest.nullable = true;
                haveRest = true;
            }
        }
        if (unbounded || most > least) {
            sequence = any ? Concat(sequence, rest) : rest;
            any = true;
        }
        if (!any) return false;
        part = sequence;
        return true;
    }

    bool Atom(CharSet& set) {
        const char16_t c = text_[at_];
        if (c == u'[') return Bracket(set);
        ++at_;
        if (c == u'.') {
            for (char16_t k = 0x20; k <= 0x7E; ++k)
                set.set(k);
            return true;
        }
        if (c == u'\\') {
            if (!More() || !IsEscapable(Peek())) return false;
            set.set(text_[at_++]);
            return true;
        }
        if (!IsLiteralCharacter(c)) return false;
        set.set(c);
        return true;
    }

    bool Bracket(CharSet& set) {
        ++at_; // "["
        bool negated = false;
        if (More() && Peek() == u'^') {
            negated = true;
            ++at_;
        }
        bool any = false;
        while (More() && Peek() != u']') {
            const char16_t c = text_[at_++];
            if (!IsBracketLiteral(c)) return false;
            if (More() && Peek() == u'-') {
                // A range, between characters of one kind only.
                if (at_ + 1 >= text_.size()) return false;
                const char16_t to = text_[at_ + 1];
                const bool sameKind = (IsDigit(c) && IsDigit(to)) || (IsUpper(c) && IsUpper(to)) ||
                                      (IsLower(c) && IsLower(to));
                if (!sameKind || to < c) return false;
                at_ += 2;
                for (char16_t k = c; k <= to; ++k)
                    set.set(k);
            } else {
                set.set(c);
            }
            any = true;
        }
        if (!More() || !any) return false;
        ++at_; // "]"
        if (negated) {
            CharSet all;
            for (char16_t k = 0x20; k <= 0x7E; ++k)
                all.set(k);
            set = all & ~set;
        }
        return true;
    }
};

std::unique_ptr<SimplePattern> SimplePattern::Build(std::u16string_view pattern) {
    if (pattern.empty()) return nullptr;
    for (char16_t c : pattern)
        if (!IsPrintableAscii(c)) return nullptr;
    auto simple = std::make_unique<SimplePattern>();
    Part whole;
    Parser parser(pattern, *simple);
    if (!parser.Whole(whole) || !simple->MakeAutomaton(whole)) return nullptr;
    return simple;
}

bool SimplePattern::MakeAutomaton(const Part& whole) {
    const size_t positions = sets_.size();
    // Deterministic: among the positions that may come first, or next after
    // any one position, no character is accepted by two.
    auto deterministic = [&](uint64_t candidates) {
        CharSet seen;
        for (size_t p = 0; p < positions; ++p) {
            if (!(candidates & (uint64_t(1) << p))) continue;
            if ((seen & sets_[p]).any()) return false;
            seen |= sets_[p];
        }
        return true;
    };
    if (!deterministic(whole.first)) return false;
    for (size_t p = 0; p < positions; ++p)
        if (!deterministic(follow_[p])) return false;

    // Characters every position treats alike share a class; class 0 holds
    // those no position accepts.
    std::vector<uint64_t> signatures{0};
    for (size_t c = 0x20; c <= 0x7E; ++c) {
        uint64_t signature = 0;
        for (size_t p = 0; p < positions; ++p)
            if (sets_[p].test(c)) signature |= uint64_t(1) << p;
        size_t k = 0;
        while (k < signatures.size() && signatures[k] != signature)
            ++k;
        if (k == signatures.size()) signatures.push_back(signature);
        classOf_[c] = uint8_t(k);
    }
    classes_ = signatures.size();

    const size_t states = positions + 1;
    next_.assign(states * classes_, int8_t(-1));
    accepts_.assign(states, false);
    for (size_t s = 0; s < states; ++s) {
        const uint64_t candidates = s == 0 ? whole.first : follow_[s - 1];
        for (size_t k = 0; k < classes_; ++k)
            for (size_t p = 0; p < positions; ++p)
                if ((candidates & signatures[k]) & (uint64_t(1) << p))
                    next_[s * classes_ + k] = int8_t(p + 1);
        accepts_[s] = s == 0 ? whole.nullable : (whole.last & (uint64_t(1) << (s - 1))) != 0;
    }
    return true;
}

int SimplePattern::Match(std::u16string_view text) const {
    size_t state = 0;
    for (char16_t c : text) {
        if (!IsPrintableAscii(c)) return -1;
        const int8_t to = next_[state * classes_ + classOf_[c]];
        if (to < 0) {
            // The rest must still be printable ASCII for the answer to be
            // this automaton's.
            for (char16_t rest : text)
                if (!IsPrintableAscii(rest)) return -1;
            return 0;
        }
        state = size_t(to);
    }
    return accepts_[state] ? 1 : 0;
}

namespace {

// One compiled expression, shared by every validator of the same pattern
// compiled under the same locale: a definition repeats a few patterns over
// hundreds of fields. Matching only reads it, from any thread.
struct SharedExpression {
    boost::regex_tW regex{};
    // A failed compile leaves nothing to free.
    bool compiled = false;
    SharedExpression() = default;
    SharedExpression(const SharedExpression&) = delete;
    SharedExpression& operator=(const SharedExpression&) = delete;
    ~SharedExpression() {
        if (compiled) boost::regfreeW(&regex);
    }
};

// The locales the engine may consult, as they stand now: part of what a
// compiled expression is. None when one of them has no name (a locale a
// program composed), which says nothing of how it collates.
std::optional<std::string> LocaleKey() {
    const char* collate = std::setlocale(LC_COLLATE, nullptr);
    const char* type = std::setlocale(LC_CTYPE, nullptr);
    std::string global = std::locale().name();
    if (!collate || !type || global == "*") return std::nullopt;
    return std::string(collate) + '\n' + type + '\n' + global;
}

std::shared_ptr<const SharedExpression> Compile(const std::wstring& anchored) {
    auto made = std::make_shared<SharedExpression>();
    if (boost::regcompW(&made->regex, anchored.c_str(), boost::REG_EXTENDED | boost::REG_NOSUB) !=
        0)
        return nullptr;
    made->compiled = true;
    return made;
}

// `anchored` compiled as an extended expression, shared with the
// validators alive that compiled the same under the same locales; null when
// it does not compile (which is compiled afresh each time, never kept).
std::shared_ptr<const SharedExpression> CompileShared(const std::wstring& anchored) {
    struct Cache {
        std::mutex lock;
        std::map<std::pair<std::wstring, std::string>, std::weak_ptr<const SharedExpression>>
            compiled;
    };
    // Holds no expression itself: a validator outliving it keeps its own.
    static Cache cacheOfProcess;
    Cache* const cache = &cacheOfProcess;
    std::optional<std::string> locales = LocaleKey();
    if (!locales) return Compile(anchored);
    std::pair<std::wstring, std::string> key(anchored, std::move(*locales));
    std::lock_guard<std::mutex> hold(cache->lock);
    auto found = cache->compiled.find(key);
    if (found != cache->compiled.end())
        if (auto kept = found->second.lock()) return kept;
    auto made = Compile(anchored);
    if (!made) return nullptr;
    // Patterns no validator holds any more go before the cache grows.
    for (auto it = cache->compiled.begin(); it != cache->compiled.end();)
        it = it->second.expired() ? cache->compiled.erase(it) : std::next(it);
    cache->compiled[std::move(key)] = made;
    return made;
}

} // namespace

struct StringValidator::Compiled {
    std::shared_ptr<const SharedExpression> shared;
};

bool StringValidator::MatchesLiterals(std::u16string_view text) const {
    // "^" binds to the first alternative and "$" to the last; any between
    // them may stand anywhere in the text.
    text = text.substr(0, text.find(u'\0'));
    const size_t last = literals_.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        const std::u16string& alternative = literals_[i];
        if (last == 0) {
            if (text == alternative) return true;
        } else if (i == 0) {
            if (text.substr(0, alternative.size()) == alternative) return true;
        } else if (i == last) {
            if (text.size() >= alternative.size() &&
                text.substr(text.size() - alternative.size()) == alternative)
                return true;
        } else if (text.find(alternative) != std::u16string_view::npos) {
            return true;
        }
    }
    return false;
}

namespace {

constexpr std::u16string_view kOrderedRange = u"(?ordered-range)";

// Whether `text` is two dates CCYYMMDD-CCYYMMDD whose first is after its
// second: digits of one length compare as the numbers they write.
bool IsReversedRange(std::u16string_view text) {
    if (text.size() != 17 || text[8] != u'-') return false;
    for (size_t i = 0; i < 17; ++i)
        if (i != 8 && (text[i] < u'0' || text[i] > u'9')) return false;
    return text.substr(0, 8) > text.substr(9);
}

} // namespace

StringValidator::StringValidator(std::u16string_view pattern)
    : pattern_(pattern), compiled_(std::make_unique<Compiled>()) {
    if (pattern.substr(0, kOrderedRange.size()) == kOrderedRange) {
        orderedRange_ = true;
        pattern.remove_prefix(kOrderedRange.size());
    }
    expression_ = std::u16string(pattern);
    std::wstring anchored = L"^" + ToWide(pattern) + L"$";
    compiled_->shared = CompileShared(anchored);
    if (!compiled_->shared) {
        compiled_.reset();
        throw 0;
    }
    literals_ = LiteralAlternatives(expression_);
    // Decided as the engine compiled it: under the locale in force now.
    if (literals_.empty() && UnderPlainCollation()) simple_ = SimplePattern::Build(expression_);
}

StringValidator::~StringValidator() = default;

bool StringValidator::Matches(std::u16string_view text) const {
    if (!compiled_) return false;
    if (orderedRange_ && IsReversedRange(text.substr(0, text.find(u'\0')))) return false;
    if (!literals_.empty()) return MatchesLiterals(text);
    if (simple_) {
        const int answer = simple_->Match(text.substr(0, text.find(u'\0')));
        if (answer >= 0) return answer == 1;
    }
    std::wstring wide = ToWide(text);
    const int rc = boost::regexecW(&compiled_->shared->regex, wide.c_str(), 0, nullptr, 0);
    if (rc == 0 || rc == boost::REG_NOMATCH) return rc == 0;
    // The C interface answers every failure inside the search alike. Asked
    // again through the interface that throws, a search too complex to finish
    // stays no match, while running out of memory ends the caller's work
    // rather than passing for a text that does not match (a parse would take
    // another message structure for it).
    try {
        const boost::wregex again(L"^" + ToWide(expression_) + L"$",
                                  boost::regex::extended | boost::regex::nosubs);
        return boost::regex_search(wide, again);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return false;
    }
}

bool LazyStringValidator::IsValid(std::u16string_view text) const {
    std::call_once(once_, [this] {
        try {
            validator_ = std::make_unique<StringValidator>(pattern_);
        } catch (int code) {
            error_ = code;
        }
    });
    if (!validator_) throw error_;
    return validator_->Matches(text);
}

} // namespace msglib
