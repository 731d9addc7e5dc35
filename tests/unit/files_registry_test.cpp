// The registry store: typed round trips, names that ignore case, the roots, the game's own key,
// the values file's form and the secure-mode values.

#include "files_fixture.h"
#include "system/file_messages.h"
#include "world/game_variables.h"

namespace kestrin::testing {
namespace {

using FilesRegistry = FilesTest;

TEST_F(FilesRegistry, StoreFollowsTheConfigurationFolder) {
    EXPECT_EQ(RegistryStore::DefaultFolder(), (root_ / "config/kestrin/registry").string());
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", root_.c_str(), 1);
    EXPECT_EQ(RegistryStore::DefaultFolder(), (root_ / ".config/kestrin/registry").string());
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(RegistryStore::DefaultFolder(), (root_ / ".config/kestrin/registry").string());
    if (home) ::setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(FilesRegistry, TypedRoundTrips) {
    RegistryStore store((root_ / "store").string());
    const std::string key = "\\Software\\Test";
    EXPECT_FALSE(store.KeyExists(RegistryRoot::CurrentUser, key));
    const std::string awkward = std::string("tab\tnew\nline 100% \\ \x01 \xC3\xA9", 22);
    ASSERT_TRUE(store.WriteString(RegistryRoot::CurrentUser, key, "Name", awkward));
    ASSERT_TRUE(store.WriteReal(RegistryRoot::CurrentUser, key, "Best", 0.1 + 0.2));
    ASSERT_TRUE(store.WriteString(RegistryRoot::CurrentUser, key, "odd\tname=", "x"));
    EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, "software\\TEST"));
    EXPECT_EQ(store.ReadString(RegistryRoot::CurrentUser, "\\SOFTWARE\\test\\", "name"), awkward);
    EXPECT_EQ(store.ReadReal(RegistryRoot::CurrentUser, key, "BEST"), 0.1 + 0.2); // bit for bit
    EXPECT_EQ(store.ReadString(RegistryRoot::CurrentUser, key, "odd\tname="), "x");
    // Another type reads as nothing.
    EXPECT_EQ(store.ReadReal(RegistryRoot::CurrentUser, key, "Name"), 0);
    EXPECT_EQ(store.ReadString(RegistryRoot::CurrentUser, key, "Best"), "");
    // A value changes type when written again, in its place.
    ASSERT_TRUE(store.WriteReal(RegistryRoot::CurrentUser, key, "NAME", 3));
    EXPECT_EQ(store.ReadReal(RegistryRoot::CurrentUser, key, "name"), 3);
    EXPECT_EQ(store.ReadString(RegistryRoot::CurrentUser, key, "name"), "");
    // Roots are apart; "." and ".." are key names, not folders.
    EXPECT_FALSE(store.Exists(RegistryRoot::LocalMachine, key, "Best"));
    ASSERT_TRUE(store.WriteString(RegistryRoot::Users, "..\\..\\escape", "v", "1"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "store/users/%2e%2e/%2e%2e/escape/values"));
    // Every write replaced the file whole: nothing else is beside it.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_ / "store"))
        if (e.is_regular_file()) {
            EXPECT_EQ(e.path().filename(), "values") << e.path();
        }
}

TEST_F(FilesRegistry, DamagedValuesFilesReadWhatParses) {
    const auto values = ParseRegistryValues("good\tsz\thello%20there\n"
                                            "bad escape\tsz\t%zz\n"
                                            "no tabs\n"
                                            "num\tdword\t-5\n"
                                            "big\tdword\t99999999999\n"
                                            "odd\tbinary\tabc\n"
                                            "GOOD\tsz\tduplicate\n"
                                            "bin\tbinary\t00ff\n"
                                            "what\tqword\t1");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].first, "good");
    EXPECT_EQ(values[0].second.text, "hello there");
    EXPECT_EQ(values[1].second.number, -5);
    EXPECT_EQ(values[2].second.data, (std::vector<uint8_t>{0, 255}));
    EXPECT_EQ(ParseRegistryValues(FormatRegistryValues(values)).size(), 3u);
}

