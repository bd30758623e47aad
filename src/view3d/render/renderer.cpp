// The renderer library: draws the level of a demo into the 3D view's
// native window with OpenGL (GLX), from the camera and entity set the view
// feeds it, and hands out game files such as sounds.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view3d/render/alias.h"
#include "view3d/render/bsp.h"
#include "view3d/render/camera.h"
#include "view3d/render/exports.h"
#include "view3d/render/gamefiles.h"
#include "view3d/render/offscreen.h"
#include "view3d/render/sprite.h"

namespace {

constexpr float kMarkerSize = 8.0f;  // half the edge of an entity's marker
constexpr int kLightPage = 512;      // light maps are packed into pages this wide and high
constexpr float kModelLight = 0.8f;  // the brightness models are drawn at
// A light style's strength for each letter of its pattern: 'a' dark, 'm'
// (12 steps) the light as the level holds it, 'z' about twice that.
constexpr int32_t kStyleStep = 22;
constexpr int32_t kNormalStyle = 12 * kStyleStep;
constexpr size_t kStyles = 256;
constexpr size_t kMaxStylePattern = 64;  // the game's longest
using TStyleValues = std::array<int32_t, kStyles>;
// The player's weapon is drawn in front of everything, a little below the
// eye as the game places it.
constexpr float kViewModelRise = 2.0f;
constexpr double kLightStyleRate = 10.0;  // pattern letters a second

using TActiveTexture = void (*)(GLenum);

// The light maps packed into square pages: each face's map gets a place
// in a page, the pages go to OpenGL as brightness textures.
struct TLightPages {
    std::vector<std::vector<uint8_t>> Pages;   // kLightPage x kLightPage each
    std::vector<int32_t> PageOf;               // per face, -1 without a map
    std::vector<std::array<int32_t, 2>> At;    // per face, its map's place in the page
    std::vector<std::array<float, 2>> Coords;  // per corner, in the page (0..1)
};

// A face's light maps added up into its place in its page, each style at
// its strength.
void ComposeLight(TLightPages& p, const TMapSurfaces& surf, size_t fi, const TStyleValues& values) {
    const int32_t page = p.PageOf[fi];
    if (page < 0) return;
    const TFaceSurface& s = surf.Faces[fi];
    const size_t n = size_t(s.LightW) * s.LightH;
    uint8_t* out = p.Pages[size_t(page)].data() + size_t(p.At[fi][1]) * kLightPage + size_t(p.At[fi][0]);
    const uint8_t* maps = surf.Luxels.data() + s.LightAt;
    for (uint32_t y = 0; y < s.LightH; ++y)
        for (uint32_t x = 0; x < s.LightW; ++x) {
            const size_t i = size_t(y) * s.LightW + x;
            int32_t sum = 0;
            for (uint8_t k = 0; k < s.StyleCount; ++k) sum += int32_t(maps[k * n + i]) * values[s.Styles[k]];
            out[size_t(y) * kLightPage + x] = uint8_t(std::min(255, sum / kNormalStyle));
        }
}

// Places every face's map where the lowest skyline of the page has room,
// as wide as the map; a map that fits nowhere starts a new page.
TLightPages PackLight(const TMapMesh& mesh, const TMapSurfaces& surf) {
    TLightPages p;
    p.PageOf.assign(mesh.Faces.size(), -1);
    p.At.resize(mesh.Faces.size());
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
        for (int k = 0; k < w; ++k) skyline[size_t(bestX + k)] = bestY + h;
        p.PageOf[fi] = int32_t(p.Pages.size() - 1);
        p.At[fi] = {bestX, bestY};
        TStyleValues normal;
        normal.fill(kNormalStyle);
        ComposeLight(p, surf, fi, normal);
        const TMapFace& f = mesh.Faces[fi];
        for (uint32_t k = 0; k < f.Count; ++k) {
            const auto& lc = surf.LightCoords[f.First + k];
            p.Coords[f.First + k] = {(float(bestX) + lc[0]) / kLightPage, (float(bestY) + lc[1]) / kLightPage};
        }
    }
    return p;
}

