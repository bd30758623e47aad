#pragma once
// An OpenGL context of its own, drawn into a buffer of pixels that no
// window shows: EGL on Mesa, first on its surfaceless platform (no display
// needed), then on an EGL device, then on the default display (an X
// server). The drawing is the same as on a window; the picture is read back.
#include <memory>
#include <string>

class TOffscreenGl {
public:
    TOffscreenGl();
    ~TOffscreenGl();
    TOffscreenGl(const TOffscreenGl&) = delete;
    TOffscreenGl& operator=(const TOffscreenGl&) = delete;

    // A context with a buffer of width x height pixels (colour and depth),
    // made current. False with Error() telling why.
    bool Create(int width, int height);
    bool MakeCurrent();
    void Release();
    // Which way the context was made ("EGL surfaceless, llvmpipe ..."), or
    // why none was.
    const std::string& Kind() const { return kind_; }
    const std::string& Error() const { return error_; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
    std::string kind_, error_;
};
