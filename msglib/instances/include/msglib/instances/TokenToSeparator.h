// The read of a field over narrow input that mostly happens: its token runs
// to the one-character separator of its level, which is taken with it, in
// one scan instead of a token read and a separator read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace msglib {

class NarrowParserStream;
class SeparatorList;
class SeparatorTrieNode;

// Where the token `in` would read with `root` ends at `separator`, a
// separator of one character that NarrowParserStream::TakeSeparatorFirst
// would then take: reads the token and takes the separator, as
// ReadTokenBytes (no escape sequence met) and TakeSeparatorFirst would,
// giving the token's bytes. Nullopt, reading nothing, where a sequence of
// the trie other than that separator begins first, or the input ends first.
std::optional<std::string_view> ReadTokenToSeparator(NarrowParserStream& in,
                                                     SeparatorTrieNode* root, char16_t separator);

// SeparatorList::ReadTokenBytes over the main trie without a length limit,
// then SeparatorList::TakeFieldSeparator, in one: the token's bytes where it
// runs to the field separator `text`, which is taken with it. Nullopt,
// reading nothing, where TakeFieldSeparator would not take it or the token
// does not simply run to it.
std::optional<std::string_view>
ReadTokenToFieldSeparator(SeparatorList& list, NarrowParserStream& in, const std::u16string& text);

} // namespace msglib
