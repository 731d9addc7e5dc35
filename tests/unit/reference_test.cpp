#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "script/function_manifest.h"
#include "script/registry.h"
#include "tools/reference.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

const fs::path kDocs = fs::path(KESTRIN_SOURCE_DIR) / "docs";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pages in docs/ are what the tables say now, and the project format links each of them.
TEST(Reference, PagesMatchTheTables) {
    const std::string format = ReadFile(kDocs / "project-format.md");
    for (const ReferencePage& page : ReferencePages()) {
        EXPECT_EQ(ReadFile(kDocs / page.file), page.text)
            << page.file << " differs from the tables; regenerate it (see the comment at its top)";
        EXPECT_NE(format.find("(" + page.file + ")"), std::string::npos) << page.file << " is not linked";
    }
}

// Rewrites the pages from the tables. Disabled in normal runs; run with
//   kestrin_tests --gtest_also_run_disabled_tests --gtest_filter='Reference.*'
TEST(Reference, DISABLED_WritePages) {
    for (const ReferencePage& page : ReferencePages())
        std::ofstream(kDocs / page.file, std::ios::binary) << page.text;
}

// Tests may register functions of their own; the list holds the language's.
TEST(Reference, TheListHasEveryFunctionOnceByNameWithItsCount) {
    std::istringstream list(BuiltinFunctionList());
    std::string line, previous;
    int32_t lines = 0;
    while (std::getline(list, line)) {
        ++lines;
        const size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        const std::string name = line.substr(0, space), count = line.substr(space + 1);
        EXPECT_LT(previous, name);
        previous = name;
        const int32_t argnumb = FunctionArgCount(FindFunction(name));
        EXPECT_EQ(count, argnumb < 0 ? "any" : std::to_string(argnumb)) << line;
    }
    std::set<std::string_view> implemented;
    for (const ManifestFunction& f : FunctionManifest())
        if (FindFunction(f.name) >= 0) implemented.insert(f.name);
    EXPECT_EQ(static_cast<size_t>(lines), implemented.size());
    const std::string text = BuiltinFunctionList();
    for (const char* expected : {"action_move 2\n", "show_message 1\n", "choose any\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

} // namespace
} // namespace kestrin