// A level or brush model as Textured draws it: its faces, their surfaces
// and OpenGL textures, and each model's faces in the order they are drawn
// (by kind, then texture). The light pages stay in memory: when a light
// style changes, the faces lit by it are added up again.
struct TTexturedMesh {
    TMapMesh Mesh;
    TMapSurfaces Surfaces;
    TLightPages Light;
    std::vector<GLuint> TexNames, FrontNames, LightNames;  // FrontNames: a sky's front layer, else 0
    std::vector<std::array<float, 2>> TexUv;               // per corner, 0..1 over the texture
    std::vector<std::vector<uint32_t>> Order;              // per model
    std::vector<std::vector<uint32_t>> FacesOfStyle;       // per light style, the faces it lights
    TStyleValues Shown{};                                  // the strength of each style the pages show
    bool Uploaded = false;
};

TActiveTexture g_activeTexture = nullptr, g_clientActiveTexture = nullptr;

struct TEntityDraw {
    TMapVec Origin{};
    TMapVec Angles{};    // pitch, yaw, roll
    int32_t Model = -1;  // in TState::Models; -1 a marker
    int32_t Frame = 0, Skin = 0;
    bool Weapon = false;  // the player's weapon, lit where the player stands
    // an alias model drawn between two frames: FromFrame at 0, Frame at 1
    int32_t FromFrame = -1;
    float Fraction = 1.0f;
};

struct TLoadedModel {
    TAliasModel Alias;
    std::vector<GLuint> Skins;             // made at the first drawing (a sprite's frames)
    std::unique_ptr<TTexturedMesh> Brush;  // a brush model (maps/b_*.bsp) instead
    int32_t Submodel = -1;                 // or the level's brush model of this number
    std::unique_ptr<TSpriteModel> Sprite;  // or a sprite
};

void ReleaseTextures(TTexturedMesh& w) {
    for (std::vector<GLuint>* names : {&w.TexNames, &w.FrontNames, &w.LightNames}) {
        if (!names->empty()) glDeleteTextures(GLsizei(names->size()), names->data());
        names->clear();
    }
}

