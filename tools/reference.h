#pragma once
// The reference an author writes a project from, generated from the runner's own tables so it
// cannot drift from them: built-in functions, variables, constants, events, actions and key
// codes, one page each in docs/.

#include <string>
#include <vector>

namespace kestrin {

struct ReferencePage {
    std::string file; // below docs/
    std::string text;
};

// Every page, from the tables as the composition root fills them (ComposeGame first).
std::vector<ReferencePage> ReferencePages();

// `kestrin info --builtins --list`: every built-in function the runner implements as
// "NAME COUNT" ("any" for any number of arguments), one a line, by name.
std::string BuiltinFunctionList();

} // namespace kestrin
