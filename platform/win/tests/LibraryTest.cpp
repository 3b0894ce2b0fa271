/*
 * Tests how the library loader maps names, finds the probe library beside the executable, honours
 * overrides and handles null or empty input. The probe library must be built into the test
 * executable's folder. Since the test binary itself calls LoadLibraryA, the caller's folder and
 * the executable's folder are the same here.
 */
#include "platform/win/Library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace {

using namespace celvix::library;

// TearDown clears every override, so one test's redirections never reach the next.
class LibraryLoading : public ::testing::Test {
protected:
    void TearDown() override { ClearOverrides(); }
};

TEST_F(LibraryLoading, ProgramNamesMapToSharedObjects) {
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"ZEVUSB.dll", "libZEVUSB.so"},
        {"ZEVUSB.DLL", "libZEVUSB.so"},
        {"mivorDLL.dll", "libmivorDLL.so"},
        {"ZEVUSB", "libZEVUSB.so"},
        {"libZEVUSB.so", "libZEVUSB.so"},
    };
    // The input is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases) {
        EXPECT_EQ(SharedObjectName(c.given), c.expected) << c.given;
    }
}

// LoadProbeAnswer is defined to return 42. A name the library does not export gives null rather
// than a crash.
TEST_F(LibraryLoading, FindsLibraryBesideTheExecutable) {
    ASSERT_TRUE(std::filesystem::exists(ExecutableFolder() + "/libCelvixLoadProbe.so"));
    HMODULE module = LoadLibraryA("CelvixLoadProbe.dll");
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<int32_t (*)()>(GetProcAddress(module, "LoadProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

// Empty and null names are refused before any search, and the null module is refused before dlsym
// or dlclose run.
TEST_F(LibraryLoading, MissingLibraryGivesNull) {
    EXPECT_EQ(LoadLibraryA("CelvixNoSuchLibrary.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "LoadProbeAnswer"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

// The first override names a file that does not exist, so loading fails even though the probe lies
// beside the executable: an override skips the search. The second key differs only in case, so it
// replaces that same entry. Clearing with std::nullopt brings back the normal search.
TEST_F(LibraryLoading, OverridePointsElsewhereOrAtNothing) {
    SetOverride("CelvixLoadProbe.dll", std::string("/nonexistent/libCelvixLoadProbe.so"));
    EXPECT_EQ(LoadLibraryA("CelvixLoadProbe.dll"), nullptr);
    SetOverride("celvixloadprobe.DLL", std::string(""));
    EXPECT_EQ(LoadLibraryA("CelvixLoadProbe.dll"), nullptr);
    SetOverride("CelvixLoadProbe.dll", ExecutableFolder() + "/libCelvixLoadProbe.so");
    HMODULE module = LoadLibraryA("CelvixLoadProbe.dll");
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
    SetOverride("CelvixLoadProbe.dll", std::nullopt);
    module = LoadLibraryA("CelvixLoadProbe.dll");
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
}

// The folder must equal the parent of the path exactly, with no trailing slash.
TEST_F(LibraryLoading, ExecutableFolderHoldsThisTest) {
    EXPECT_TRUE(std::filesystem::exists(ExecutablePath()));
    EXPECT_EQ(std::filesystem::path(ExecutablePath()).parent_path().string(), ExecutableFolder());
}

}  // namespace