struct TState {
    Display* Dpy = nullptr;
    Window Win = 0;
    GLXContext Ctx = nullptr;
    std::unique_ptr<TOffscreenGl> Offscreen;  // instead of the window's context
    TTexturedMesh World;                      // the level and its brush models; their textured parts in Textured
    std::vector<float> Shades;                // per face, for solid drawing
    int32_t Mode = 1;                         // as drawn: Textured without textures at hand draws Solid
    std::string Note;                         // why Textured fell back to Solid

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
    // The player's weapon (-1 none) and its frame.
    int32_t ViewModel = -1;
    int32_t ViewFrame = 0;
    // The light styles' patterns as the demo set them, and the demo time.
    std::array<std::string, kStyles> Styles;
    double Time = 0;
    // Which of the world's faces the eye's leaf sees: those whose Seen
    // equals SeenStamp (every face when the level does not tell).
    TMapVisibility Visibility;
    bool HasVisibility = false;
    std::vector<uint32_t> Seen;
    uint32_t SeenStamp = 0;
    int32_t SeenLeaf = -2;
    bool SeenAll = true;    // no leaf tells: every face drawn, whichever way it faces
    TStyleValues Values{};  // the light styles' strength in the picture being drawn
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
    s.FrontNames.assign(s.Surfaces.Textures.size(), 0);
    for (size_t i = 0; i < s.FrontNames.size(); ++i) {
        TMapTexture& t = s.Surfaces.Textures[i];
        if (t.Front.empty()) continue;
        glGenTextures(1, &s.FrontNames[i]);
        glBindTexture(GL_TEXTURE_2D, s.FrontNames[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(t.Width), GLsizei(t.Height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     t.Front.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        t.Front.clear();
        t.Front.shrink_to_fit();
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
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The strength of every light style at the demo time: its pattern's letter
// for that tenth of a second; a style without a pattern is normal.
TStyleValues StyleValues(const TState& st) {
    TStyleValues v;
    const double tenths = std::floor(std::max(0.0, st.Time) * kLightStyleRate);
    for (size_t i = 0; i < kStyles; ++i) {
        const std::string& p = st.Styles[i];
        if (p.empty()) {
            v[i] = kNormalStyle;
            continue;
        }
        const char c = p[size_t(std::fmod(tenths, double(p.size())))];
        v[i] = (std::clamp(c, 'a', 'z') - 'a') * kStyleStep;
    }
    return v;
}

// Adds up again the light of the faces whose styles changed strength, and
// hands their places in the pages to OpenGL.
void UpdateLight(TTexturedMesh& s, const TStyleValues& values) {
    if (s.LightNames.empty()) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, kLightPage);
    for (size_t st = 0; st < kStyles; ++st) {
        if (s.Shown[st] == values[st]) continue;
        s.Shown[st] = values[st];
        for (const uint32_t fi : s.FacesOfStyle[st]) {
            ComposeLight(s.Light, s.Surfaces, fi, values);
            const TFaceSurface& f = s.Surfaces.Faces[fi];
            const auto& at = s.Light.At[fi];
            glBindTexture(GL_TEXTURE_2D, s.LightNames[size_t(s.Light.PageOf[fi])]);
            glTexSubImage2D(
                GL_TEXTURE_2D, 0, at[0], at[1], GLsizei(f.LightW), GLsizei(f.LightH), GL_LUMINANCE, GL_UNSIGNED_BYTE,
                s.Light.Pages[size_t(s.Light.PageOf[fi])].data() + size_t(at[1]) * kLightPage + size_t(at[0]));
        }
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Whether a face of the world can be seen from the eye: its leaf sees it,
// and it faces the eye.
bool Facing(const TMapFace& f, const TMapMesh& mesh, const TMapVec& eye, const std::vector<uint32_t>& seen,
            uint32_t stamp) {
    const size_t i = size_t(&f - mesh.Faces.data());
    if (i < seen.size() && seen[i] != stamp) return false;
    const TMapVec& v = mesh.Verts[f.First];
    return f.Normal[0] * (eye[0] - v[0]) + f.Normal[1] * (eye[1] - v[1]) + f.Normal[2] * (eye[2] - v[2]) >= 0;
}

// The sky as the game draws it: each corner's direction from the eye,
// flattened, picks the place on the back layer, which drifts with time,
// and on the front layer, which drifts twice as fast over it.
void DrawSky(const TTexturedMesh& s, uint32_t fi, const TMapVec& eye, double time) {
    const TMapFace& f = s.Mesh.Faces[fi];
    const TFaceSurface& fs = s.Surfaces.Faces[fi];
    const GLuint front = s.FrontNames.empty() ? 0 : s.FrontNames[size_t(fs.Texture)];
    for (int layer = 0; layer < (front ? 2 : 1); ++layer) {
        const float drift = float(std::fmod(time * (layer ? 16.0 : 8.0), 128.0));
        if (layer) {
            glBindTexture(GL_TEXTURE_2D, front);
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.5f);
        }
        glBegin(GL_POLYGON);
        for (uint32_t k = 0; k < f.Count; ++k) {
            const TMapVec& v = s.Mesh.Verts[f.First + k];
            float d[3] = {v[0] - eye[0], v[1] - eye[1], 3 * (v[2] - eye[2])};
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const float scale = len > 0 ? 6 * 63 / len : 0;
            glTexCoord2f((drift + d[0] * scale) / 128, (drift + d[1] * scale) / 128);
            glVertex3fv(v.data());
        }
        glEnd();
        if (layer) {
            glDisable(GL_ALPHA_TEST);
            glBindTexture(GL_TEXTURE_2D, s.TexNames[size_t(fs.Texture)]);
        }
    }
}

// A liquid, its texture swaying as the game's does, corner by corner.
void DrawLiquid(const TTexturedMesh& s, uint32_t fi, double time) {
    const TMapFace& f = s.Mesh.Faces[fi];
    const TMapTexture& t = s.Surfaces.Textures[size_t(s.Surfaces.Faces[fi].Texture)];
    const float w = float(t.Width), h = float(t.Height), now = float(std::fmod(time, 2 * 3.14159265358979));
    glBegin(GL_POLYGON);
    for (uint32_t k = 0; k < f.Count; ++k) {
        const auto& tc = s.Surfaces.TexCoords[f.First + k];
        glTexCoord2f((tc[0] + 8 * std::sin(tc[1] * 0.125f + now)) / w,
                     (tc[1] + 8 * std::sin(tc[0] * 0.125f + now)) / h);
        glVertex3fv(s.Mesh.Verts[f.First + k].data());
    }
    glEnd();
}

// A model of the level (0 the world) with its textures, each face
// modulated by its light map (or its one brightness) on the second texture
// unit; the sky and liquids without light, moving with the demo time.
// With seen, only the faces seen[f] == stamp that face the eye are drawn
// (the world seen from inside it).
void DrawTextured(TTexturedMesh& s, size_t model, const TMapVec& eye, double time,
                  const std::vector<uint32_t>* seen = nullptr, uint32_t stamp = 0) {
    if (model >= s.Order.size()) return;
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
    for (const uint32_t fi : s.Order[model]) {
        const TMapFace& f = s.Mesh.Faces[fi];
        if (seen && !Facing(f, s.Mesh, eye, *seen, stamp)) continue;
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
            const float l =
                std::min(1.0f, fs.LightW > 0 ? 1.0f : float(fs.Light) / kFullLight) * (fs.Texture >= 0 ? 1.0f : 0.5f);
            glColor3f(l, l, l);
        }
        if (fs.Texture >= 0 && fs.Kind == TSurfaceKind::Sky) DrawSky(s, fi, eye, time);
        else if (fs.Texture >= 0 && fs.Kind == TSurfaceKind::Liquid) DrawLiquid(s, fi, time);
        else glDrawArrays(GL_TRIANGLE_FAN, GLint(f.First), GLsizei(f.Count));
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

// Turns the drawing to an entity's place and angles, as the game turns it.
void PlaceEntity(const TEntityDraw& e) {
    glTranslatef(e.Origin[0], e.Origin[1], e.Origin[2]);
    glRotatef(e.Angles[1], 0, 0, 1);
    glRotatef(-e.Angles[0], 0, 1, 0);
    glRotatef(e.Angles[2], 1, 0, 0);
}

// The eye's right and up, along which sprites lie.
void EyeAxes(const TCamera& c, TMapVec& right, TMapVec& up) {
    const float y = c.Yaw * 3.14159265f / 180, p = c.Pitch * 3.14159265f / 180;
    const TMapVec f{std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), -std::sin(p)};
    right = {std::sin(y), -std::cos(y), 0.0f};
    up = {right[1] * f[2] - right[2] * f[1], right[2] * f[0] - right[0] * f[2], right[0] * f[1] - right[1] * f[0]};
}

GLuint MakeTexture(uint32_t w, uint32_t h, const uint8_t* rgba, GLint format) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, format, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
}

// A sprite's frame (the first when it has not that one) as a picture
// facing the eye, its see-through colour left out.
void DrawSprite(TLoadedModel& m, const TEntityDraw& e, const TCamera& cam) {
    const TSpriteModel& sp = *m.Sprite;
    if (m.Skins.empty())
        for (const TSpriteFrame& f : sp.Frames)
            m.Skins.push_back(MakeTexture(f.Width, f.Height, f.Rgba.data(), GL_RGBA));
    const size_t frame = e.Frame >= 0 && size_t(e.Frame) < sp.Frames.size() ? size_t(e.Frame) : 0;
    const TSpriteFrame& f = sp.Frames[frame];
    TMapVec right, up;
    EyeAxes(cam, right, up);
    const auto corner = [&](float r, float u) {
        glVertex3f(e.Origin[0] + right[0] * r + up[0] * u, e.Origin[1] + right[1] * r + up[1] * u,
                   e.Origin[2] + right[2] * r + up[2] * u);
    };
    const float left = float(f.Left), top = float(f.Up);
    const float rightEdge = left + float(f.Width), bottom = top - float(f.Height);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, m.Skins[frame]);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    corner(left, bottom);
    glTexCoord2f(0, 0);
    corner(left, top);
    glTexCoord2f(1, 0);
    corner(rightEdge, top);
    glTexCoord2f(1, 1);
    corner(rightEdge, bottom);
    glEnd();
    glDisable(GL_ALPHA_TEST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
}

// The light an alias model stands in, as the game finds it: the light map
// of the first lit face straight below it, at that spot, its styles at
// their strength. kModelLight where the level does not tell.
float ModelLight(const TState& st, const TMapVec& p) {
    if (!st.HasVisibility) return kModelLight;
    const TMapSurfaces& surf = st.World.Surfaces;
    int32_t light = -1;
    st.Visibility.FaceBelow(p, [&](uint32_t fi, const TMapVec& at) {
        if (fi >= surf.Faces.size()) return false;
        const TFaceSurface& f = surf.Faces[fi];
        if (f.Kind != TSurfaceKind::Lit || f.LightW == 0) return false;
        float l[2];
        for (size_t a = 0; a < 2; ++a) {
            const auto& v = f.Vecs[a];
            l[a] = (at[0] * v[0] + at[1] * v[1] + at[2] * v[2] + v[3]) / 16.0f - f.MinLuxel[a];
        }
        if (!(l[0] >= 0 && l[1] >= 0 && l[0] < float(f.LightW) && l[1] < float(f.LightH))) return false;
        const size_t n = size_t(f.LightW) * f.LightH, i = size_t(l[1]) * f.LightW + size_t(l[0]);
        int32_t sum = 0;
        for (uint8_t k = 0; k < f.StyleCount; ++k)
            sum += int32_t(surf.Luxels[f.LightAt + k * n + i]) * st.Values[f.Styles[k]];
        light = sum / kNormalStyle;
        return true;
    });
    if (light < 0) return kModelLight;
    // as bright as the level's light there, never quite dark; kModelLight at
    // the light a face shows its texture in as it is
    constexpr int32_t kLeastModelLight = 24;
    return std::min(1.0f, float(std::max(light, kLeastModelLight)) * kModelLight / kFullLight);
}

// A model at its entity, in its frame and skin (the first of each when
// they are out of range): an alias model, a sprite, or a brush model of
// the level or of its own file with its textures and light.
void DrawModel(TState& st, TLoadedModel& m, const TEntityDraw& e) {
    const TMapVec eye = st.Camera.Eye();
    if (m.Sprite) {
        DrawSprite(m, e, st.Camera);
        return;
    }
    if (m.Brush || m.Submodel >= 0) {
        TTexturedMesh& mesh = m.Brush ? *m.Brush : st.World;
        if (!mesh.Uploaded) UploadSurfaces(mesh);
        glPushMatrix();
        PlaceEntity(e);
        DrawTextured(mesh, m.Brush ? 0 : size_t(m.Submodel), eye, st.Time);
        glPopMatrix();
        return;
    }
    const TAliasModel& a = m.Alias;
    if (m.Skins.empty())
        for (const auto& skin : a.Skins) m.Skins.push_back(MakeTexture(a.SkinWidth, a.SkinHeight, skin.data(), GL_RGB));
    const size_t skin = e.Skin >= 0 && size_t(e.Skin) < m.Skins.size() ? size_t(e.Skin) : 0;
    const size_t frame = e.Frame >= 0 && size_t(e.Frame) < a.Frames.size() ? size_t(e.Frame) : 0;
    const std::vector<TMapVec>* verts = &a.Frames[frame];
    std::vector<TMapVec> between;
    if (e.FromFrame >= 0 && size_t(e.FromFrame) < a.Frames.size() && size_t(e.FromFrame) != frame &&
        e.Fraction < 1.0f) {
        const std::vector<TMapVec>& from = a.Frames[size_t(e.FromFrame)];
        const float f = std::max(e.Fraction, 0.0f);
        between.resize(std::min(from.size(), verts->size()));
        for (size_t i = 0; i < between.size(); ++i)
            for (size_t k = 0; k < 3; ++k) between[i][k] = from[i][k] + f * ((*verts)[i][k] - from[i][k]);
        if (between.size() == verts->size()) verts = &between;
    }
    glPushMatrix();
    PlaceEntity(e);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, m.Skins[skin]);
    const float light = ModelLight(st, e.Weapon ? st.Camera.Eye() : e.Origin);
    glColor3f(light, light, light);
    glBegin(GL_TRIANGLES);
    for (const auto& tri : a.Triangles)
        for (const TAliasCorner& c : tri) {
            glTexCoord2f(c.S, c.T);
            glVertex3fv((*verts)[c.Vertex].data());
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

    const TMapModel world = s.World.Mesh.Models.empty() ? TMapModel{} : s.World.Mesh.Models[0];
    const TMapVec eye = s.Camera.Eye();
    // the faces the eye's leaf sees, worked out again when it moves to another
    const int32_t leaf = s.HasVisibility ? s.Visibility.LeafAt(eye) : -1;
    if (leaf != s.SeenLeaf) {
        s.SeenLeaf = leaf;
        ++s.SeenStamp;
        s.SeenAll = !s.HasVisibility || !s.Visibility.Seen(leaf, s.Seen, s.SeenStamp);
    }
    const std::vector<uint32_t>* seen = s.SeenAll ? nullptr : &s.Seen;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.World.Mesh.Verts.data());
    if (s.Mode == 3) {
        const TStyleValues values = StyleValues(s);
        s.Values = values;
        UpdateLight(s.World, values);
        for (TLoadedModel& m : s.Models)
            if (m.Brush && m.Brush->Uploaded) UpdateLight(*m.Brush, values);
        DrawTextured(s.World, 0, eye, s.Time, seen, s.SeenStamp);
    } else if (s.Mode == 1) {
        glColor3f(0.85f, 0.85f, 0.85f);
        for (uint32_t i = world.FirstFace; i < world.FirstFace + world.FaceCount; ++i) {
            const TMapFace& f = s.World.Mesh.Faces[i];
            glDrawArrays(GL_LINE_LOOP, GLint(f.First), GLsizei(f.Count));
        }
    } else {
        for (uint32_t i = world.FirstFace; i < world.FirstFace + world.FaceCount; ++i) {
            const TMapFace& f = s.World.Mesh.Faces[i];
            if (seen && !Facing(f, s.World.Mesh, eye, *seen, s.SeenStamp)) continue;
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
            DrawModel(s, s.Models[size_t(d.Model)], d);
            glColor3f(0.95f, 0.15f, 0.1f);
            continue;
        }
        const TMapVec& e = d.Origin;
        const float x0 = e[0] - m, x1 = e[0] + m, y0 = e[1] - m, y1 = e[1] + m, z0 = e[2] - m, z1 = e[2] + m;
        glBegin(GL_QUADS);
        glVertex3f(x0, y0, z0);
        glVertex3f(x1, y0, z0);
        glVertex3f(x1, y1, z0);
        glVertex3f(x0, y1, z0);
        glVertex3f(x0, y0, z1);
        glVertex3f(x1, y0, z1);
        glVertex3f(x1, y1, z1);
        glVertex3f(x0, y1, z1);
        glVertex3f(x0, y0, z0);
        glVertex3f(x1, y0, z0);
        glVertex3f(x1, y0, z1);
        glVertex3f(x0, y0, z1);
        glVertex3f(x0, y1, z0);
        glVertex3f(x1, y1, z0);
        glVertex3f(x1, y1, z1);
        glVertex3f(x0, y1, z1);
        glVertex3f(x0, y0, z0);
        glVertex3f(x0, y1, z0);
        glVertex3f(x0, y1, z1);
        glVertex3f(x0, y0, z1);
        glVertex3f(x1, y0, z0);
        glVertex3f(x1, y1, z0);
        glVertex3f(x1, y1, z1);
        glVertex3f(x1, y0, z1);
        glEnd();
    }

    // the player's weapon, at the eye and turned with it, in front of the
    // level (a depth range of its own) as the game draws it
    if (s.Mode == 3 && s.ViewModel >= 0) {
        TEntityDraw w;
        w.Origin = s.Camera.Eye();
        w.Origin[2] += kViewModelRise;
        w.Angles = {-s.Camera.Pitch, s.Camera.Yaw, 0};
        w.Model = s.ViewModel;
        w.Frame = s.ViewFrame;
        w.Weapon = true;
        glDepthRange(0.0, 0.3);
        DrawModel(s, s.Models[size_t(s.ViewModel)], w);
        glDepthRange(0.0, 1.0);
    }
}

// The texture coordinates over each texture, the light pages, the faces
// each light style lights, and each model's order of drawing: lit faces by
// texture, then the sky, then liquids.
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
    s.Shown.fill(kNormalStyle);
    s.FacesOfStyle.assign(kStyles, {});
    for (size_t fi = 0; fi < s.Mesh.Faces.size(); ++fi) {
        if (s.Light.PageOf[fi] < 0) continue;
        const TFaceSurface& f = surf.Faces[fi];
        for (uint8_t k = 0; k < f.StyleCount; ++k) {
            std::vector<uint32_t>& faces = s.FacesOfStyle[f.Styles[k]];
            if (faces.empty() || faces.back() != fi) faces.push_back(uint32_t(fi));
        }
    }
    s.Order.clear();
    for (const TMapModel& m : s.Mesh.Models) {
        std::vector<uint32_t> order(m.FaceCount);
        for (uint32_t i = 0; i < m.FaceCount; ++i) order[i] = m.FirstFace + i;
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const TFaceSurface &fa = surf.Faces[a], &fb = surf.Faces[b];
            if (fa.Kind != fb.Kind) return fa.Kind < fb.Kind;
            return fa.Texture < fb.Texture;
        });
        s.Order.push_back(std::move(order));
    }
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
BRV_API void AddModelLerp(float x, float y, float z, float pitch, float yaw, float roll, const char* model,
                          int32_t frame, int32_t skin, int32_t fromFrame, float fraction) BRV_SYMBOL("BrvAddModelLerp");
BRV_API const char* RenderNote() BRV_SYMBOL("BrvRenderNote");
BRV_API void SetViewModel(const char* model, int32_t frame) BRV_SYMBOL("BrvSetViewModel");
BRV_API void SetLightStyle(int32_t index, const char* pattern) BRV_SYMBOL("BrvSetLightStyle");
BRV_API void SetTime(float seconds) BRV_SYMBOL("BrvSetTime");
// Not part of the view's interface: draws the last picture again into the
// back buffer and copies width x height pixels from (x, y), top row first, as RGBA.
// For tests and screenshots. 1 when done.
BRV_API int32_t ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba)
    BRV_SYMBOL("BrvReadPixels");
