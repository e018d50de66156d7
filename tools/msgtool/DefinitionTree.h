// The definition browser's tree as text, for `msgtool defs`: one line per
// view, indented two blanks per level, each giving the view's kind and name
// and then what the view answers, as key=value separated by blanks.
#pragma once

#include <string>

namespace msglib {
class MetaViewer;
}

namespace msgtool {

// The whole tree below `viewer`, each line ended by a line feed. A view met
// a second time (a shared segment or composite) is given its line again
// without the views below it, and so is an embedded message set: its views
// are written under the browser.
std::string DefinitionTree(msglib::MetaViewer& viewer);

} // namespace msgtool
