// What drawing a demo costs a user watching it in the 3D view: every block
// of a real demo drawn by the renderer library (libbrovanta.so) at 732 x 400
// into a window of its own, as playback draws it: the block's camera, demo
// time, light styles and the player's weapon, its entities as their models,
// the picture drawn and shown.
//
//   DrawDemo/wireframe   the level's edges
//   DrawDemo/textured    its textures and light (Solid draws the same)
//
// Counter: blocks_per_s, the blocks drawn in a second. Needs a display with
// OpenGL (xvfb-run will do), the demos of ../shared/demos and the game data
// of ../shared/quake; skips without them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "document/demo.h"
#include "document/reader.h"
#include "platform/host.h"
#include "platform/library.h"
#include "view3d/playback.h"
#include "view3d/render/exports.h"

// last: Xlib's macros (Status, None) clash with names of the core
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

constexpr int kWidth = 732, kHeight = 400;

struct TLib : TRendererEntries {
    TSharedLibrary Lib;
    bool Load() {
        if (!Lib.Open(BRV_RENDERER)) return false;
        Resolve([&](const char* name) { return Lib.Symbol(name); });
        return AddModel && SetViewModel && SetLightStyle && SetTime && Init3D && Shutdown3D && ChangeSize && DoRender &&
               SetCamera && ClearEntities && AddEntity;
    }
};

void BM_DrawDemo(benchmark::State& state, const char* demo, int mode) {
    const std::string path = std::string(BRV_DEMO_DIR) + "/" + demo;
    const std::string quake = BRV_QUAKE_DIR;
    if (!std::filesystem::exists(path) || !std::filesystem::exists(quake + "/id1/gfx/palette.lmp")) {
        state.SkipWithError("no demo or game data");
        return;
    }
    TDemoDocument doc;
    TNullHost host;
    ReadDemo(doc, path, host);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        state.SkipWithError("no display");
        return;
    }
    int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 24, None};
    XVisualInfo* vi = glXChooseVisual(dpy, DefaultScreen(dpy), attrs);
    TLib lib;
    if (!vi || !lib.Load()) {
        state.SkipWithError("no OpenGL visual or no renderer library");
        XCloseDisplay(dpy);
        return;
    }
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone);
    const Window win = XCreateWindow(dpy, RootWindow(dpy, vi->screen), 0, 0, kWidth, kHeight, 0, vi->depth, InputOutput,
                                     vi->visual, CWColormap, &wa);
    XMapWindow(dpy, win);
    XSync(dpy, False);
    if (lib.Init3D(TWindowHandle(win), quake.c_str(), doc.MapName().c_str(), "", mode) != 1) {
        state.SkipWithError("the level did not load");
    } else {
        lib.ChangeSize(kWidth, kHeight);
        uint64_t blocks = 0;
        for (auto _ : state) {
            TLevelTrack level;
            for (size_t i = 0; i < doc.BlockCount(); ++i) {
                const TBlockScene scene = SceneOf(doc.Block(i));
                const float* c = scene.Camera;
                lib.SetCamera(c[0], c[1], c[2], c[3], c[4]);
                if (scene.Time > 0) lib.SetTime(scene.Time);
                const TLevelState& now = level.At(doc, i);
                for (size_t k = 0; k < now.LightStyles.size(); ++k)
                    lib.SetLightStyle(int32_t(k), now.LightStyles[k].c_str());
                if (scene.HasClientData)
                    lib.SetViewModel(ModelNameOf(scene.ViewModel, doc.Models()).c_str(), scene.ViewFrame);
                for (const TSceneEvent& e : scene.Events) {
                    if (e.IsSound || (e.Entity == doc.ViewEntity() && e.Entity != 0)) continue;
                    const std::string model = e.Model.empty() ? ModelNameOf(e.ModelNumber, doc.Models()) : e.Model;
                    lib.AddModel(e.Origin[0], e.Origin[1], e.Origin[2], e.Angles[0], e.Angles[1], e.Angles[2],
                                 model.c_str(), e.Frame, e.Skin);
                }
                for (const TStaticEntity& st : now.Statics)
                    lib.AddModel(st.Origin[0], st.Origin[1], st.Origin[2], st.Angles[0], st.Angles[1], st.Angles[2],
                                 ModelNameOf(st.Model, doc.Models()).c_str(), 0, 0);
                lib.DoRender(TWindowHandle(win));
                lib.ClearEntities();
            }
            blocks += doc.BlockCount();
        }
        state.counters["blocks_per_s"] = benchmark::Counter(double(blocks), benchmark::Counter::kIsRate);
        lib.Shutdown3D();
    }
    XDestroyWindow(dpy, win);
    XFreeColormap(dpy, wa.colormap);
    XFree(vi);
    XCloseDisplay(dpy);
}

}  // namespace

BENCHMARK_CAPTURE(BM_DrawDemo, wireframe, "e1m3.dem", 1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_DrawDemo, textured, "e1m3.dem", 3)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