BRV_API int32_t InitOffscreen(const char* quakeDir, const char* mapName, const char* gameDir, int32_t mode,
                              int32_t width, int32_t height) BRV_SYMBOL("BrvInitOffscreen");
BRV_API int32_t RenderPixels(uint8_t* rgba) BRV_SYMBOL("BrvRenderPixels");
BRV_API const char* OffscreenNote() BRV_SYMBOL("BrvOffscreenNote");

int32_t Init3D(TWindowHandle window, const char* quakeDir, const char* mapName, const char* gameDir, int32_t mode) {
    Shutdown3D();
    auto s = std::make_unique<TState>();
    s->Mode = mode;
    const auto bytes = g_gameFiles.Load(quakeDir ? quakeDir : "", gameDir ? gameDir : "", mapName ? mapName : "");
    std::string error;
    if (!bytes || !LoadBsp(*bytes, s->World.Mesh, error, true)) return 0;
    s->Shades.reserve(s->World.Mesh.Faces.size());
    for (const TMapFace& f : s->World.Mesh.Faces) s->Shades.push_back(Shade(f.Normal));
    s->HasVisibility = LoadVisibility(*bytes, s->World.Mesh, s->Visibility);
    s->Seen.assign(s->World.Mesh.Faces.size(), 0);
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
    g_activeTexture =
        reinterpret_cast<TActiveTexture>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glActiveTextureARB")));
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

// The number of a level's own brush model ("*3" is 3); 0 when name is none.
uint32_t SubmodelNumber(const std::string& name) {
    if (name.size() < 2 || name.size() > 6 || name[0] != '*') return 0;
    uint32_t n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + uint32_t(name[i] - '0');
    }
    return n;
}

