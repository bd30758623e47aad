// The renderer library: draws the level of a demo into the 3D view's
// native window with OpenGL (GLX), from the camera and entity set the view
// feeds it, and hands out game files such as sounds.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "view3d/render/bsp.h"
#include "view3d/render/camera.h"
#include "view3d/render/exports.h"
#include "view3d/render/gamefiles.h"

namespace {

constexpr float kMarkerSize = 8.0f;  // half the edge of an entity's marker

struct TState {
    Display* Dpy = nullptr;
    Window Win = 0;
    GLXContext Ctx = nullptr;
    TMapMesh Mesh;
    std::vector<float> Shades;  // per face, for solid drawing
    int32_t Mode = 1;
    int32_t Width = 1, Height = 1;
    TCamera Camera;
    std::vector<TMapVec> Entities;
    std::vector<TMapVec> Drawn;  // the entities of the last picture drawn
};

std::unique_ptr<TState> g;
// Files handed out by _LoadFile@16, by the address of their bytes.
std::map<const uint8_t*, std::vector<uint8_t>> g_files;
// The game-file search: the PAK directories it reads are kept while the
// library is loaded, so that a sound played does not read them again.
TGameFiles g_gameFiles;

int g_xerrors = 0;
int CountXError(Display*, XErrorEvent*) {
    ++g_xerrors;
    return 0;
}

// Runs fn with X errors counted rather than fatal; true when none came.
template <class Fn>
bool WithoutXErrors(Display* dpy, Fn fn) {
    XSync(dpy, False);
    g_xerrors = 0;
    auto old = XSetErrorHandler(CountXError);
    fn();
    XSync(dpy, False);
    XSetErrorHandler(old);
    return g_xerrors == 0;
}

float Shade(const TMapVec& n) {
    // a light from above and to one side: walls facing different ways and
    // the floor and ceiling all come out in different brightness
    const float lx = 0.36f, ly = 0.56f, lz = 0.75f;
    const float d = n[0] * lx + n[1] * ly + n[2] * lz;
    return 0.3f + 0.6f * (0.5f + 0.5f * d);
}

void ReleaseGl() {
    if (!g || !g->Dpy) return;
    if (g->Ctx) {
        glXMakeCurrent(g->Dpy, None, nullptr);
        glXDestroyContext(g->Dpy, g->Ctx);
    }
    XCloseDisplay(g->Dpy);
    g->Dpy = nullptr;
    g->Ctx = nullptr;
}

bool CreateGl(TState& s, Window win) {
    s.Dpy = XOpenDisplay(nullptr);
    if (!s.Dpy) return false;
    s.Win = win;
    XVisualInfo* vi = nullptr;
    const bool ok = WithoutXErrors(s.Dpy, [&] {
        XWindowAttributes attr{};
        if (!XGetWindowAttributes(s.Dpy, win, &attr) || !attr.visual) return;
        XVisualInfo tmpl{};
        tmpl.visualid = XVisualIDFromVisual(attr.visual);
        int n = 0;
        vi = XGetVisualInfo(s.Dpy, VisualIDMask, &tmpl, &n);
        if (vi) s.Ctx = glXCreateContext(s.Dpy, vi, nullptr, True);
    });
    if (vi) XFree(vi);
    if (!ok || !s.Ctx || !glXMakeCurrent(s.Dpy, win, s.Ctx)) return false;
    return true;
}

void Draw(TState& s, const std::vector<TMapVec>& entities) {
    glViewport(0, 0, s.Width, s.Height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    const TMatrix proj = TCamera::Projection(s.Width, s.Height);
    glLoadMatrixf(proj.data());
    glMatrixMode(GL_MODELVIEW);
    const TMatrix view = s.Camera.View();
    glLoadMatrixf(view.data());

    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.Mesh.Verts.data());
    if (s.Mode == 1) {
        glColor3f(0.85f, 0.85f, 0.85f);
        for (const TMapFace& f : s.Mesh.Faces) glDrawArrays(GL_LINE_LOOP, GLint(f.First), GLsizei(f.Count));
    } else {
        for (size_t i = 0; i < s.Mesh.Faces.size(); ++i) {
            const TMapFace& f = s.Mesh.Faces[i];
            const float l = s.Shades[i];
            glColor3f(0.80f * l, 0.72f * l, 0.58f * l);
            glDrawArrays(GL_TRIANGLE_FAN, GLint(f.First), GLsizei(f.Count));
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);

    // entities: small red boxes
    glColor3f(0.95f, 0.15f, 0.1f);
    const float m = kMarkerSize;
    for (const TMapVec& e : entities) {
        const float x0 = e[0] - m, x1 = e[0] + m, y0 = e[1] - m, y1 = e[1] + m, z0 = e[2] - m, z1 = e[2] + m;
        glBegin(GL_QUADS);
        glVertex3f(x0, y0, z0); glVertex3f(x1, y0, z0); glVertex3f(x1, y1, z0); glVertex3f(x0, y1, z0);
        glVertex3f(x0, y0, z1); glVertex3f(x1, y0, z1); glVertex3f(x1, y1, z1); glVertex3f(x0, y1, z1);
        glVertex3f(x0, y0, z0); glVertex3f(x1, y0, z0); glVertex3f(x1, y0, z1); glVertex3f(x0, y0, z1);
        glVertex3f(x0, y1, z0); glVertex3f(x1, y1, z0); glVertex3f(x1, y1, z1); glVertex3f(x0, y1, z1);
        glVertex3f(x0, y0, z0); glVertex3f(x0, y1, z0); glVertex3f(x0, y1, z1); glVertex3f(x0, y0, z1);
        glVertex3f(x1, y0, z0); glVertex3f(x1, y1, z0); glVertex3f(x1, y1, z1); glVertex3f(x1, y0, z1);
        glEnd();
    }
}

bool MakeCurrent(TState& s) { return s.Dpy && s.Ctx && glXMakeCurrent(s.Dpy, s.Win, s.Ctx); }

}  // namespace

BRV_API int32_t Init3D(TWindowHandle window, const char* quakeDir, const char* mapName, const char* gameDir,
                       int32_t mode) BRV_SYMBOL("_Init3D$20");
BRV_API void Shutdown3D() BRV_SYMBOL("_Shutdown3D$0");
BRV_API void ChangeSize(int32_t width, int32_t height) BRV_SYMBOL("_ChangeSize$8");
BRV_API void DoRender(TWindowHandle window) BRV_SYMBOL("_DoRender$4");
BRV_API void SetCamera(float x, float y, float z, float yaw, float pitch) BRV_SYMBOL("_SetCamera$20");
BRV_API void ClearEntities() BRV_SYMBOL("_ClearEntities$0");
BRV_API void AddEntity(float x, float y, float z) BRV_SYMBOL("_AddEntity$12");
BRV_API const uint8_t* LoadFile(const char* quakeDir, const char* name, const char* gameDir, int32_t* length)
    BRV_SYMBOL("_LoadFile$16");
BRV_API void FreeFile(const uint8_t* handle) BRV_SYMBOL("_FreeFile$4");
// Not part of the view's interface: draws the last picture again into the
// back buffer and copies width x height pixels from (x, y), top row first, as RGBA.
// For tests and screenshots. 1 when done.
BRV_API int32_t ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba)
    BRV_SYMBOL("BrvReadPixels");

