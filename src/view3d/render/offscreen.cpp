/*
 * Makes an OpenGL context that needs no window, trying several EGL displays in turn until one
 * gives both a context and a pixel buffer. Create gathers the candidates and MakeOn does the work
 * on each; the winning handles are kept in TImpl for MakeCurrent and Release. Without BRV_HAVE_EGL
 * the same methods exist, but Create only reports an error.
 */
#include "view3d/render/offscreen.h"

#include <vector>

#if defined(BRV_HAVE_EGL)
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#endif

// Defined here so that the header needs no EGL types. Dpy is set only once Create has succeeded,
// and Release takes it as the sign that there is something to destroy.
struct TOffscreenGl::TImpl {
#if defined(BRV_HAVE_EGL)
    EGLDisplay Dpy = EGL_NO_DISPLAY;
    EGLContext Ctx = EGL_NO_CONTEXT;
    EGLSurface Surf = EGL_NO_SURFACE;
#endif
};

TOffscreenGl::TOffscreenGl() : impl_(std::make_unique<TImpl>()) {}
// Must stand after TImpl is defined, since unique_ptr needs the complete type to delete it.
TOffscreenGl::~TOffscreenGl() { Release(); }

#if defined(BRV_HAVE_EGL)

namespace {

// The added spaces make only whole words match, so a name that merely begins a longer extension
// name is not taken for it. A null list holds nothing.
bool HasWord(const char* list, const char* word) {
    if (!list) return false;
    const std::string s = std::string(" ") + list + " ";
    return s.find(std::string(" ") + word + " ") != std::string::npos;
}

// A context and a pbuffer of the size on an initialised display; false
// leaves nothing made.
bool MakeOn(EGLDisplay dpy, int width, int height, EGLContext& ctx, EGLSurface& surf, std::string& error) {
    // Must come before eglCreateContext, which makes a context for the API bound at that time;
    // EGL's default is OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "no desktop OpenGL through EGL";
        return false;
    }
    const EGLint want[] = {
        EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,  EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    // The call can succeed with no match, so n is checked as well.
    if (!eglChooseConfig(dpy, want, &config, 1, &n) || n < 1) {
        error = "no EGL configuration with a pixel buffer of 8-bit colour and a depth buffer";
        return false;
    }
    ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, nullptr);
    if (ctx == EGL_NO_CONTEXT) {
        error = "no EGL context";
        return false;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surf = eglCreatePbufferSurface(dpy, config, size);
    if (surf == EGL_NO_SURFACE || !eglMakeCurrent(dpy, surf, surf, ctx)) {
        error = "no pixel buffer of " + std::to_string(width) + "x" + std::to_string(height);
        // Both handles are reset after destruction because they refer to impl_'s fields, which the
        // next display tried will reuse.
        if (surf != EGL_NO_SURFACE) eglDestroySurface(dpy, surf);
        eglDestroyContext(dpy, ctx);
        ctx = EGL_NO_CONTEXT;
        surf = EGL_NO_SURFACE;
        return false;
    }
    return true;
}

}  // namespace

bool TOffscreenGl::Create(int width, int height) {
    // Comes before the size check, so even a call that fails ends the previous context.
    Release();
    error_.clear();
    if (width < 1 || height < 1) {
        error_ = "no picture size";
        return false;
    }
    // Asking without a display gives the client extensions, those that tell which platforms can be
    // opened; it may be null, which HasWord accepts.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto platformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    struct TWay {
        const char* Name;
        EGLDisplay Dpy;
    };
    std::vector<TWay> ways;
    if (platformDisplay && HasWord(clientExts, "EGL_MESA_platform_surfaceless"))
        ways.push_back(
            {"EGL surfaceless", platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)});
    if (platformDisplay && queryDevices && HasWord(clientExts, "EGL_EXT_platform_device")) {
        // At most four devices are tried.
        EGLDeviceEXT devices[4];
        EGLint n = 0;
        if (queryDevices(4, devices, &n))
            for (EGLint i = 0; i < n; ++i)
                ways.push_back({"EGL device", platformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr)});
    }
    ways.push_back({"EGL default display", eglGetDisplay(EGL_DEFAULT_DISPLAY)});
    std::string why;
    // The order of ways is the order of preference. Each failure overwrites why, so the final
    // error names only the last one recorded.
    for (const TWay& w : ways) {
        if (w.Dpy == EGL_NO_DISPLAY) continue;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(w.Dpy, &major, &minor)) {
            why = std::string(w.Name) + ": not initialised";
            continue;
        }
        std::string error;
        if (MakeOn(w.Dpy, width, height, impl_->Ctx, impl_->Surf, error)) {
            impl_->Dpy = w.Dpy;
            // glGetString needs a current context, which MakeOn leaves behind on success.
            const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            kind_ = std::string(w.Name) + ", " + (renderer ? renderer : "unknown renderer");
            return true;
        }
        why = std::string(w.Name) + ": " + error;
        eglTerminate(w.Dpy);
    }
    error_ = "No offscreen OpenGL context (" + (why.empty() ? std::string("no EGL display") : why) + ")";
    return false;
}

bool TOffscreenGl::MakeCurrent() {
    return impl_->Ctx != EGL_NO_CONTEXT && eglMakeCurrent(impl_->Dpy, impl_->Surf, impl_->Surf, impl_->Ctx);
}

void TOffscreenGl::Release() {
    if (!impl_ || impl_->Dpy == EGL_NO_DISPLAY) return;
    // Unbound first, because EGL puts off destroying a surface or context for as long as it is
    // current.
    eglMakeCurrent(impl_->Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (impl_->Surf != EGL_NO_SURFACE) eglDestroySurface(impl_->Dpy, impl_->Surf);
    if (impl_->Ctx != EGL_NO_CONTEXT) eglDestroyContext(impl_->Dpy, impl_->Ctx);
    // the display is not terminated: Mesa shares it within the process, and
    // another context of the program may still live on it
    impl_->Dpy = EGL_NO_DISPLAY;
    // With all handles reset a second Release does nothing, so the destructor may follow an
    // explicit call.
    impl_->Ctx = EGL_NO_CONTEXT;
    impl_->Surf = EGL_NO_SURFACE;
}

#else

// MakeCurrent and Release below stay callable in this build, so callers need no condition of their
// own.
bool TOffscreenGl::Create(int, int) {
    error_ = "No offscreen OpenGL context (this build has no EGL)";
    return false;
}
bool TOffscreenGl::MakeCurrent() { return false; }
void TOffscreenGl::Release() {}

#endif
