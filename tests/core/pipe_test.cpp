// Pipes and devices named as input files (a FIFO, a file of /proc): read
// once, as the streams they are, by every reader and tool; never sized by
// seeking.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <thread>

#include "document/demo.h"
#include "document/demobuilder.h"
#include "document/demofile.h"
#include "document/reader.h"
#include "platform/errors.h"
#include "platform/fileio.h"
#include "support/docbytes.h"
#include "support/tempname.h"
#include "testhost.h"
#include "tools/check.h"
#include "tools/clips.h"
#include "tools/filetools.h"

namespace fs = std::filesystem;

namespace {

// A FIFO that a thread fills once with bytes, as the program at the other
// end of a pipe would: its writes wait for a reader, and a reader that
// goes away makes them fail.
class TFifoFeed {
public:
    TFifoFeed(const fs::path& path, TByteVec bytes) : path_(path), bytes_(std::move(bytes)) {
        std::signal(SIGPIPE, SIG_IGN);
        fs::remove(path_);
        if (::mkfifo(path_.c_str(), 0600) != 0) return;
        thread_ = std::thread([this] { Feed(); });
    }
    ~TFifoFeed() { Join(); }
    // Waits for the feed to end; true when every byte went into the pipe.
    bool Join() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return whole_;
    }
    bool Opened() const { return opened_; }
    // Gives a reader that waits for a writer the end of the pipe.
    void Unblock() {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }

private:
    // Opening for writing fails until a reader has the FIFO open.
    int OpenWriter() {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !stop_ && std::chrono::steady_clock::now() < until;) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) return fd;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }
    void Feed() {
        int fd = OpenWriter();
        if (fd < 0) return;
        opened_ = true;
        ::fcntl(fd, F_SETFL, 0);
        size_t at = 0;
        while (at < bytes_.size()) {
            const ssize_t n = ::write(fd, bytes_.data() + at, bytes_.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        ::close(fd);
        whole_ = at == bytes_.size();
    }

    fs::path path_;
    TByteVec bytes_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, opened_{false};
    bool whole_ = false;
};

// Runs a call that reads a FIFO. One still waiting after 10 s (for a
// writer that is gone) fails the test, and is given the end of the pipe.
template <class F>
auto Within(TFifoFeed& feed, F f) {
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "still reading the pipe";
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) feed.Unblock();
    }
    return done.get();
}

// A level of n blocks of about 4 kB each.
TByteVec Demo(int n) {
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}), msgs::SignOn(1)});
    b.Block({msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SignOn(2)});
    b.Block({msgs::SetView(1), msgs::SignOn(3)});
    const std::string text(4000, 'x');
    for (int k = 3; k < n; ++k) b.Block({msgs::Time(float(k) / 10), msgs::Print(k == 40 ? "mark\n" : text)});
    return b.Bytes();
}

