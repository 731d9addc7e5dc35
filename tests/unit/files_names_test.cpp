// Files and folders, searches with attributes, name parts, case-insensitive lookups, disk
// space, programs, the command line and the environment.

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "files_fixture.h"
#include "system/file_messages.h"

namespace kestrin::testing {
namespace {

using FilesNames = FilesTest;

// Both "\" and "/" separate parts. Path keeps the trailing separator, and dir drops it except for
// roots like "C:\" and "\". Drive is a letter with colon or a "\\server\share" prefix. The
// extension comes from the last dot of the file part only, so "folder.d\noext" has none.
TEST(FilesNameParts, WindowsAndLinuxForms) {
    struct Case {
        const char* name;
        const char* file;
        const char* path;
        const char* dir;
        const char* drive;
        const char* ext;
    };
    const Case cases[] = {
        {"C:\\games\\data\\level1.txt", "level1.txt", "C:\\games\\data\\", "C:\\games\\data", "C:", ".txt"},
        {"C:\\level1.txt", "level1.txt", "C:\\", "C:\\", "C:", ".txt"},
        {"C:level1", "level1", "C:", "C:", "C:", ""},
        {"data\\level1.txt", "level1.txt", "data\\", "data", "", ".txt"},
        {"/home/p/save.dat", "save.dat", "/home/p/", "/home/p", "", ".dat"},
        {"\\top.ini", "top.ini", "\\", "\\", "", ".ini"},
        {"archive.tar.gz", "archive.tar.gz", "", "", "", ".gz"},
        {"folder.d\\noext", "noext", "folder.d\\", "folder.d", "", ""},
        {"\\\\server\\share\\f.txt", "f.txt", "\\\\server\\share\\", "\\\\server\\share", "\\\\server\\share",
         ".txt"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilenameName(c.name), c.file) << c.name;
        EXPECT_EQ(FilenamePath(c.name), c.path) << c.name;
        EXPECT_EQ(FilenameDir(c.name), c.dir) << c.name;
        EXPECT_EQ(FilenameDrive(c.name), c.drive) << c.name;
        EXPECT_EQ(FilenameExt(c.name), c.ext) << c.name;
    }
    // Only the file part's extension is changed or added. An empty new extension removes the last
    // one, so "a.b.c" becomes "a.b".
    EXPECT_EQ(FilenameChangeExt("data\\a.txt", ".ini"), "data\\a.ini");
    EXPECT_EQ(FilenameChangeExt("data.d\\a", ".ini"), "data.d\\a.ini");
    EXPECT_EQ(FilenameChangeExt("a.b.c", ""), "a.b");
    // The drive letter is dropped and backslashes become slashes.
    EXPECT_EQ(NativeFileName("C:\\games\\x.txt"), "/games/x.txt");
    EXPECT_EQ(NativeFileName("data\\x.txt"), "data/x.txt");
}

// Matching ignores case and must cover the whole name. "?" matches exactly one character, and
// "*.*" also matches a name without a dot.
TEST(FilesMask, Wildcards) {
    const struct {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},
        {"*", "a.b", true},
        {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"level?.dat", "level7.dat", true},
        {"level?.dat", "level10.dat", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"", "", true},
        {"*a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchFileMask(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

// Each step depends on the state the earlier ones left. directory_create makes every missing
// parent, rename never replaces an existing target, copy does replace it, and delete touches files
// only.
TEST_F(FilesNames, ExistsDeleteRenameCopyAndFolders) {
    Write(game_ / "a.txt", "A");
    Write(game_ / "b.txt", "B");
    const TextCase cases[] = {
        {"file_exists(\"a.txt\")", "1"},
        {"file_exists(\"missing.txt\")", "0"},
        {"directory_exists(\"a.txt\")", "0"},
        {"directory_create(\"x\\y\\z\")", "0"}, // every missing parent
        {"directory_exists(\"x/y/z\")", "1"},
        {"file_exists(\"x\")", "0"},                // a folder is not a file
        {"file_rename(\"a.txt\", \"b.txt\")", "0"}, // never replaces a file
        {"file_exists(\"a.txt\")", "1"},
        {"file_rename(\"a.txt\", \"x\\y\\moved.txt\")", "0"},
        {"file_exists(\"x\\y\\moved.txt\")", "1"},
        {"file_exists(\"a.txt\")", "0"},
        {"file_copy(\"b.txt\", \"x\\y\\moved.txt\")", "0"}, // replaces the target
        {"file_copy(\"missing.txt\", \"c.txt\")", "0"},
        {"file_exists(\"c.txt\")", "0"},
        {"file_delete(\"b.txt\")", "0"},
        {"file_exists(\"b.txt\")", "0"},
        {"file_delete(\"x\")", "0"}, // only files are deleted
        {"directory_exists(\"x\")", "1"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Text(c.code), c.expected) << c.code;
    // The copy overwrote moved.txt with b.txt's content.
    EXPECT_EQ(ReadBack(game_ / "x/y/moved.txt"), "B");
}

// Inside the game and temporary folders, each name part with no exact match is matched without
// case. ".." is resolved before the lookup.
TEST_F(FilesNames, CaseInsensitiveLookupInsideTheAllowedFolders) {
    Write(game_ / "data/level1.txt", "one");
    Write(game_ / "Saves/Slot.dat", "s");
    const TextCase cases[] = {
        {"file_exists(\"data\\level1.txt\")", "1"}, {"file_exists(\"DATA\\Level1.TXT\")", "1"},
        {"file_exists(\"saves/slot.DAT\")", "1"},   {"file_exists(\"./Data/../data/LEVEL1.txt\")", "1"},
        {"file_exists(\"data\\level2.txt\")", "0"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Text(c.code), c.expected) << c.code;
    // Handles are numbered from 1 in opening order, so the write below gets 2.
    ASSERT_EQ(Text("file_text_open_read(\"Data\\LEVEL1.TXT\")"), "1");
    EXPECT_EQ(Text("file_text_read_string(1)"), "\"one\"");
    // A new file goes into the folder that exists under another case, named as written.
    ASSERT_EQ(Text("file_text_open_write(\"DATA\\New.txt\")"), "2");
    EXPECT_TRUE(std::filesystem::exists(game_ / "data/New.txt"));
    EXPECT_FALSE(std::filesystem::exists(game_ / "DATA"));
    // An exact name wins over another case.
    Write(game_ / "data/LEVEL1.txt", "upper");
    // With both "level1.txt" and "LEVEL1.txt" present, each exact name opens its own file.
    EXPECT_EQ(ReadBack(ResolveFile("data/LEVEL1.txt").path), "upper");
    EXPECT_EQ(ReadBack(ResolveFile("data/level1.txt").path), "one");
    // Outside the game's and the temporary folder names are taken as written.
    Write(root_ / "Other/file.txt", "o");
    EXPECT_EQ(Text("file_exists(\"" + (root_ / "Other/file.txt").string() + "\")"), "1");
    EXPECT_EQ(Text("file_exists(\"" + (root_ / "other/FILE.txt").string() + "\")"), "0");
    // The temporary folder is looked up the same way.
    Write(temp_ / "Cache.bin", "c");
    EXPECT_EQ(Text("file_exists(\"" + (temp_ / "cache.BIN").string() + "\")"), "1");
}

TEST_F(FilesNames, SearchesWithAttributes) {
    Write(game_ / "a.txt", "");
    Write(game_ / "B.TXT", "");
    Write(game_ / ".hidden.txt", "");
    Write(game_ / "notes.doc", "");
    Write(game_ / "sub/inner.txt", "");
    Write(game_ / "sub.txt/deep.dat", ""); // a folder matching the mask
    // Joins the first result and each file_find_next result with commas until an empty string ends
    // the search.
    const auto all = [&](const std::string& first) {
        std::string names(Eval(first).str());
        for (std::string next; !(next = std::string(Eval("file_find_next()").str())).empty();)
            names += "," + next;
        return names;
    };
    // Results come in byte order of names, so "B.TXT" comes before "a.txt". Hidden (leading-dot)
    // entries and folders are listed only when their attribute is asked for, and a folder
    // "sub.txt" matches "*.txt".
    EXPECT_EQ(all("file_find_first(\"*.txt\", 0)"), "B.TXT,a.txt");
    EXPECT_EQ(all("file_find_first(\"*.txt\", fa_hidden)"), ".hidden.txt,B.TXT,a.txt");
    EXPECT_EQ(all("file_find_first(\"*.txt\", fa_directory)"), "B.TXT,a.txt,sub.txt");
    EXPECT_EQ(all("file_find_first(\"*\", fa_directory | fa_hidden)"),
              ".hidden.txt,B.TXT,a.txt,notes.doc,sub,sub.txt");
    // The folder part of a mask is looked up without case too. Only entries inside it are listed.
    EXPECT_EQ(all("file_find_first(\"SUB\\*.*\", 0)"), "inner.txt");
    EXPECT_EQ(all("file_find_first(\"*.none\", 0)"), "");
    EXPECT_EQ(all("file_find_first(\"missing\\*\", 0)"), "");
    // A new search ends the old one; a closed search finds nothing more.
    EXPECT_EQ(Text("file_find_first(\"*.txt\", 0)"), "\"B.TXT\"");
    EXPECT_EQ(Text("file_find_close()"), "0");
    EXPECT_EQ(Text("file_find_next()"), "\"\"");

    Write(game_ / "locked.txt", "");
    std::filesystem::permissions(game_ / "locked.txt", std::filesystem::perms::owner_read);
    // A superuser can write any file, so "locked.txt" is not reported read-only under that
    // account.
    const bool root = ::geteuid() == 0; // the superuser can write everything
    // file_attributes gives -1 for a missing name, 1 when any asked attribute applies and 0
    // otherwise. A plain file carries fa_archive, and a leading dot gives fa_hidden.
    const TextCase cases[] = {
        {"file_attributes(\"missing.txt\", fa_archive)", "-1"},
        {"file_attributes(\"sub\", fa_directory)", "1"},
        {"file_attributes(\"a.txt\", fa_directory)", "0"},
        {"file_attributes(\"a.txt\", fa_archive)", "1"},
        {"file_attributes(\".hidden.txt\", fa_hidden | fa_readonly)", "1"},
        {"file_attributes(\"a.txt\", fa_readonly | fa_hidden | fa_sysfile)", "0"},
        {"file_attributes(\"locked.txt\", fa_readonly)", root ? "0" : "1"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Text(c.code), c.expected) << c.code;
}

// C given as "c", as "C:\" or left out names a disk with a size. Other letters such as "Q" and "A"
// give -1.
TEST_F(FilesNames, DiskSpace) {
    EXPECT_GT(Eval("disk_size()").val(), 0);
    EXPECT_GT(Eval("disk_size(\"\")").val(), 0);
    EXPECT_GE(Eval("disk_free(\"c\")").val(), 0);
    EXPECT_LE(Eval("disk_free()").val(), Eval("disk_size(\"C:\\\")").val());
    EXPECT_EQ(Text("disk_free(\"Q\")"), "-1");
    EXPECT_EQ(Text("disk_size(\"A\")"), "-1");
}

// Index 0 is the program, 1 to parameter_count() are the words, and any other index gives "".
// Empty parameters give a count of 0.
TEST_F(FilesNames, CommandLineAndEnvironment) {
    SetGameParameters("/opt/game/run", {"-level", "3", "two words"});
    const TextCase cases[] = {
        {"parameter_count()", "3"},
        {"parameter_string(0)", "\"/opt/game/run\""},
        {"parameter_string(1)", "\"-level\""},
        {"parameter_string(3)", "\"two words\""},
        {"parameter_string(4)", "\"\""},
        {"parameter_string(-1)", "\"\""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Text(c.code), c.expected) << c.code;
    SetGameParameters({}, {});
    EXPECT_EQ(Text("parameter_count()"), "0");
    ::setenv("KS_FILES_TEST_VALUE", "v=1", 1);
    EXPECT_EQ(Text("environment_get_variable(\"KS_FILES_TEST_VALUE\")"), "\"v=1\"");
    ::unsetenv("KS_FILES_TEST_VALUE");
    // An unset variable reads as "".
    EXPECT_EQ(Text("environment_get_variable(\"KS_FILES_TEST_VALUE\")"), "\"\"");
}

TEST(FilesCommandLine, WindowsWordRules) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitCommandLine(""), V{});
    EXPECT_EQ(SplitCommandLine("  a  b\tc "), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitCommandLine("\"a b\" c"), (V{"a b", "c"}));
    EXPECT_EQ(SplitCommandLine("x\"y z\"w"), (V{"xy zw"}));
    EXPECT_EQ(SplitCommandLine("a\\\\b \\\"q\\\" c\\\\\\\"d"), (V{"a\\\\b", "\"q\"", "c\\\"d"}));
    // A pair of quotes alone gives one empty word, while an empty line gives none.
    EXPECT_EQ(SplitCommandLine("\"\""), (V{""}));
}

TEST_F(FilesNames, ProgramsRunWithoutAShell) {
    // Every word reaches the program as it is: ";" and "$" mean nothing.
    EXPECT_EQ(Text("execute_program(\"touch\", '\"a b.txt\" c.txt x;touch $HOME', 1)"), "0");
    EXPECT_TRUE(std::filesystem::exists(game_ / "a b.txt"));
    EXPECT_TRUE(std::filesystem::exists(game_ / "c.txt"));
    EXPECT_TRUE(std::filesystem::exists(game_ / "x;touch"));
    EXPECT_TRUE(std::filesystem::exists(game_ / "$HOME"));
    EXPECT_EQ(Text("execute_program(\"no_such_program_ks\", \"\", 1)"),
              "0 ! Cannot execute no_such_program_ks");
    EXPECT_EQ(Text("execute_program(\"\", \"\", 0)"), "0 ! Cannot execute ");
    // A program of the working folder, named the Windows way and started without waiting.
    Write(game_ / "tools/mark.sh", "#!/bin/sh\necho \"$1\" > \"$2\"\n");
    std::filesystem::permissions(game_ / "tools/mark.sh", std::filesystem::perms::owner_all);
    EXPECT_EQ(Text("execute_program(\"tools\\Mark.sh\", \"hello marked.txt\", 0)"), "0");
    for (int i = 0; i < 100 && ReadBack(game_ / "marked.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadBack(game_ / "marked.txt"), "hello\n");

    // The document goes to the desktop's opener as one argument.
    Write(game_ / "opener.sh", "#!/bin/sh\necho \"$#:$1\" > opened.txt\n");
    std::filesystem::permissions(game_ / "opener.sh", std::filesystem::perms::owner_all);
    SetShellOpener((game_ / "opener.sh").string());
    Write(game_ / "docs/Read Me.txt", "");
    EXPECT_EQ(Text("execute_shell(\"docs\\read me.txt\", \"ignored\")"), "0");
    for (int i = 0; i < 100 && ReadBack(game_ / "opened.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // "1:" shows one argument: the resolved native path with its real case. The "ignored"
    // parameter is not passed on.
    EXPECT_EQ(ReadBack(game_ / "opened.txt"), "1:" + (game_ / "docs/Read Me.txt").string() + "\n");
    SetShellOpener((game_ / "missing-opener").string());
    EXPECT_EQ(Text("execute_shell(\"x.txt\", \"\")"), "0 ! Cannot execute x.txt");
    // Clears the opener so later cases do not use it.
    SetShellOpener({});
}

} // namespace
} // namespace kestrin::testing
