// The settings store's registry rules, on a store of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "support/tempname.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

struct Store : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = UniqueTempPath(std::string("brv_settings_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string File(const char* name = "settings.reg") const { return (dir / name).string(); }
    std::string Text(const char* name = "settings.reg") const {
        std::ifstream in(dir / name, std::ios::binary);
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
        {"500", 500},
        {" \t-12", -12},
        {"+3", 3},
        {"0x190", 400},
        {"0XFF", 255},
        {"$10", 16},
        {"0xFFFFFFFF", -1},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -7},
        {"0x100000000", -7},
        {"", -7},
        {"  ", -7},
        {"tall", -7},
        {"12a", -7},
        {"12 ", -7},
        {"0x", -7},
        {"--5", -7},
        {"0x-5", -7},
        {"1.5", -7},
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

// The file as the user left it comes back with only the program's values
// changed: every other line stays byte for byte in its place.
TEST_F(Store, FlushKeepsEveryLineItDoesNotOwn) {
    struct Write {
        const char* subkey;
        const char* name;
        const char* text;
    };
    struct Case {
        const char* what;
        std::string before;
        std::vector<Write> writes;
        std::string after;
    };
    const std::string exportHead = "Windows Registry Editor Version 5.00\r\n\r\n";
    const Case cases[] = {
        {"a registry export with CRLF lines: only the changed value's line changes",
         exportHead + "; my notes\r\n[HKEY_CURRENT_USER\\Software\\Brovanta\\Config]\r\n@=\"default\"\r\n"
                      "\"WorkDir\"=\"c:\\\\old\"\r\n\"Bin\"=hex:01,02,03,\\\r\n  04,05\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"WorkDir\"=\"theirs\"\r\n",
         {{"Config", "WorkDir", "/new"}},
         exportHead + "; my notes\r\n[HKEY_CURRENT_USER\\Software\\Brovanta\\Config]\r\n@=\"default\"\r\n"
                      "\"WorkDir\"=\"/new\"\r\n\"Bin\"=hex:01,02,03,\\\r\n  04,05\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"WorkDir\"=\"theirs\"\r\n"},
        {"a new value goes after the section's last value, its continuation lines included; a new "
         "section at the end, spelt as the file spells its first one",
         "[HKEY_CURRENT_USER\\Software\\Brovanta\\Config]\r\n\"Bin\"=hex:01,\\\r\n  02\r\n; end of Config\r\n",
         {{"Config", "Debug", "1"}, {"MainWindow", "Top", "5"}},
         "[HKEY_CURRENT_USER\\Software\\Brovanta\\Config]\r\n\"Bin\"=hex:01,\\\r\n  02\r\n\"Debug\"=\"1\"\r\n"
         "; end of Config\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brovanta\\MainWindow]\r\n\"Top\"=\"5\"\r\n"},
        {"a value of another type over several lines becomes one string line; the name keeps its spelling",
         "[Software\\Brovanta\\Config]\n\"splitsize\"=hex(2):33,00,\\\n  32,00\n\"Quake\"=\"q\"\n",
         {{"Config", "SplitSize", "500"}},
         "[Software\\Brovanta\\Config]\n\"splitsize\"=\"500\"\n\"Quake\"=\"q\"\n"},
        {"the last line without its line break, and a value there left open",
         "[Software\\Brovanta\\Config]\n\"Bin\"=hex:01,\\",
         {{"Config", "Top", "1"}, {"View", "Top", "2"}},
         "[Software\\Brovanta\\Config]\n\"Bin\"=hex:01,\\\n\n\"Top\"=\"1\"\n\n[Software\\Brovanta\\View]\n\"Top\"="
         "\"2\"\n"},
        {"a name given twice: the later one counts and is the one replaced",
         "[Software\\Brovanta\\Config]\n\"Top\"=\"1\"\n\"TOP\"=\"2\"\n",
         {{"Config", "top", "3"}},
         "[Software\\Brovanta\\Config]\n\"Top\"=\"1\"\n\"TOP\"=\"3\"\n"},
        {"the same text written again changes nothing; lines that do not parse stay",
         "\xEF\xBB\xBF[Software\\Brovanta\\Config]\n\"Top\"=\"1\"\n\"Broken=\"1\n\"Open\"=\"no end\ngarbage\n",
         {{"Config", "Top", "1"}},
         "\xEF\xBB\xBF[Software\\Brovanta\\Config]\n\"Top\"=\"1\"\n\"Broken=\"1\n\"Open\"=\"no end\ngarbage\n"},
        {"a new file",
         "",
         {{"Config", "WorkDir", "w"}},
         "; Brovanta settings\n\n[Software\\Brovanta\\Config]\n\"WorkDir\"=\"w\"\n"},
    };
    for (const Case& c : cases) {
        {
            std::ofstream(File(), std::ios::binary | std::ios::trunc) << c.before;
            TSettingsStore s(File());
            for (const Write& w : c.writes) s.WriteString(w.subkey, w.name, w.text);
            s.Flush();
        }
        EXPECT_EQ(Text(), c.after) << c.what;
        // What was written reads back from the new file.
        TSettingsStore s(File());
        for (const Write& w : c.writes) EXPECT_EQ(s.ReadString(w.subkey, w.name, "?"), w.text) << c.what;
    }
}

TEST_F(Store, ContinuationLinesAreNoValues) {
    // A line that continues a multi-line value is part of it, whatever it holds.
    std::ofstream(File()) << "[Software\\Brovanta\\MainWindow]\n\"Bin\"=hex:01,\\\n\"Top\"=\"5\"\n"
                             "\"Left\"=\"6\"\n";
    TSettingsStore s(File());
    EXPECT_EQ(s.ReadInteger("MainWindow", "Top", 0), 0);
    EXPECT_EQ(s.ReadInteger("MainWindow", "Left", 0), 6);
    EXPECT_THROW(s.WriteString("", "Top", "1"), ESettingsError);
    EXPECT_THROW(s.WriteString("Main\nWindow", "Top", "1"), ESettingsError);
}

TEST_F(Store, ManyValuesOpenAndFlush) {
    // Every value of a large file is found under any spelling, and a flush
    // changes just the one line.
    constexpr int kValues = 50000;
    std::string text = "[Software\\Brovanta\\FileHistory]\n";
    for (int i = 0; i < kValues; ++i) text += "\"Entry" + std::to_string(i) + "\"=\"v" + std::to_string(i) + "\"\n";
    std::ofstream(File(), std::ios::binary) << text;
    TSettingsStore s(File());
    for (int i = 0; i < kValues; i += 997)
        EXPECT_EQ(s.ReadString("filehistory", "ENTRY" + std::to_string(i), ""), "v" + std::to_string(i));
    s.WriteString("FileHistory", "entry7", "seven");
    s.Flush();
    const std::string expected = [&] {
        std::string t = text;
        const std::string old = "\"Entry7\"=\"v7\"\n";
        t.replace(t.find(old), old.size(), "\"Entry7\"=\"seven\"\n");
        return t;
    }();
    EXPECT_EQ(Text(), expected);
}

TEST_F(Store, AUtf16ExportIsNeitherReadNorSpoilt) {
    // A registry export as the registry editor saves it: UTF-16 with its
    // byte order mark. Read as bytes it would hold nothing, and lines
    // written into it would spoil it.
    const std::string text("\xFF\xFE[\0S\0]\0\r\0\n\0", 12);
    std::ofstream(File(), std::ios::binary) << text;
    TSettingsStore s(File());
    EXPECT_NE(s.Note().find("is UTF-16 text"), std::string::npos) << s.Note();
    s.WriteString("Config", "Debug", "1");
    EXPECT_THROW(s.Flush(), ESettingsError);
    EXPECT_EQ(Text(), text);
}

#ifndef _WIN32
// FIFOs, devices and links, as a POSIX system has them.
TEST_F(Store, OnlyARegularFileIsRead) {
    // A FIFO with no writer would block the start; a link to a device would
    // feed it without end. Both start with the defaults and a note, and a
    // flush leaves them as they are.
    ASSERT_EQ(mkfifo((dir / "fifo.reg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.reg");
    for (const char* name : {"fifo.reg", "zero.reg"}) {
        TSettingsStore s(File(name));
        EXPECT_EQ(s.ReadString("Config", "WorkDir", "def"), "def") << name;
        EXPECT_NE(s.Note().find("is not a regular file"), std::string::npos) << name << ": " << s.Note();
        s.WriteString("Config", "WorkDir", "w");
        EXPECT_THROW(s.Flush(), ESettingsError) << name;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.reg"));
    EXPECT_TRUE(fs::is_symlink(dir / "zero.reg"));
    // A first start, with no file yet, says nothing.
    EXPECT_EQ(TSettingsStore(File("none.reg")).Note(), "");
}

TEST_F(Store, ALinkedFileStaysLinked) {
    // Settings kept elsewhere (a dotfiles folder) through a link: the link stays.
    fs::create_directories(dir / "dotfiles");
    std::ofstream(dir / "dotfiles" / "brovanta.reg") << "; mine\n";
    fs::create_symlink("dotfiles/brovanta.reg", dir / "settings.reg");
    TSettingsStore s(File());
    s.WriteString("Config", "Debug", "1");
    s.Flush();
    EXPECT_TRUE(fs::is_symlink(dir / "settings.reg"));
    EXPECT_EQ(Text("dotfiles/brovanta.reg"), "; mine\n\n[Software\\Brovanta\\Config]\n\"Debug\"=\"1\"\n");
}
#endif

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
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (wkey + L"\\Config").c_str(), 0, KEY_READ | KEY_WRITE, &k),
              ERROR_SUCCESS);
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
