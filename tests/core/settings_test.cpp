// The settings store's registry rules, on a store of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

struct Store : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("brv_settings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string File(const char* name = "settings.reg") const { return (dir / name).string(); }
    std::string Text(const char* name = "settings.reg") const {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace

TEST_F(Store, RegistryRules) {
    {
        TSettingsStore s(File());
        s.WriteString("Config", "SplitSize", "500");
        s.WriteString("MainWindow", "Width", "0x190");
        s.WriteString("MainWindow", "Height", "tall");
        s.WriteString("Config", "Quake", "c:\\quake \"the game\"\nline two");
        s.WriteBool("Config", "Debug", true);
        s.Flush();
    }
    TSettingsStore s(File());
    // Names compare without regard to case: the value written as SplitSize
    // is read as Splitsize, and a write under another spelling replaces it.
    EXPECT_EQ(s.ReadInteger("config", "Splitsize", 32497), 500);
    s.WriteString("CONFIG", "splitSIZE", "600");
    EXPECT_EQ(s.ReadInteger("Config", "SplitSize", 32497), 600);
    EXPECT_EQ(s.ReadInteger("MainWindow", "Width", 200), 400);
    EXPECT_EQ(s.ReadInteger("MainWindow", "Height", 320), 320);
    EXPECT_EQ(s.ReadInteger("MainWindow", "Top", 0), 0);
    EXPECT_EQ(s.ReadInteger("NoSuchKey", "Top", 7), 7);
    EXPECT_EQ(s.ReadString("Config", "Quake", "c:\\quake"), "c:\\quake \"the game\"\nline two");
    EXPECT_EQ(s.ReadString("Config", "GameDir", "none"), "none");
    EXPECT_TRUE(s.ReadBool("Config", "Debug", false));
    EXPECT_FALSE(s.ReadBool("Config", "Missing", false));
    EXPECT_TRUE(s.HasValues("mainwindow"));
    EXPECT_FALSE(s.HasValues("BlocksWindow"));
    s.Flush();
    // One value per name in the file, under the spelling first written.
    const std::string text = Text();
    EXPECT_NE(text.find("[Software\\Brovanta\\Config]"), std::string::npos);
    EXPECT_NE(text.find("\"SplitSize\"=\"600\""), std::string::npos);
    EXPECT_EQ(text.find("splitSIZE"), std::string::npos);
}

TEST_F(Store, ValuesOfAnotherTypeGiveTheDefault) {
    std::ofstream(File()) << "; written by hand\n"
                             "[Software\\Brovanta\\MainWindow]\n"
                             "\"Width\"=dword:00000190\n"
                             "\"Height\"=\"0x190\"\n"
                             "\"Broken=\"1\n"
                             "[Software\\Other\\MainWindow]\n"
                             "\"Top\"=\"5\"\n";
    TSettingsStore s(File());
    EXPECT_EQ(s.ReadInteger("MainWindow", "Width", 200), 200);
    EXPECT_EQ(s.ReadString("MainWindow", "Width", "d"), "d");
    EXPECT_EQ(s.ReadInteger("MainWindow", "Height", 320), 400);
    EXPECT_EQ(s.ReadInteger("MainWindow", "Top", 0), 0);
    const TPlacement p = s.ReadPlacement("MainWindow");
    EXPECT_EQ(p.Width, 200);
    EXPECT_EQ(p.Height, 400);
    // A value of another type stays as it was when the store writes.
    s.WriteInteger("MainWindow", "Left", 3);
    s.Flush();
    EXPECT_NE(Text().find("\"Width\"=dword:00000190"), std::string::npos);
}

TEST_F(Store, StoredNumbers) {
    struct Case {
        const char* text;
        int value;  // -7: not a number, the default comes back
    };
    const Case cases[] = {
        {"500", 500},        {" \t-12", -12},        {"+3", 3},          {"0x190", 400},
        {"0XFF", 255},       {"$10", 16},            {"0xFFFFFFFF", -1}, {"-0x10", -16},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},   {"2147483648", -7},
        {"0x100000000", -7}, {"", -7},               {"  ", -7},         {"tall", -7},
        {"12a", -7},         {"12 ", -7},            {"0x", -7},         {"--5", -7},
        {"0x-5", -7},        {"1.5", -7},
    };
    TSettingsStore s(File());
    for (const Case& c : cases) {
        s.WriteString("Config", "N", c.text);
        EXPECT_EQ(s.ReadInteger("Config", "N", -7), c.value) << '"' << c.text << '"';
        EXPECT_EQ(s.ReadBool("Config", "N", false), c.value != 0 && c.value != -7) << '"' << c.text << '"';
    }
}

TEST_F(Store, SplitSizeIsKeptInItsRange) {
    for (auto [in, out] : {std::pair{1, 4}, {4, 4}, {500, 500}, {32497, 32497}, {100000, 32497}, {-5, 4}})
        EXPECT_EQ(ClampSplitSize(in), out) << in;
}

TEST_F(Store, WritesMergeWithAnotherCopysValues) {
    TSettingsStore a(File()), b(File());
    a.WriteString("FileHistory", "Num", "1");
    a.Flush();
    b.WriteString("MainWindow", "Width", "640");
    b.Flush();
    TSettingsStore c(File());
    EXPECT_EQ(c.ReadInteger("FileHistory", "Num", 0), 1);
    EXPECT_EQ(c.ReadInteger("MainWindow", "Width", 0), 640);
}

TEST_F(Store, AFailedWriteSaysWhichValue) {
    // The store's file cannot be written: a folder of that name is in the way.
    fs::create_directories(dir / "blocked.reg");
    TSettingsStore s(File("blocked.reg"));
    s.WriteString("Config", "WorkDir", "/tmp");
    try {
        s.Flush();
        FAIL() << "no error";
    } catch (const ESettingsError& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'WorkDir'");
    }
    EXPECT_TRUE(fs::is_directory(dir / "blocked.reg"));
}

#ifdef _WIN32
// The user's store on Windows is the registry itself, with the same rules;
// the test writes under a key of its own and takes it away again.
#include <windows.h>

TEST(RegistryStore, WritesAndReadsBackTheRegistry) {
    const std::string key = "Software\\Brovanta-test-" + std::to_string(GetCurrentProcessId());
    const std::wstring wkey(key.begin(), key.end());
    {
        auto s = TSettingsStore::InRegistry(key);
        EXPECT_EQ(s->Location(), "HKEY_CURRENT_USER\\" + key);
        s->WriteString("Config", "QuakeDir", "C:\\Spiele\\Qu\xc3\xa4ke");  // UTF-8 in, wide in the registry
        s->WriteInteger("Config", "SplitSize", 500);
        s->WritePlacement("MainWindow", TPlacement{10, 20, 640, 480, 2});
        s->Flush();
    }
    // A value of another type reads as missing.
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (wkey + L"\\Config").c_str(), 0, KEY_READ | KEY_WRITE, &k), ERROR_SUCCESS);
    const DWORD dword = 7;
    RegSetValueExW(k, L"Debug", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword);
    wchar_t text[64] = {};
    DWORD size = sizeof text, type = 0;
    EXPECT_EQ(RegQueryValueExW(k, L"QuakeDir", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(std::wstring(text), L"C:\\Spiele\\Qu\u00e4ke");
    RegCloseKey(k);

    auto s = TSettingsStore::InRegistry(key);
    EXPECT_EQ(s->ReadString("config", "quakedir", ""), "C:\\Spiele\\Qu\xc3\xa4ke");
    EXPECT_EQ(s->ReadInteger("CONFIG", "splitsize", 0), 500);
    EXPECT_FALSE(s->ReadBool("Config", "Debug", false));
    const TPlacement p = s->ReadPlacement("MainWindow");
    EXPECT_EQ(p.Left, 20);
    EXPECT_EQ(p.Width, 640);
    EXPECT_EQ(p.WindowState, 2);
    EXPECT_TRUE(s->HasValues("mainwindow"));
    EXPECT_FALSE(s->HasValues("BlocksWindow"));
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, wkey.c_str()), ERROR_SUCCESS);
}
#endif