struct Pipes : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir =
            UniqueTempPath("brv_pipes_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace

// More than one chunk of the reader (4 MB): the size is known only at the
// end, and nothing says a size before; the demo reads as from a file.
TEST_F(Pipes, AFifoReadsWholeAsAStream) {
    const TByteVec demo = Demo(1500);
    ASSERT_GT(demo.size(), kSourceChunk);
    {
        TFifoFeed feed(Path("p"), demo);
        TDemoDocument doc;
        TScriptHost host;
        EXPECT_EQ(Within(feed, [&] { return ReadDemo(doc, Path("p"), host).Outcome; }), TReadOutcome::Complete);
        EXPECT_EQ(doc.BlockCount(), 1500);
        EXPECT_TRUE(feed.Join());
    }
    {
        TFifoFeed feed(Path("p"), demo);
        const TCheckResult r = Within(feed, [&] { return CheckDemoFile(Path("p"), nullptr); });
        EXPECT_TRUE(r.PlaysToEnd);
        EXPECT_EQ(r.Blocks, 1500u);
        EXPECT_TRUE(feed.Join());
    }
    // Split: the same pieces as from a file, and no total that is only the
    // first chunk's.
    SaveBytes(Path("f.dem"), demo);
    TSplitOptions o;
    o.SplitSize = [] { return 600; };
    TScriptHost fromFile;
    const TToolResult want = SplitDemo(Path("f.dem"), o, fromFile);
    TFifoFeed feed(Path("p"), demo);
    TScriptHost host;
    const TToolResult got = Within(feed, [&] { return SplitDemo(Path("p"), o, host); });
    EXPECT_TRUE(feed.Join());
    ASSERT_EQ(got.Files.size(), want.Files.size());
    ASSERT_EQ(got.Files.size(), 3u);
    for (size_t k = 0; k < got.Files.size(); ++k)
        EXPECT_TRUE(ReadWholeFile(got.Files[k]) == ReadWholeFile(want.Files[k])) << got.Files[k];
    ASSERT_FALSE(host.Labels.empty());
    for (const std::string& l : host.Labels) EXPECT_EQ(l.find(" of "), std::string::npos) << l;
}

// Splice opens a pipe once only, when its turn comes; named twice it is
// refused before anything is read.
TEST_F(Pipes, SpliceReadsAPipeOnce) {
    const TByteVec demo = Demo(200);
    SaveBytes(Path("a.dem"), demo);
    SaveBytes(Path("b.dem"), demo);
    TScriptHost files;
    SpliceDemos(Path("want.dem"), {Path("a.dem"), Path("b.dem")}, files);
    TFifoFeed feed(Path("p"), demo);
    TScriptHost host;
    const TToolResult r = Within(feed, [&] { return SpliceDemos(Path("got.dem"), {Path("a.dem"), Path("p")}, host); });
    EXPECT_TRUE(feed.Join());
    EXPECT_FALSE(r.Damaged);
    EXPECT_TRUE(ReadWholeFile(Path("got.dem")) == ReadWholeFile(Path("want.dem")));
    // The position counts through both files and the stream's end.
    ASSERT_FALSE(host.Labels.empty());
    EXPECT_EQ(host.Labels.back().find(" of "), std::string::npos) << host.Labels.back();

    TFifoFeed twice(Path("q"), demo);
    try {
        Within(twice, [&] { return SpliceDemos(Path("none.dem"), {Path("q"), Path("a.dem"), Path("q")}, host); });
        ADD_FAILURE() << "a pipe named twice was spliced";
    } catch (const EDemoError& e) {
        EXPECT_NE(std::string(e.what()).find("can be read once only"), std::string::npos) << e.what();
    }
    twice.Join();
    EXPECT_FALSE(twice.Opened());
    EXPECT_FALSE(fs::exists(Path("none.dem")));
}

// Clips read their input twice: a pipe is refused with a clear error, and
// is never opened (its writer is not left waiting on a reader gone away).
TEST_F(Pipes, ClipsRefuseAPipe) {
    TFifoFeed feed(Path("p"), Demo(100));
    TClipsOptions o;
    o.Match.emplace("mark");
    TClipNames names;
    try {
        Within(feed, [&] { return MakeClips(Path("p"), o, names); });
        ADD_FAILURE() << "clips of a pipe";
    } catch (const EDemoError& e) {
        EXPECT_NE(std::string(e.what()).find("pipe"), std::string::npos) << e.what();
    }
    feed.Join();
    EXPECT_FALSE(feed.Opened());
    EXPECT_FALSE(fs::exists(Path("p-clip01.dem")));
}

// A file the system makes as it is read tells a size of 0: it is read
// to its end, not taken for an empty file.
TEST_F(Pipes, AFileThatSaysItsSizeIsZeroIsRead) {
    if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc";
    auto src = TDemoSource::Open("/proc/self/status");
    EXPECT_FALSE(src->AtEnd());
    // "Name:\t..." is no number: the header is refused as that of any file.
    EXPECT_THROW(src->ReadHeader(), EConvertError);
    EXPECT_FALSE(ReadWholeFile("/proc/self/status").empty());
}
