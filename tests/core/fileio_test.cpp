// The file replacement every output goes through: links, modes, read-only
// and odd targets, and the temporary file removed when a signal ends the
// command-line tool.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/demobuilder.h"
#include "platform/bigbuffer.h"
#include "platform/errors.h"
#include "platform/fileio.h"

namespace fs = std::filesystem;

namespace {

struct Replace : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("brv_fileio_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    fs::path P(const std::string& name) const { return dir / name; }
    static std::string Text(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static void Write(const fs::path& p, const std::string& text) {
        WriteFileReplacing(p.string(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    static mode_t Mode(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    }
    // The temporary files left in the folder.
    std::vector<fs::path> Temps() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".tmp") out.push_back(e.path());
        return out;
    }
};

}  // namespace

TEST_F(Replace, ALinkStaysAndItsFileIsWritten) {
    struct Case {
        const char* what;
        std::string link;  // where out.dem points
        std::string file;  // the file that gets the bytes
    };
    fs::create_directories(P("sub"));
    const Case cases[] = {
        {"a relative link", "real.dem", "real.dem"},
        {"an absolute link into another folder", P("sub/real.dem").string(), "sub/real.dem"},
        {"a link to a link", "hop.dem", "real.dem"},
        {"a dangling link: the file it names is made", "sub/new.dem", "sub/new.dem"},
    };
    for (const Case& c : cases) {
        fs::remove(P("out.dem"));
        fs::remove(P("hop.dem"));
        Put(P("real.dem"), "old");
        Put(P("sub/real.dem"), "old");
        fs::remove(P("sub/new.dem"));
        fs::create_symlink("real.dem", P("hop.dem"));
        fs::create_symlink(c.link, P("out.dem"));
        Write(P("out.dem"), "new");
        EXPECT_TRUE(fs::is_symlink(P("out.dem"))) << c.what;
        EXPECT_EQ(Text(P(c.file)), "new") << c.what;
        EXPECT_EQ(Text(P("out.dem")), "new") << c.what;
        EXPECT_TRUE(Temps().empty()) << c.what;
    }
    // A loop of links names no file.
    fs::remove(P("out.dem"));
    fs::create_symlink("loop.dem", P("out.dem"));
    fs::create_symlink("out.dem", P("loop.dem"));
    EXPECT_THROW(Write(P("out.dem"), "x"), EDemoError);
}

TEST_F(Replace, TheTemporaryFileIsPrivateAndTakesTheTargetsMode) {
    const mode_t oldMask = umask(022);
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664), mode_t(0755)}) {
        Put(P("out.dem"), "old");
        ASSERT_EQ(chmod(P("out.dem").c_str(), mode), 0);
        {
            TReplacingFile f(P("out.dem").string());
            f.Write("new", 3);
            const std::vector<fs::path> temps = Temps();
            ASSERT_EQ(temps.size(), 1u);
            EXPECT_EQ(Mode(temps[0]), 0600u) << std::oct << mode;
            f.Commit();
        }
        EXPECT_EQ(Mode(P("out.dem")), mode) << std::oct << mode;
        EXPECT_EQ(Text(P("out.dem")), "new");
    }
    // A new file's mode is what the umask leaves of 0666.
    umask(027);
    Write(P("fresh.dem"), "x");
    EXPECT_EQ(Mode(P("fresh.dem")), 0640u);
    umask(oldMask);
}

TEST_F(Replace, TargetsThatAreNotReplaced) {
    struct Case {
        const char* what;
        const char* name;
        const char* message;  // what the error says after the file's name
    };
    Put(P("ro.dem"), "keep");
    ASSERT_EQ(chmod(P("ro.dem").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo(P("fifo.dem").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", P("null.dem"));
    fs::create_directories(P("folder.dem"));
    const Case cases[] = {
        {"a read-only file", "ro.dem", "The file is read-only"},
        {"a FIFO", "fifo.dem", "It is not a regular file"},
        {"a link to a device", "null.dem", "It is not a regular file"},
        {"a folder", "folder.dem", "Is a directory"},
    };
    for (const Case& c : cases) {
        try {
            Write(P(c.name), "new");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EDemoError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + P(c.name).string() + "\". " + c.message)
                << c.what;
        }
    }
    EXPECT_EQ(Text(P("ro.dem")), "keep");
    EXPECT_EQ(Mode(P("ro.dem")), 0444u);
    EXPECT_TRUE(fs::is_fifo(P("fifo.dem")));
    EXPECT_TRUE(fs::is_symlink(P("null.dem")));
    EXPECT_TRUE(Temps().empty());
}

// brovanta-cli ended by a signal while it writes OUT: its temporary file
// goes, OUT stays as it was, and the process ends by that signal. The
// splice waits on a FIFO that no one writes, with its output open.
TEST_F(Replace, ASignalRemovesTheTemporaryFile) {
    const TByteVec demo = TDemoBuilder("1").Block({msgs::Nop()}).Bytes();
    SaveBytes(P("a.dem").string(), demo);
    ASSERT_EQ(mkfifo(P("slow.dem").c_str(), 0600), 0);
    for (int sig : {SIGINT, SIGTERM}) {
        Put(P("out.dem"), "old");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string out = P("out.dem").string(), a = P("a.dem").string(), slow = P("slow.dem").string();
            std::freopen("/dev/null", "w", stderr);
            execl(BRV_CLI, BRV_CLI, "splice", out.c_str(), a.c_str(), slow.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Bounded: the temporary file shows within seconds, or the test fails.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Temps().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool writing = !Temps().empty();
        kill(pid, writing ? sig : SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(writing) << "the output's temporary file never showed";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_TRUE(Temps().empty()) << strsignal(sig);
        EXPECT_EQ(Text(P("out.dem")), "old");
    }
}

// A size that cannot be had is refused, however near the top of the range:
// the room for a page boundary must not wrap round to a small buffer.
TEST(BigBuffer, SizesThatCannotBeHadThrow) {
    for (size_t size : {SIZE_MAX, SIZE_MAX - 100, SIZE_MAX - (size_t(2) << 20), SIZE_MAX / 2})
        EXPECT_THROW(AllocateBigBuffer(size), std::bad_alloc) << size;
    auto buffer = AllocateBigBuffer(size_t(3) << 20);
    buffer[0] = 1;
    buffer[(size_t(3) << 20) - 1] = 2;
    EXPECT_EQ(buffer[0] + buffer[(size_t(3) << 20) - 1], 3);
}