int32_t Init3D(TWindowHandle window, const char* quakeDir, const char* mapName, const char* gameDir,
               int32_t mode) {
    Shutdown3D();
    auto s = std::make_unique<TState>();
    s->Mode = mode;
    const auto bytes = g_gameFiles.Load(quakeDir ? quakeDir : "", gameDir ? gameDir : "", mapName ? mapName : "");
    std::string error;
    if (!bytes || !LoadBsp(*bytes, s->Mesh, error)) return 0;
    s->Shades.reserve(s->Mesh.Faces.size());
    for (const TMapFace& f : s->Mesh.Faces) s->Shades.push_back(Shade(f.Normal));
    g = std::move(s);
    if (!CreateGl(*g, Window(window))) {
        ReleaseGl();
        g.reset();
        return 0;
    }
    return 1;
}

void Shutdown3D() {
    ReleaseGl();
    g.reset();
}

void ChangeSize(int32_t width, int32_t height) {
    if (!g) return;
    g->Width = width > 0 ? width : 1;
    g->Height = height > 0 ? height : 1;
}

void DoRender(TWindowHandle window) {
    if (!g || Window(window) != g->Win || !MakeCurrent(*g)) return;
    Draw(*g, g->Entities);
    g->Drawn = g->Entities;
    glXSwapBuffers(g->Dpy, g->Win);
    glFinish();
}

void SetCamera(float x, float y, float z, float yaw, float pitch) {
    if (g) g->Camera = TCamera::FromArgs(x, y, z, yaw, pitch);
}

void ClearEntities() {
    if (g) g->Entities.clear();
}

void AddEntity(float x, float y, float z) {
    if (g && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) g->Entities.push_back({x, y, z});
}

const uint8_t* LoadFile(const char* quakeDir, const char* name, const char* gameDir, int32_t* length) {
    if (length) *length = 0;
    auto bytes = g_gameFiles.Load(quakeDir ? quakeDir : "", gameDir ? gameDir : "", name ? name : "");
    if (!bytes || bytes->empty() || bytes->size() > uint64_t(INT32_MAX)) return nullptr;
    const uint8_t* handle = bytes->data();
    const int32_t len = int32_t(bytes->size());
    g_files.emplace(handle, std::move(*bytes));
    if (length) *length = len;
    return handle;
}

void FreeFile(const uint8_t* handle) { g_files.erase(handle); }

int32_t ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba) {
    if (!g || !rgba || width <= 0 || height <= 0 || !MakeCurrent(*g)) return 0;
    Draw(*g, g->Drawn);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    glReadPixels(x, g->Height - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const size_t stride = size_t(width) * 4;
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(rgba + size_t(r) * stride, rows.data() + size_t(height - 1 - r) * stride, stride);
    return 1;
}