TEST_F(FilesRegistry, BuiltinsAndRoots) {
    GameValues().game_id = 4242;
    const TextCase cases[] = {
        {"registry_exists(\"hiscore\")", "0"},
        {"registry_read_real(\"hiscore\")", "0"},
        {"registry_read_string(\"player\")", "\"\""},
        {"registry_write_real(\"hiscore\", 1250.5)", "0"},
        {"registry_write_string(\"player\", \"Ann\")", "0"},
        {"registry_exists(\"HISCORE\")", "1"},
        {"registry_read_real(\"hiscore\")", "1250.50"},
        {"registry_read_string(\"Player\")", "\"Ann\""},
        // The game's key is the one the _ext forms see under the current user.
        {"registry_read_real_ext(\"\\Software\\Kestrin\\4242\", \"hiscore\")", "1250.50"},
        {"registry_write_string_ext(\"Software\\Other\", \"k\", \"user\")", "0"},
        {"registry_set_root(1)", "0"},
        {"registry_exists_ext(\"Software\\Other\", \"k\")", "0"},
        {"registry_write_string_ext(\"Software\\Other\", \"k\", \"machine\")", "0"},
        {"registry_read_string_ext(\"Software\\Other\", \"k\")", "\"machine\""},
        // The per-game forms always use the current user.
        {"registry_read_real(\"hiscore\")", "1250.50"},
        {"registry_set_root(7)", "0"},
        {"registry_read_string_ext(\"Software\\Other\", \"k\")", "\"user\""},
        {"registry_set_root(3)", "0"},
        {"registry_write_real_ext(\"S\", \"r\", -2)", "0"},
        {"registry_read_real_ext(\"s\", \"R\")", "-2"},
        {"registry_set_root(2)", "0"},
        {"registry_read_real_ext(\"s\", \"R\")", "0"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Text(c.code), c.expected) << c.code;
    EXPECT_TRUE(
        std::filesystem::exists(root_ / "config/kestrin/registry/current_user/software/kestrin/4242/values"));
    GameValues().game_id = 0;
}

TEST_F(FilesRegistry, SecureModeValues) {
    RegistryStore store((root_ / "prefs").string());
    EXPECT_FALSE(ReadSecureMode(store).on); // no key
    const auto set = [&](const char* name, int32_t n) {
        RegistryValue v;
        v.type = RegistryValue::Type::Dword;
        v.number = n;
        ASSERT_TRUE(store.Set(RegistryRoot::CurrentUser, kPreferencesKey, name, v));
    };
    set("Other", 1);
    EXPECT_FALSE(ReadSecureMode(store).on); // the key without "Warning"
    set("Warning", 1);
    EXPECT_TRUE(ReadSecureMode(store).on);
    set("KestrinRunning", 0);
    EXPECT_FALSE(ReadSecureMode(store).on); // both must be on
    set("KestrinRunning", 1);
    EXPECT_TRUE(ReadSecureMode(store).on);
    set("Warning", 0);
    EXPECT_FALSE(ReadSecureMode(store).on);
    // Another root's values do not count.
    RegistryStore other((root_ / "other").string());
    RegistryValue on;
    on.type = RegistryValue::Type::Dword;
    on.number = 1;
    ASSERT_TRUE(other.Set(RegistryRoot::LocalMachine, kPreferencesKey, "Warning", on));
    EXPECT_FALSE(ReadSecureMode(other).on);
}

// Preferences that exist but cannot be read whole keep secure mode on, and say so: a damaged
// file must never switch the player's protection off.
TEST_F(FilesRegistry, DamagedSecureModePreferencesFailClosed) {
    RegistryStore store((root_ / "prefs").string());
    RegistryValue off;
    off.type = RegistryValue::Type::Dword;
    off.number = 0;
    ASSERT_TRUE(store.Set(RegistryRoot::CurrentUser, kPreferencesKey, "Warning", off));
    const std::filesystem::path values = store.KeyFolder(RegistryRoot::CurrentUser, kPreferencesKey) + "/values";
    const std::string good = ReadBack(values);
    EXPECT_FALSE(ReadSecureMode(store).on);
    EXPECT_EQ(ReadSecureMode(store).problem, "");
    const std::string damaged[] = {
        good.substr(0, good.size() / 2),          // cut short in the middle of the line
        good + "Warn",                            // a line without its fields
        "\x01\xff\xfe garbage\n",             // not a values file at all
        good + "Other\tbinary\t0g\n",          // a field that does not parse
        good + "Other\tpuzzle\t1\n",           // a type that does not exist
        good + "Big\tsz\t" + std::string((16u << 20) + 10, 'x') + "\n", // a line beyond the limit
    };
    for (const std::string& text : damaged) {
        Write(values, text);
        const SecureModeReading reading = ReadSecureMode(store);
        EXPECT_TRUE(reading.on) << text.substr(0, 40);
        EXPECT_NE(reading.problem.find("cannot be read whole; secure mode stays on"), std::string::npos);
    }
    // A values file that is a folder cannot be read either.
    std::filesystem::remove(values);
    std::filesystem::create_directories(values);
    EXPECT_TRUE(ReadSecureMode(store).on);
}

// One value too large for the store is refused with a message and the key's other values stay;
// a values file holding a line beyond the limit (from a damaged disk or an older runner) loses
// that line only, on reading and on the next write.
TEST_F(FilesRegistry, ALargeValueNeverLosesTheOthers) {
    GameValues().game_id = 77;
    EXPECT_EQ(Text("registry_write_string(\"a\", \"first\"); registry_write_real(\"b\", 2); return 0"), "0");
    const std::string huge = "var s; s = string_repeat(\"%\", 6000000); registry_write_string(\"c\", s); return 0";
    EXPECT_EQ(Text(huge), "0 ! The registry cannot hold a value this large (16 MiB at most): c");
    EXPECT_EQ(Text("return registry_read_string(\"a\") + string(registry_read_real(\"b\")) + "
                   "string(registry_exists(\"c\"))"),
              "\"first20\"");
    // An oversized line written by someone else.
    const std::filesystem::path values =
        root_ / "config/kestrin/registry/current_user/software/kestrin/77/values";
    Write(values, ReadBack(values) + "big\tsz\t" + std::string((16u << 20) + 1, 'y') + "\n" + "d\tdword\t4\n");
    EXPECT_EQ(Text("return registry_read_string(\"a\") + string(registry_read_real(\"b\")) + "
                   "string(registry_exists(\"big\")) + string(registry_exists(\"d\"))"),
              "\"first201\"");
    EXPECT_EQ(Text("registry_write_string(\"e\", \"fifth\"); return registry_read_string(\"a\") + "
                   "registry_read_string(\"e\")"),
              "\"firstfifth\"");
    EXPECT_LT(std::filesystem::file_size(values), 1000u);
    GameValues().game_id = 0;
}

} // namespace
} // namespace kestrin::testing
