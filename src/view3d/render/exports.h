#pragma once
// The renderer library's nine entry points: their names, in the order in
// which the 3D view looks them up, and their types. Shared by the library
// and the view that loads it.
//
// The names are the decorated stdcall names (the number is the size of the
// arguments in bytes). ELF symbol names cannot hold '@' (it marks a symbol
// version there), so outside Windows the library exports each name with
// '$' in its place; NativeExportName gives the form to look up.
#include <cstdint>
#include <string>
#include <type_traits>

#if defined(_WIN32)
#define BRV_STDCALL __stdcall
#else
#define BRV_STDCALL
#endif

// A native window: an HWND on Windows, an X11 window id elsewhere.
using TWindowHandle = uintptr_t;

using TInit3D = int32_t(BRV_STDCALL*)(TWindowHandle window, const char* quakeDir, const char* mapName,
                                      const char* gameDir, int32_t mode);
using TShutdown3D = void(BRV_STDCALL*)();
using TChangeSize = void(BRV_STDCALL*)(int32_t width, int32_t height);
using TDoRender = void(BRV_STDCALL*)(TWindowHandle window);
using TSetCamera = void(BRV_STDCALL*)(float x, float y, float z, float yaw, float pitch);
using TClearEntities = void(BRV_STDCALL*)();
using TAddEntity = void(BRV_STDCALL*)(float x, float y, float z);
// The handle is the address of the file's bytes; *length receives their
// count. 0 when the file is not found.
using TLoadFile = const uint8_t*(BRV_STDCALL*)(const char* quakeDir, const char* name, const char* gameDir,
                                               int32_t* length);
using TFreeFile = void(BRV_STDCALL*)(const uint8_t* handle);

inline constexpr const char* kRendererExports[9] = {
    "_Init3D@20",       "_Shutdown3D@0", "_ChangeSize@8", "_DoRender@4", "_SetCamera@20",
    "_ClearEntities@0", "_AddEntity@12", "_LoadFile@16",  "_FreeFile@4",
};

// Entry points a library may have beyond the nine; the view works without
// them. The mode the level is drawn in (Solid and Textured each become the
// other as the level's textures are at hand or not), and the note telling
// why Textured could not be drawn ("" when it was).
using TDrawnMode = int32_t(BRV_STDCALL*)();
using TRenderNote = const char*(BRV_STDCALL*)();
// An entity drawn as its model in Textured: an alias model (progs/*.mdl),
// a sprite (progs/*.spr), a brush model of its own file (maps/b_*.bsp) or
// of the level ("*1"); one whose model is none or cannot be loaded is a
// marker, as AddEntity's.
// Angles are pitch, yaw and roll in degrees.
using TAddModel = void(BRV_STDCALL*)(float x, float y, float z, float pitch, float yaw, float roll, const char* model,
                                     int32_t frame, int32_t skin);
// The same for the video, which draws moments between blocks: an alias
// model's vertices lie between those of fromFrame (fraction 0) and frame
// (fraction 1); other models and a fromFrame out of range draw frame.
using TAddModelLerp = void(BRV_STDCALL*)(float x, float y, float z, float pitch, float yaw, float roll,
                                         const char* model, int32_t frame, int32_t skin, int32_t fromFrame,
                                         float fraction);
// The player's weapon, drawn at the bottom of the view: its model
// ("progs/v_shot.mdl"; "" for none) and frame.
using TSetViewModel = void(BRV_STDCALL*)(const char* model, int32_t frame);
// A light style as a lightstyle message sets it: its index and pattern,
// one letter for each tenth of a second, 'a' dark, 'm' normal, 'z' twice as
// bright ("" normal).
using TSetLightStyle = void(BRV_STDCALL*)(int32_t index, const char* pattern);
// The demo time in seconds, which runs light styles, the sky and liquids.
using TSetTime = void(BRV_STDCALL*)(float seconds);
inline constexpr const char* kAddModelExport = "BrvAddModel";
inline constexpr const char* kAddModelLerpExport = "BrvAddModelLerp";
inline constexpr const char* kSetViewModelExport = "BrvSetViewModel";
inline constexpr const char* kSetLightStyleExport = "BrvSetLightStyle";
inline constexpr const char* kSetTimeExport = "BrvSetTime";
inline constexpr const char* kDrawnModeExport = "BrvDrawnMode";
inline constexpr const char* kRenderNoteExport = "BrvRenderNote";