// The model called name, loaded at its first use: an alias model
// (progs/*.mdl), a sprite (*.spr), a brush model of the level ("*1") or of
// its own file (maps/b_*.bsp, with its own textures and light); -1 when it
// is none of them or cannot be read, or Textured is not drawn.
int32_t ModelIndex(TState& s, const std::string& name) {
    const bool alias = EndsWith(name, ".mdl"), brush = EndsWith(name, ".bsp"), sprite = EndsWith(name, ".spr");
    const uint32_t sub = SubmodelNumber(name);
    if (s.Mode != 3 || (!alias && !brush && !sprite && sub == 0)) return -1;
    const auto found = s.ModelByName.find(name);
    if (found != s.ModelByName.end()) return found->second;
    int32_t index = -1;
    TLoadedModel m;
    std::string error;
    std::optional<std::vector<uint8_t>> bytes;
    if (!sub) bytes = g_gameFiles.Load(s.QuakeDir, s.GameDir, name);
    bool read = false;
    if (sub) {
        read = sub < s.World.Mesh.Models.size();
        m.Submodel = int32_t(sub);
    } else if (bytes && alias) {
        read = LoadAlias(*bytes, s.Palette, m.Alias, error);
    } else if (bytes && sprite) {
        m.Sprite = std::make_unique<TSpriteModel>();
        read = LoadSprite(*bytes, s.Palette, *m.Sprite, error);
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

void AddModelLerp(float x, float y, float z, float pitch, float yaw, float roll, const char* model, int32_t frame,
                  int32_t skin, int32_t fromFrame, float fraction) {
    const size_t before = g ? g->Entities.size() : 0;
    AddModel(x, y, z, pitch, yaw, roll, model, frame, skin);
    if (!g || g->Entities.size() == before || !std::isfinite(fraction)) return;
    g->Entities.back().FromFrame = fromFrame;
    g->Entities.back().Fraction = std::clamp(fraction, 0.0f, 1.0f);
}

void SetViewModel(const char* model, int32_t frame) {
    if (!g) return;
    g->ViewModel = ModelIndex(*g, model ? model : "");
    g->ViewFrame = frame;
}

void SetLightStyle(int32_t index, const char* pattern) {
    if (!g || index < 0 || size_t(index) >= kStyles) return;
    const std::string_view p = pattern ? std::string_view(pattern) : std::string_view();
    g->Styles[size_t(index)] = std::string(p.substr(0, kMaxStylePattern));
}

void SetTime(float seconds) {
    if (g && std::isfinite(seconds) && seconds >= 0) g->Time = seconds;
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
