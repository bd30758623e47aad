// The game server plays a real demo to a real Quake engine: the engine
// connects over loopback, signs on, loads the level and shows the demo's
// first pickups as they come. The serving is the GUI-free core with a small
// event loop of its own. Skipped when the demo, the game data, the engine or
// Xvfb is not there.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/demo.h"
#include "document/reader.h"
#include "server/responder.h"
#include "server/session.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string FindProgram(const std::string& name, const std::vector<std::string>& also) {
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (!dir.empty() && access((fs::path(dir) / name).c_str(), X_OK) == 0)
                return (fs::path(dir) / name).string();
    }
    for (const std::string& p : also)
        if (access(p.c_str(), X_OK) == 0) return p;
    return {};
}

// A child process, killed (by its id) when it goes.
struct TChild {
    pid_t Pid = -1;
    int Signal = SIGKILL;  // the engine ignores SIGTERM at its console
    // Runs argv in dir with its output in out and env added to the
    // environment.
    TChild(const std::vector<std::string>& argv, const std::string& dir, const std::string& out,
           const std::vector<std::string>& env = {}) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envText;
        // The values given replace those of the same name.
        for (char** e = environ; *e; ++e) {
            const std::string_view v(*e);
            const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& n) {
                return v.substr(0, v.find('=') + 1) == std::string_view(n).substr(0, n.find('=') + 1);
            });
            if (!replaced) envText.emplace_back(v);
        }
        envText.insert(envText.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        if (posix_spawn(&Pid, argv[0].c_str(), &files, nullptr, args.data(), envp.data()) != 0) Pid = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~TChild() {
        if (Pid <= 0) return;
        kill(Pid, Signal);
        waitpid(Pid, nullptr, 0);
    }
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A UDP socket on a free loopback port.
struct TSocket {
    int Fd = -1;
    uint16_t Port = 0;
    TSocket() {
        Fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        Port = ntohs(a.sin_port);
    }
    ~TSocket() {
        if (Fd >= 0) close(Fd);
    }
};

}  // namespace

TEST(ServeEngine, ARealEngineWatchesE1m3FromTheServer) {
    const fs::path demo = fs::path(BRV_DEMO_DIR) / "e1m3.dem";
    const fs::path game = fs::path(BRV_QUAKE_DIR) / "id1";
    if (!fs::exists(demo)) GTEST_SKIP() << "no e1m3.dem at " << BRV_DEMO_DIR;
    if (!fs::exists(game / "maps" / "e1m3.bsp")) GTEST_SKIP() << "no game data at " << game;
    const std::string engine = FindProgram("quakespasm", {"/usr/games/quakespasm"});
    const std::string xvfb = FindProgram("Xvfb", {});
    if (engine.empty() || xvfb.empty()) GTEST_SKIP() << "quakespasm or Xvfb is not installed";

    TDemoDocument doc;
    TNullHost host;
    ReadDemo(doc, demo.string(), host);
    ASSERT_GT(doc.BlockCount(), 100u);
    ASSERT_FALSE(doc.LevelName().empty());

    // A game folder of the engine's own: it writes its log and config there.
    const fs::path base = fs::temp_directory_path() / ("brv-engine-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "id1");
    for (const auto& entry : fs::directory_iterator(game))
        fs::create_symlink(entry.path(), base / "id1" / entry.path().filename());

    TSocket server;
    ASSERT_NE(server.Port, 0);
    uint16_t enginePort = 0;
    {
        TSocket probe;  // a port free a moment ago: the engine's own
        enginePort = probe.Port;
    }
    ASSERT_NE(enginePort, 0);

    // An X server of the test's own; -displayfd names the display it took.
    const fs::path displayFile = base / "display";
    std::string display;
    {
        const std::string cmd = "exec " + xvfb + " -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>" +
                                displayFile.string() + " 2>/dev/null";
        TChild x({"/bin/sh", "-c", cmd}, base.string(), (base / "xvfb.log").string());
        x.Signal = SIGTERM;
        for (int i = 0; i < 100 && ReadAll(displayFile).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::istringstream(ReadAll(displayFile)) >> display;
        if (display.empty()) GTEST_SKIP() << "Xvfb did not start";

        TGameServer served(server.Port);
        // -condebug writes the console to qconsole.log in the working folder.
        const fs::path log = base / "qconsole.log";
        std::string console;
        {
            TChild quake({engine, "-basedir", base.string(), "-nosound", "-window", "-width", "320", "-height", "240",
                          "-port", std::to_string(enginePort), "-condebug", "+r_drawworld", "0", "+r_drawentities", "0",
                          "+connect", "127.0.0.1:" + std::to_string(server.Port)},
                         base.string(), (base / "engine.out").string(),
                         {"DISPLAY=:" + display, "HOME=" + base.string()});
            ASSERT_GT(quake.Pid, 0);

            // The event loop: datagrams in, the game's datagrams out.
            sockaddr_in client{};
            bool haveClient = false;
            const auto sendTo = [&](const std::vector<TDatagram>& datagrams, const sockaddr_in& to) {
                for (const TDatagram& d : datagrams)
                    sendto(server.Fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            };
            const int64_t end = NowMs() + 30000;
            int64_t looked = 0;
            while (NowMs() < end) {
                pollfd p{server.Fd, POLLIN, 0};
                if (poll(&p, 1, 5) > 0) {
                    uint8_t buf[kReceiveSize];
                    sockaddr_in from{};
                    socklen_t len = sizeof from;
                    const ssize_t got =
                        recvfrom(server.Fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
                    if (got > 0) {
                        char text[INET_ADDRSTRLEN] = {};
                        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
                        const auto h = served.Handle({buf, size_t(got)}, &doc, text, NowMs(), ntohs(from.sin_port));
                        sendTo(h.Replies, from);
                        if (served.Game()) {
                            client = from;
                            client.sin_port = htons(served.ClientPort());
                            haveClient = true;
                        }
                    }
                }
                if (haveClient) sendTo(served.Tick(NowMs()), client);
                if (NowMs() - looked > 250) {
                    looked = NowMs();
                    console = ReadAll(log);
                    if (console.find("You got the rockets") != std::string::npos ||
                        console.find("Host_Error") != std::string::npos)
                        break;
                }
            }
            if (haveClient) sendTo(served.EndGame(), client);
            console = ReadAll(log);
        }

        SCOPED_TRACE(console);
        EXPECT_NE(console.find(doc.LevelName()), std::string::npos);
        EXPECT_NE(console.find("Using protocol 15"), std::string::npos);
        const size_t launcher = console.find("You got the Grenade Launcher");
        const size_t rockets = console.find("You got the rockets");
        EXPECT_NE(launcher, std::string::npos);
        EXPECT_NE(rockets, std::string::npos);
        EXPECT_LT(launcher, rockets);
        EXPECT_EQ(console.find("Host_Error"), std::string::npos);
    }
    // What the engine wrote stays for a look when the test failed.
    if (HasFailure()) std::cerr << "the engine's files: " << base << "\n";
    else fs::remove_all(base);
}
