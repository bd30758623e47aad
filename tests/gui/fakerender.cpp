// A stand-in for the renderer library that draws nothing: it counts what the
// 3D view asks of it and hands out the file the test gave it. Built twice:
// complete, and without _FreeFile@4 (a library lacking an entry point).
#include <cstring>

#include "fakerender.h"
#include "view3d/render/exports.h"

namespace {
// The one record that the entry points below write to; FakeCalls() returns its address, so a test
// can set InitResult or File here before the view makes its calls.
TFakeCalls g;
// Appends a word with a single space between entries, so an init, a load and a free read "init
// load free". Drawing, camera, entity and resize calls are counted only and stay out of the log.
void Note(const char* what) {
    if (!g.Log.empty()) g.Log += ' ';
    g.Log += what;
}
}  // namespace

BRV_API TFakeCalls* FakeCalls() BRV_SYMBOL("FakeCalls");
BRV_API int32_t Init3D(TWindowHandle, const char*, const char*, const char*, int32_t) BRV_SYMBOL("_Init3D$20");
BRV_API void Shutdown3D() BRV_SYMBOL("_Shutdown3D$0");
BRV_API void ChangeSize(int32_t, int32_t) BRV_SYMBOL("_ChangeSize$8");
BRV_API void DoRender(TWindowHandle) BRV_SYMBOL("_DoRender$4");
BRV_API void SetCamera(float, float, float, float, float) BRV_SYMBOL("_SetCamera$20");
BRV_API void ClearEntities() BRV_SYMBOL("_ClearEntities$0");
BRV_API void AddEntity(float, float, float) BRV_SYMBOL("_AddEntity$12");
BRV_API const uint8_t* LoadFile(const char*, const char* name, const char*, int32_t* length) BRV_SYMBOL("_LoadFile$16");
#ifndef FAKE_WITHOUT_FREEFILE
BRV_API void FreeFile(const uint8_t* handle) BRV_SYMBOL("_FreeFile$4");
#endif

TFakeCalls* FakeCalls() { return &g; }

int32_t Init3D(TWindowHandle, const char*, const char* map, const char*, int32_t mode) {
    ++g.Init;
    // A null map is recorded as an empty string, since std::string cannot be assigned from a null
    // pointer.
    g.LastMap = map ? map : "";
    g.LastMode = mode;
    Note("init");
    return g.InitResult;
}
void Shutdown3D() {
    ++g.Shutdown;
    Note("shutdown");
}
void ChangeSize(int32_t, int32_t) { ++g.ChangeSize; }
void DoRender(TWindowHandle) { ++g.Render; }
void SetCamera(float, float, float, float, float) { ++g.Camera; }
void ClearEntities() { ++g.Clear; }
void AddEntity(float, float, float) { ++g.Add; }

const uint8_t* LoadFile(const char*, const char* name, const char*, int32_t* length) {
    ++g.Load;
    g.LastFile = name;
    // With no file set, the request still shows in Load and LastFile, but the log, Outstanding and
    // *length stay as they were.
    if (g.File.empty()) return nullptr;
    Note("load");
    // Each call hands out its own array, which the caller returns through FreeFile, where delete[]
    // matches this new[].
    auto* copy = new uint8_t[g.File.size()];
    std::memcpy(copy, g.File.data(), g.File.size());
    *length = int32_t(g.File.size());
    ++g.Outstanding;
    return copy;
}

#ifndef FAKE_WITHOUT_FREEFILE
void FreeFile(const uint8_t* handle) {
    ++g.Free;
    Note("free");
    // A null handle is counted and logged as a call but leaves Outstanding alone, so two loads and
    // one real free leave 1.
    if (handle) --g.Outstanding;
    delete[] handle;
}
#endif