// The offscreen drawing, for video and tests: the level drawn into a
// picture of its own of width x height pixels (kept whatever ChangeSize
// says), with no window. InitOffscreen gives 1 when ready, 0 when the map
// cannot be loaded, -1 when no offscreen context can be made (the note
// says why); SetCamera, ClearEntities, AddEntity and AddModel feed it as
// they feed a window, and RenderPixels draws the scene and copies the
// picture, top row first, as RGBA (width * height * 4 bytes) to rgba: 1
// when done. The note names the context made ("EGL surfaceless, llvmpipe
// ...") or why none was. Shutdown3D ends it.
using TInitOffscreen = int32_t(BRV_STDCALL*)(const char* quakeDir, const char* mapName, const char* gameDir,
                                             int32_t mode, int32_t width, int32_t height);
using TRenderPixels = int32_t(BRV_STDCALL*)(uint8_t* rgba);
using TOffscreenNote = const char*(BRV_STDCALL*)();
inline constexpr const char* kInitOffscreenExport = "BrvInitOffscreen";
inline constexpr const char* kRenderPixelsExport = "BrvRenderPixels";
inline constexpr const char* kOffscreenNoteExport = "BrvOffscreenNote";

inline std::string NativeExportName(const char* decorated) {
    std::string s(decorated);
#if !defined(_WIN32)
    for (char& c : s)
        if (c == '@') c = '$';
#endif
    return s;
}

// Every entry point of a library, looked up through lookup(name) (the
// name as the library exports it, giving its address or null). Resolve
// fills them all and says whether the nine were all found; the optional
// ones are null where the library has them not.
struct TRendererEntries {
    TInit3D Init3D = nullptr;
    TShutdown3D Shutdown3D = nullptr;
    TChangeSize ChangeSize = nullptr;
    TDoRender DoRender = nullptr;
    TSetCamera SetCamera = nullptr;
    TClearEntities ClearEntities = nullptr;
    TAddEntity AddEntity = nullptr;
    TLoadFile LoadFile = nullptr;
    TFreeFile FreeFile = nullptr;
    // optional
    TAddModel AddModel = nullptr;
    TAddModelLerp AddModelLerp = nullptr;
    TSetViewModel SetViewModel = nullptr;
    TSetLightStyle SetLightStyle = nullptr;
    TSetTime SetTime = nullptr;
    TDrawnMode DrawnMode = nullptr;
    TRenderNote RenderNote = nullptr;
    TInitOffscreen InitOffscreen = nullptr;
    TRenderPixels RenderPixels = nullptr;
    TOffscreenNote OffscreenNote = nullptr;

    template <class TLookup>
    bool Resolve(TLookup&& lookup) {
        const auto get = [&](auto& entry, const std::string& name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(lookup(name.c_str()));
            return entry != nullptr;
        };
        bool nine = true;
        nine &= get(Init3D, NativeExportName(kRendererExports[0]));
        nine &= get(Shutdown3D, NativeExportName(kRendererExports[1]));
        nine &= get(ChangeSize, NativeExportName(kRendererExports[2]));
        nine &= get(DoRender, NativeExportName(kRendererExports[3]));
        nine &= get(SetCamera, NativeExportName(kRendererExports[4]));
        nine &= get(ClearEntities, NativeExportName(kRendererExports[5]));
        nine &= get(AddEntity, NativeExportName(kRendererExports[6]));
        nine &= get(LoadFile, NativeExportName(kRendererExports[7]));
        nine &= get(FreeFile, NativeExportName(kRendererExports[8]));
        get(AddModel, kAddModelExport);
        get(AddModelLerp, kAddModelLerpExport);
        get(SetViewModel, kSetViewModelExport);
        get(SetLightStyle, kSetLightStyleExport);
        get(SetTime, kSetTimeExport);
        get(DrawnMode, kDrawnModeExport);
        get(RenderNote, kRenderNoteExport);
        get(InitOffscreen, kInitOffscreenExport);
        get(RenderPixels, kRenderPixelsExport);
        get(OffscreenNote, kOffscreenNoteExport);
        return nine;
    }
};

// Declares a library function under its exported name: on 32-bit Windows
// the stdcall decoration gives the name itself; elsewhere the symbol is
// given its native form ('$' for '@').
#if defined(_WIN32)
#define BRV_API extern "C" __declspec(dllexport)
#define BRV_SYMBOL(native)
#else
#define BRV_API extern "C" __attribute__((visibility("default")))
#define BRV_SYMBOL(native) __asm__(native)
#endif
