/*
 * Gives each test its own folder tree under the system temporary folder and makes the game
 * subfolder the working folder, ending SetUp with file access open through Secure(false). TearDown
 * undoes SetUp: it resets file, INI and registry state and clears file access, then restores the
 * working folder and XDG_CONFIG_HOME, and only then deletes the tree. Secure changes only the on
 * flag; the game and temp folders are passed as the two allowed places every time.
 */
#pragma once
// Shared by the file, INI, registry and secure-mode tests: a fresh folder that is the working
// folder and the game's folder, a temporary folder inside it, and a registry store (and
// XDG_CONFIG_HOME) under it. Everything the built-ins opened is closed between tests.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/file_access.h"
#include "function_fixture.h"
#include "system/function_file.h"
#include "system/function_ini.h"
#include "system/function_registry.h"

namespace kestrin::testing {

class FilesTest : public FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id, suite and test name keep parallel runs and different tests out of each
        // other's folders.
        root_ = std::filesystem::temp_directory_path() / ("ks_files_" + std::to_string(::getpid()) + "_" +
                                                          info->test_suite_name() + "_" + info->name());
        // Removes anything a crashed earlier run left behind under the same name.
        std::filesystem::remove_all(root_);
        game_ = root_ / "game";
        temp_ = root_ / "temp";
        std::filesystem::create_directories(game_);
        std::filesystem::create_directories(temp_);
        // Kept so TearDown can leave game_ before the tree holding it is deleted.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(game_);
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        hadXdg_ = xdg != nullptr;
        if (xdg) oldXdg_ = xdg;
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // Set after XDG_CONFIG_HOME points into root_, and set again in TearDown once the old
        // value is back.
        SetRegistryStore(RegistryStore());
        Secure(false);
    }
    void TearDown() override {
        ResetFileState();
        ResetIniState();
        ResetRegistryState();
        SetFileAccess({});
        std::filesystem::current_path(previous_);
        if (hadXdg_)
            ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        SetRegistryStore(RegistryStore());
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(root_, ec);
        FunctionTest::TearDown();
    }

    void Secure(bool on) { SetFileAccess({game_.string(), temp_.string(), on}); }

    static void Write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    static std::string ReadBack(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path root_, game_, temp_, previous_;
    bool hadXdg_ = false;
    std::string oldXdg_;
};

} // namespace kestrin::testing
