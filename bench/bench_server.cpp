// What serving a demo costs the editor: a whole game of a real demo, from
// the connect to the disconnect, played to a client that acks at once, on a
// clock that jumps to the moment each datagram is due (so that only the
// server's own work is timed, not the demo's pace). Counter: per_block, the
// time per block served, against the 14 ms a 72 fps frame lasts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "document/demo.h"
#include "document/reader.h"
#include "platform/host.h"
#include "server/responder.h"
#include "server/session.h"

namespace {

std::vector<uint8_t> Reliable(uint32_t seq, const std::string& command) {
    std::vector<uint8_t> d{0, 0, 0, 0, 0, 0, 0, 0, 4};
    d.insert(d.end(), command.begin(), command.end());
    d.push_back(0);
    d[1] = 0x09;
    d[2] = uint8_t(d.size() >> 8), d[3] = uint8_t(d.size());
    d[7] = uint8_t(seq);
    return d;
}

// One whole game; returns the datagrams sent.
size_t Serve(const TDemoDocument& doc) {
    TGameServer server;
    const std::vector<uint8_t> connect{0x80, 0x00, 0x00, 0x0c, 0x01, 'Q', 'U', 'A', 'K', 'E', 0x00, 0x03};
    int64_t now = 0;
    size_t sent = 0, stages = 0;
    uint32_t seq = 0;
    const char* const commands[] = {"prespawn", "spawn ", "begin"};
    std::vector<TDatagram> out = server.Handle(connect, &doc, "127.0.0.1", now, 1).Replies;
    out.erase(out.begin());  // the accept
    while (!out.empty() || server.Game()) {
        std::vector<TDatagram> next;
        for (const TDatagram& d : out) {
            ++sent;
            if (!(d[1] & 0x01)) continue;
            const std::vector<uint8_t> ack{0x00, 0x02, 0x00, 0x08, d[4], d[5], d[6], d[7]};
            auto h = server.Handle(ack, &doc, "127.0.0.1", now, 1).Replies;
            next.insert(next.end(), h.begin(), h.end());
            if ((d[1] & 0x08) && stages < 3) {
                h = server.Handle(Reliable(seq++, commands[stages++]), &doc, "127.0.0.1", now, 1).Replies;
                next.insert(next.end(), h.begin(), h.end());
            }
        }
        if (next.empty() && server.Game()) {
            // The client's movement, as it sends each frame: it is heard.
            static const std::vector<uint8_t> move{0x00, 0x10, 0x00, 0x09, 0, 0, 0, 0, 3};
            server.Handle(move, &doc, "127.0.0.1", now, 1);
            next = server.Tick(now += 5);
        }
        out = std::move(next);
    }
    return sent;
}

void BM_ServeWholeDemo(benchmark::State& state, const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(BRV_DEMO_DIR) / name;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("no " + path.string()).c_str());
        return;
    }
    TDemoDocument doc;
    TNullHost host;
    ReadDemo(doc, path.string(), host);
    size_t sent = 0;
    for (auto _ : state) benchmark::DoNotOptimize(sent = Serve(doc));
    state.counters["datagrams"] = double(sent);
    state.counters["per_block"] =
        benchmark::Counter(double(doc.BlockCount()) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ServeWholeDemo, e1m3, std::string("e1m3.dem"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServeWholeDemo, e1m4, std::string("e1m4.dem"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServeWholeDemo, swampy, std::string("p666-swampy.dem"))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
