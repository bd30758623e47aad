// The renderer library: draws the level of a demo into the 3D view's
// native window with OpenGL (GLX), from the camera and entity set the view
// feeds it, and hands out game files such as sounds.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "view3d/render/alias.h"
#include "view3d/render/bsp.h"
#include "view3d/render/camera.h"
#include "view3d/render/exports.h"
#include "view3d/render/gamefiles.h"
#include "view3d/render/offscreen.h"

namespace {

constexpr float kMarkerSize = 8.0f;  // half the edge of an entity's marker
constexpr int kLightPage = 512;
constexpr float kModelLight = 0.8f;  // the brightness models are drawn at      // light maps are packed into pages this wide and high

using TActiveTexture = void (*)(GLenum);

// The light maps packed into square pages: each face's map gets a place
// in a page, the pages go to OpenGL as brightness textures.
struct TLightPages {
    std::vector<std::vector<uint8_t>> Pages;  // kLightPage x kLightPage each
    std::vector<int32_t> PageOf;              // per face, -1 without a map
    std::vector<std::array<float, 2>> Coords; // per corner, in the page (0..1)
};

// Places every face's map where the lowest skyline of the page has room,
// as wide as the map; a map that fits nowhere starts a new page.
TLightPages PackLight(const TMapMesh& mesh, const TMapSurfaces& surf) {
    TLightPages p;
    p.PageOf.assign(mesh.Faces.size(), -1);
    p.Coords.resize(mesh.Verts.size());
    std::vector<int> skyline;
    // Real levels fill their pages well; maps laid out to waste them get at
    // most four times their luxels in pages; the rest show their textures
    // at their own brightness.
    const size_t area = size_t(kLightPage) * kLightPage;
    const size_t maxPages = (4 * surf.Luxels.size() + area - 1) / area + 1;
    for (size_t fi = 0; fi < mesh.Faces.size(); ++fi) {
        const TFaceSurface& s = surf.Faces[fi];
        if (s.LightW == 0) continue;
        const int w = int(s.LightW), h = int(s.LightH);
        int bestX = -1, bestY = kLightPage;
        for (int attempt = 0; attempt < 2 && bestX < 0; ++attempt) {
            if (attempt == 1 || p.Pages.empty()) {
                if (p.Pages.size() >= maxPages) break;
                p.Pages.emplace_back(size_t(kLightPage) * kLightPage, 0);
                skyline.assign(kLightPage, 0);
            }
            bestY = kLightPage;
            for (int x = 0; x + w <= kLightPage; ++x) {
                int y = 0;
                for (int k = 0; k < w && y < bestY; ++k) y = std::max(y, skyline[size_t(x + k)]);
                if (y < bestY && y + h <= kLightPage) {
                    bestY = y;
                    bestX = x;
                }
            }
        }
        if (bestX < 0) continue;
        std::vector<uint8_t>& page = p.Pages.back();
        for (int y = 0; y < h; ++y)
            std::memcpy(page.data() + size_t(bestY + y) * kLightPage + size_t(bestX),
                        surf.Luxels.data() + s.LightAt + size_t(y) * size_t(w), size_t(w));
        for (int k = 0; k < w; ++k) skyline[size_t(bestX + k)] = bestY + h;
        p.PageOf[fi] = int32_t(p.Pages.size() - 1);
        const TMapFace& f = mesh.Faces[fi];
        for (uint32_t k = 0; k < f.Count; ++k) {
            const auto& lc = surf.LightCoords[f.First + k];
            p.Coords[f.First + k] = {(float(bestX) + lc[0]) / kLightPage, (float(bestY) + lc[1]) / kLightPage};
        }
    }
    return p;
}

// A level or brush model as Textured draws it: its faces, their surfaces
// and OpenGL textures, and the faces in the order they are drawn (by
// texture).
struct TTexturedMesh {
    TMapMesh Mesh;
    TMapSurfaces Surfaces;
    TLightPages Light;
    std::vector<GLuint> TexNames, LightNames;
    std::vector<std::array<float, 2>> TexUv;  // per corner, 0..1 over the texture
    std::vector<uint32_t> Order;
    bool Uploaded = false;
};

TActiveTexture g_activeTexture = nullptr, g_clientActiveTexture = nullptr;

struct TEntityDraw {
    TMapVec Origin{};
    TMapVec Angles{};  // pitch, yaw, roll
    int32_t Model = -1;  // in TState::Models; -1 a marker
    int32_t Frame = 0, Skin = 0;
};

struct TLoadedModel {
    TAliasModel Alias;
    std::vector<GLuint> Skins;  // made at the first drawing
    std::unique_ptr<TTexturedMesh> Brush;  // a brush model (maps/b_*.bsp) instead
};

void ReleaseTextures(TTexturedMesh& w) {
    if (!w.TexNames.empty()) glDeleteTextures(GLsizei(w.TexNames.size()), w.TexNames.data());
    if (!w.LightNames.empty()) glDeleteTextures(GLsizei(w.LightNames.size()), w.LightNames.data());
    w.TexNames.clear();
    w.LightNames.clear();
}

struct TState {
    Display* Dpy = nullptr;
    Window Win = 0;
    GLXContext Ctx = nullptr;
    std::unique_ptr<TOffscreenGl> Offscreen;  // instead of the window's context
    TTexturedMesh World;        // the level; its textured parts in Textured
    std::vector<float> Shades;  // per face, for solid drawing
    int32_t Mode = 1;  // as drawn: Textured without textures at hand draws Solid
    std::string Note;  // why Textured fell back to Solid

