// brovanta-cli convert as a script calls it: all or nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "document/demobuilder.h"
#include "document/demofile.h"
#include "platform/fileio.h"
#include "platform/host.h"
#include "tools/convert.h"

namespace fs = std::filesystem;

namespace {

TByteVec Convert(const TByteVec& in, const TProtocol& target) {
    auto src = TDemoSource::Memory(in.data(), in.size());
    TDemoMemorySink sink;
    TNullHost host;
    ConvertDemo(*src, sink, target, host);
    return sink.Bytes;
}

TByteVec OneBlock(int32_t protocol, uint32_t flags, const std::vector<TByteVec>& messages) {
    return TDemoBuilder("-1")
        .Block(
            {msgs::ServerInfo("L", {"maps/a.bsp", "progs/a.mdl"}, {"a.wav"}, protocol, 1, 0, flags), msgs::SetView(1)})
        .Block(messages)
        .Bytes();
}

TByteVec FileBytes(const fs::path& p) { return ReadWholeFile(p.string()); }

int RunCli(const std::string& args) {
    // (standard output goes where args send it, else nowhere)
    const bool redirected = args.find('>') != std::string::npos;
    const std::string cmd =
        std::string("\"") + BRV_CLI + "\" " + args + (redirected ? " 2>/dev/null" : " >/dev/null 2>&1");
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

TEST(Convert, TheCommandLineWritesAllOrNothing) {
    const fs::path dir = fs::temp_directory_path() / ("brv-convert-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path fits = dir / "fits.dem", far = dir / "far.dem", out = dir / "out.dem";
    SaveBytes(fits.string(), OneBlock(999, 130, {{0x82, 0x01, 0x48, 0x06, 0x00, 0x00}}));
    SaveBytes(far.string(), OneBlock(999, 128, {{0x82, 0x01, 0x80, 0x38, 0x01, 0x00}}));

    EXPECT_EQ(RunCli("convert --protocol 15 " + fits.string() + " " + out.string()), 0);
    EXPECT_EQ(FileBytes(out), Convert(FileBytes(fits), TProtocol{15}));
    EXPECT_EQ(RunCli("convert --protocol 999 --flags 16 - - <" + fits.string() + " >" + out.string()), 0);
    EXPECT_EQ(FileBytes(out), Convert(FileBytes(fits), TProtocol{999, 16}));
    // a refusal leaves the old file as it was, and writes nothing to a pipe
    const TByteVec before = FileBytes(out);
    EXPECT_EQ(RunCli("convert --protocol 15 " + far.string() + " " + out.string()), 1);
    EXPECT_EQ(FileBytes(out), before);
    EXPECT_EQ(RunCli("convert --protocol 15 - - <" + far.string() + " >" + (dir / "piped.dem").string()), 1);
    EXPECT_EQ(fs::file_size(dir / "piped.dem"), 0u);
    // usage
    for (const char* bad : {"--protocol 42", "--protocol 666 --flags 2", "", "--protocol 999 --flags -1"})
        EXPECT_EQ(RunCli("convert " + std::string(bad) + " " + fits.string() + " " + out.string()), 2) << bad;
    EXPECT_EQ(RunCli("convert --protocol 15 " + fits.string() + " " + fits.string()), 1);
    fs::remove_all(dir);
}