    int32_t Width = 1, Height = 1;
    TCamera Camera;
    std::vector<TEntityDraw> Entities;
    std::vector<TEntityDraw> Drawn;  // the entities of the last picture drawn
    // Where game files are found, and the palette models are coloured with.
    std::string QuakeDir, GameDir;
    std::vector<uint8_t> Palette;
    // The models loaded, by name; -1 for a name that gave none.
    std::map<std::string, int32_t> ModelByName;
    std::vector<TLoadedModel> Models;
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
    // an offscreen context takes its textures with it
    if (g && g->Offscreen) {
        g->Offscreen.reset();
        return;
    }
    if (!g || !g->Dpy) return;
    if (g->Ctx && glXMakeCurrent(g->Dpy, g->Win, g->Ctx)) {
        ReleaseTextures(g->World);
        for (TLoadedModel& m : g->Models) {
            if (!m.Skins.empty()) glDeleteTextures(GLsizei(m.Skins.size()), m.Skins.data());
            if (m.Brush) ReleaseTextures(*m.Brush);
        }
    }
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

// Hands the textures and light pages to OpenGL; the copies in memory are
// dropped then.
void UploadSurfaces(TTexturedMesh& s) {
    s.Uploaded = true;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    s.TexNames.resize(s.Surfaces.Textures.size());
    if (!s.TexNames.empty()) glGenTextures(GLsizei(s.TexNames.size()), s.TexNames.data());
    for (size_t i = 0; i < s.TexNames.size(); ++i) {
        TMapTexture& t = s.Surfaces.Textures[i];
        glBindTexture(GL_TEXTURE_2D, s.TexNames[i]);
        for (size_t l = 0; l < t.Levels.size(); ++l)
            glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGB, GLsizei(t.Width >> l), GLsizei(t.Height >> l), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, t.Levels[l].data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t.Levels.size()) - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        t.Levels.size() > 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        t.Levels.clear();
        t.Levels.shrink_to_fit();
    }
    if (g_activeTexture && g_clientActiveTexture) {
        s.LightNames.resize(s.Light.Pages.size());
        if (!s.LightNames.empty()) glGenTextures(GLsizei(s.LightNames.size()), s.LightNames.data());
        for (size_t i = 0; i < s.LightNames.size(); ++i) {
            glBindTexture(GL_TEXTURE_2D, s.LightNames[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, kLightPage, kLightPage, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                         s.Light.Pages[i].data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }
    s.Light.Pages.clear();
    s.Light.Pages.shrink_to_fit();
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The level with its textures, each face modulated by its light map (or
// its one brightness) on the second texture unit.
void DrawTextured(TTexturedMesh& s) {
    const bool twoUnits = !s.LightNames.empty();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.Mesh.Verts.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, s.TexUv.data());
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (twoUnits) {
        // the light map doubled: 128 leaves the texture as it is, brighter
        // light makes it brighter
        g_activeTexture(GL_TEXTURE1);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
        g_activeTexture(GL_TEXTURE0);
        g_clientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, s.Light.Coords.data());
        g_clientActiveTexture(GL_TEXTURE0);
    }
    int32_t boundTex = -2, boundPage = -2;
    bool lightOn = false;
    for (const uint32_t fi : s.Order) {
        const TMapFace& f = s.Mesh.Faces[fi];
        const TFaceSurface& fs = s.Surfaces.Faces[fi];
        if (fs.Texture != boundTex) {
            boundTex = fs.Texture;
            if (boundTex >= 0) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, s.TexNames[size_t(boundTex)]);
            } else {
                glDisable(GL_TEXTURE_2D);
            }
        }
        const int32_t page = twoUnits ? s.Light.PageOf[fi] : -1;
        if (page != boundPage) {
            boundPage = page;
            if (twoUnits) {
                g_activeTexture(GL_TEXTURE1);
                if (page >= 0) {
                    if (!lightOn) glEnable(GL_TEXTURE_2D);
                    glBindTexture(GL_TEXTURE_2D, s.LightNames[size_t(page)]);
                } else if (lightOn) {
                    glDisable(GL_TEXTURE_2D);
                }
                lightOn = page >= 0;
                g_activeTexture(GL_TEXTURE0);
            }
        }
        if (page >= 0) {
            glColor3f(1.0f, 1.0f, 1.0f);
        } else {
            // one brightness; a face without texture is stone grey
            const float l = std::min(1.0f, fs.LightW > 0 ? 1.0f : float(fs.Light) / kFullLight) *
                            (fs.Texture >= 0 ? 1.0f : 0.5f);
            glColor3f(l, l, l);
        }
        glDrawArrays(GL_TRIANGLE_FAN, GLint(f.First), GLsizei(f.Count));
    }
    if (twoUnits) {
        g_activeTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        g_activeTexture(GL_TEXTURE0);
        g_clientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        g_clientActiveTexture(GL_TEXTURE0);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
}

// An alias model at its entity, turned as the game turns it, in its
// frame and skin (the first of each when they are out of range).
void DrawModel(TLoadedModel& m, const TEntityDraw& e) {
    if (m.Brush) {
        if (!m.Brush->Uploaded) UploadSurfaces(*m.Brush);
        glPushMatrix();
        glTranslatef(e.Origin[0], e.Origin[1], e.Origin[2]);
        glRotatef(e.Angles[1], 0, 0, 1);
        glRotatef(-e.Angles[0], 0, 1, 0);
        glRotatef(e.Angles[2], 1, 0, 0);
        DrawTextured(*m.Brush);
        glPopMatrix();
        return;
    }
    const TAliasModel& a = m.Alias;
    if (m.Skins.empty()) {
        m.Skins.resize(a.Skins.size());
        glGenTextures(GLsizei(m.Skins.size()), m.Skins.data());
        for (size_t i = 0; i < m.Skins.size(); ++i) {
            glBindTexture(GL_TEXTURE_2D, m.Skins[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, GLsizei(a.SkinWidth), GLsizei(a.SkinHeight), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, a.Skins[i].data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
    }
    const size_t skin = e.Skin >= 0 && size_t(e.Skin) < m.Skins.size() ? size_t(e.Skin) : 0;
    const size_t frame = e.Frame >= 0 && size_t(e.Frame) < a.Frames.size() ? size_t(e.Frame) : 0;
    const std::vector<TMapVec>& verts = a.Frames[frame];
    glPushMatrix();
    glTranslatef(e.Origin[0], e.Origin[1], e.Origin[2]);
    glRotatef(e.Angles[1], 0, 0, 1);
    glRotatef(-e.Angles[0], 0, 1, 0);
    glRotatef(e.Angles[2], 1, 0, 0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, m.Skins[skin]);
    glColor3f(kModelLight, kModelLight, kModelLight);
    glBegin(GL_TRIANGLES);
    for (const auto& tri : a.Triangles)
        for (const TAliasCorner& c : tri) {
            glTexCoord2f(c.S, c.T);
            glVertex3fv(verts[c.Vertex].data());
        }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}

void Draw(TState& s, const std::vector<TEntityDraw>& entities) {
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
    glVertexPointer(3, GL_FLOAT, 0, s.World.Mesh.Verts.data());
    if (s.Mode == 3) {
        DrawTextured(s.World);
    } else if (s.Mode == 1) {
        glColor3f(0.85f, 0.85f, 0.85f);
        for (const TMapFace& f : s.World.Mesh.Faces) glDrawArrays(GL_LINE_LOOP, GLint(f.First), GLsizei(f.Count));
    } else {
        for (size_t i = 0; i < s.World.Mesh.Faces.size(); ++i) {
            const TMapFace& f = s.World.Mesh.Faces[i];
            const float l = s.Shades[i];
            glColor3f(0.80f * l, 0.72f * l, 0.58f * l);
            glDrawArrays(GL_TRIANGLE_FAN, GLint(f.First), GLsizei(f.Count));
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);

    // entities: small red boxes
    glColor3f(0.95f, 0.15f, 0.1f);
    const float m = kMarkerSize;
    for (const TEntityDraw& d : entities) {
        if (d.Model >= 0 && s.Mode == 3) {
            DrawModel(s.Models[size_t(d.Model)], d);
            glColor3f(0.95f, 0.15f, 0.1f);
            continue;
        }
        const TMapVec& e = d.Origin;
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

// The texture coordinates over each texture, the light pages, and the
// order of drawing: lit faces by texture, then liquids, then the sky.
void PrepareTextured(TTexturedMesh& s) {
    const TMapSurfaces& surf = s.Surfaces;
    s.TexUv.resize(s.Mesh.Verts.size());
    for (size_t fi = 0; fi < s.Mesh.Faces.size(); ++fi) {
        const TMapFace& f = s.Mesh.Faces[fi];
        const int32_t t = surf.Faces[fi].Texture;
        const float w = t >= 0 ? float(surf.Textures[size_t(t)].Width) : 1.0f;
        const float h = t >= 0 ? float(surf.Textures[size_t(t)].Height) : 1.0f;
        for (uint32_t k = 0; k < f.Count; ++k) {
            const auto& tc = surf.TexCoords[f.First + k];
            s.TexUv[f.First + k] = {tc[0] / w, tc[1] / h};
        }
    }
    s.Light = PackLight(s.Mesh, surf);
    s.Order.resize(s.Mesh.Faces.size());
    for (uint32_t i = 0; i < s.Order.size(); ++i) s.Order[i] = i;
    std::stable_sort(s.Order.begin(), s.Order.end(), [&](uint32_t a, uint32_t b) {
        const TFaceSurface &fa = surf.Faces[a], &fb = surf.Faces[b];
        if (fa.Kind != fb.Kind) return fa.Kind < fb.Kind;
        return fa.Texture < fb.Texture;
    });
}

bool MakeCurrent(TState& s) {
    if (s.Offscreen) return s.Offscreen->MakeCurrent();
    return s.Dpy && s.Ctx && glXMakeCurrent(s.Dpy, s.Win, s.Ctx);
}

// The offscreen start: Init3D makes a context of this size in place of the
// window's while Width is not 0; the note says what it made or why not.
struct TOffscreenAsk {
    int32_t Width = 0, Height = 0;
    bool Failed = false;
    std::string Note;
};
TOffscreenAsk g_offscreen;
constexpr int32_t kMaxOffscreenSide = 8192;

bool StartOffscreen(TState& s) {
    s.Offscreen = std::make_unique<TOffscreenGl>();
    if (!s.Offscreen->Create(g_offscreen.Width, g_offscreen.Height)) {
        g_offscreen.Failed = true;
        g_offscreen.Note = s.Offscreen->Error();
        s.Offscreen.reset();
        return false;
    }
    g_offscreen.Note = s.Offscreen->Kind();
    s.Width = g_offscreen.Width;
    s.Height = g_offscreen.Height;
    return true;
}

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
BRV_API int32_t DrawnMode() BRV_SYMBOL("BrvDrawnMode");
BRV_API void AddModel(float x, float y, float z, float pitch, float yaw, float roll, const char* model, int32_t frame,
                      int32_t skin) BRV_SYMBOL("BrvAddModel");
BRV_API const char* RenderNote() BRV_SYMBOL("BrvRenderNote");
// Not part of the view's interface: draws the last picture again into the
// back buffer and copies width x height pixels from (x, y), top row first, as RGBA.
// For tests and screenshots. 1 when done.
BRV_API int32_t ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba)
    BRV_SYMBOL("BrvReadPixels");
BRV_API int32_t InitOffscreen(const char* quakeDir, const char* mapName, const char* gameDir, int32_t mode,
                              int32_t width, int32_t height) BRV_SYMBOL("BrvInitOffscreen");
BRV_API int32_t RenderPixels(uint8_t* rgba) BRV_SYMBOL("BrvRenderPixels");
BRV_API const char* OffscreenNote() BRV_SYMBOL("BrvOffscreenNote");

int32_t Init3D(TWindowHandle window, const char* quakeDir, const char* mapName, const char* gameDir,
               int32_t mode) {
    Shutdown3D();
    auto s = std::make_unique<TState>();
    s->Mode = mode;
    const auto bytes = g_gameFiles.Load(quakeDir ? quakeDir : "", gameDir ? gameDir : "", mapName ? mapName : "");
    std::string error;
    if (!bytes || !LoadBsp(*bytes, s->World.Mesh, error)) return 0;
    s->Shades.reserve(s->World.Mesh.Faces.size());
    for (const TMapFace& f : s->World.Mesh.Faces) s->Shades.push_back(Shade(f.Normal));
    // Solid and Textured both draw the level's textures when it has them
    s->QuakeDir = quakeDir ? quakeDir : "";
    s->GameDir = gameDir ? gameDir : "";
    if (mode >= 2) {
        const auto palette = g_gameFiles.Load(s->QuakeDir, s->GameDir, "gfx/palette.lmp");
        if (palette && palette->size() >= kPaletteSize) s->Palette = *palette;
        const std::span<const uint8_t> pal(s->Palette);
        if (LoadSurfaces(*bytes, s->World.Mesh, pal, s->World.Surfaces, s->Note)) {
            s->Mode = 3;
            PrepareTextured(s->World);
        } else {
            s->Mode = 2;
            s->Note = "Textures unavailable (" + s->Note + "): the level is drawn solid";
        }
    }
    g = std::move(s);
    if (!(g_offscreen.Width ? StartOffscreen(*g) : CreateGl(*g, Window(window)))) {
        ReleaseGl();
        g.reset();
        return 0;
    }
    g_activeTexture = reinterpret_cast<TActiveTexture>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glActiveTextureARB")));
    g_clientActiveTexture = reinterpret_cast<TActiveTexture>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glClientActiveTextureARB")));
    if (g->Mode == 3) UploadSurfaces(g->World);
    return 1;
}

int32_t DrawnMode() { return g ? g->Mode : 0; }
const char* RenderNote() { return g && g->Mode != 3 ? g->Note.c_str() : ""; }

void Shutdown3D() {
    ReleaseGl();
    g.reset();
}

void ChangeSize(int32_t width, int32_t height) {
    if (!g || g->Offscreen) return;  // the offscreen picture keeps its size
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
    if (g && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) g->Entities.push_back({{x, y, z}});
}

namespace {

bool EndsWith(const std::string& s, const char* end) {
    const size_t n = std::strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// The model called name, loaded at its first use: an alias model
// (progs/*.mdl) or a brush model of its own file (maps/b_*.bsp, with its own
// textures and light); -1 when it is neither or cannot be read, or Textured
// is not drawn.
int32_t ModelIndex(TState& s, const std::string& name) {
    const bool alias = EndsWith(name, ".mdl"), brush = EndsWith(name, ".bsp");
    if (s.Mode != 3 || (!alias && !brush)) return -1;
    const auto found = s.ModelByName.find(name);
    if (found != s.ModelByName.end()) return found->second;
    int32_t index = -1;
    TLoadedModel m;
    std::string error;
    const auto bytes = g_gameFiles.Load(s.QuakeDir, s.GameDir, name);
    bool read = false;
    if (bytes && alias) {
        read = LoadAlias(*bytes, s.Palette, m.Alias, error);
    } else if (bytes) {
        auto b = std::make_unique<TTexturedMesh>();
        read = LoadBsp(*bytes, b->Mesh, error) && LoadSurfaces(*bytes, b->Mesh, s.Palette, b->Surfaces, error);
        if (read) {
            PrepareTextured(*b);
            m.Brush = std::move(b);
        }
    }
    if (read) {
        index = int32_t(s.Models.size());
        s.Models.push_back(std::move(m));
    }
    s.ModelByName.emplace(name, index);
    return index;
}

}  // namespace

void AddModel(float x, float y, float z, float pitch, float yaw, float roll, const char* model, int32_t frame,
              int32_t skin) {
    if (!g || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    TEntityDraw d{{x, y, z}, {pitch, yaw, roll}, -1, frame, skin};
    for (float& a : d.Angles)
        if (!std::isfinite(a)) a = 0;
    d.Model = ModelIndex(*g, model ? model : "");
    g->Entities.push_back(d);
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

int32_t InitOffscreen(const char* quakeDir, const char* mapName, const char* gameDir, int32_t mode, int32_t width,
                      int32_t height) {
    if (width < 1 || height < 1 || width > kMaxOffscreenSide || height > kMaxOffscreenSide) {
        Shutdown3D();
        g_offscreen.Note = "The picture size must be 1 to " + std::to_string(kMaxOffscreenSide) + " pixels a side";
        return -1;
    }
    g_offscreen = {width, height, false, {}};
    const int32_t r = Init3D(0, quakeDir, mapName, gameDir, mode);
    const bool failed = g_offscreen.Failed;
    g_offscreen.Width = g_offscreen.Height = 0;
    return r == 1 ? 1 : failed ? -1 : 0;
}

int32_t RenderPixels(uint8_t* rgba) {
    if (!g || !g->Offscreen || !rgba || !MakeCurrent(*g)) return 0;
    Draw(*g, g->Entities);
    g->Drawn = g->Entities;
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const size_t stride = size_t(g->Width) * 4;
    std::vector<uint8_t> rows(stride * size_t(g->Height));
    glReadPixels(0, 0, g->Width, g->Height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int32_t r = 0; r < g->Height; ++r)
        std::memcpy(rgba + size_t(r) * stride, rows.data() + size_t(g->Height - 1 - r) * stride, stride);
    return 1;
}

const char* OffscreenNote() { return g_offscreen.Note.c_str(); }
