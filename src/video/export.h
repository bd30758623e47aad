#pragma once
// A stretch of a demo written as a video: each frame drawn offscreen by the
// renderer library and fed through a pipe to ffmpeg, which encodes H.264
// into an MP4 file. The file goes to a temporary file beside OUT that
// replaces OUT only when ffmpeg has finished it without an error; a
// failure or a cancel leaves OUT as it was.
#include <cstdint>
#include <functional>
#include <string>

#include "document/document.h"
#include "video/frames.h"

inline constexpr int kVideoMaxSide = 7680;

struct TVideoOptions {
    int Width = 1280, Height = 720;  // even, 16 to kVideoMaxSide
    int Fps = 30;                    // 1 to 240
    int Mode = 3;                    // 1 wireframe, 2 solid, 3 textured
    std::string QuakeDir, GameDir;
    std::string Renderer;           // the renderer library; "" for DefaultRendererFile()
    std::string Ffmpeg = "ffmpeg";  // looked up in PATH
    // Draws over a frame's picture (RGBA, top row first), when set.
    std::function<void(uint8_t* rgba, int width, int height, const TVideoFrame& frame)> Overlay;
    // Told after each frame (frames done, frames in all); false cancels.
    std::function<bool(size_t done, size_t total)> Progress;
};

struct TVideoResult {
    bool Ok = false;
    bool Cancelled = false;
    size_t Frames = 0;    // frames written
    double Seconds = 0;   // the video's length
    std::string Context;  // the offscreen context the frames were drawn in
    std::string Error;    // why there is no video (ffmpeg's own text included)
};

// Checks the options; "" when they can be used, else what is wrong.
std::string VideoOptionsError(const TVideoOptions& options);

// Writes the frames of range to out (a file name). The document must not
// change while it runs.
TVideoResult ExportVideo(const TDemoDocument& doc, const TFrameRange& range, const TVideoOptions& options,
                         const std::string& out);

// The renderer library beside the program, or in its installed library
// folder.
std::string DefaultRendererFile();

// The renderer library's entry points that video needs, loaded without Qt.
class TOffscreenRenderer {
public:
    ~TOffscreenRenderer();
    // False with Error() saying why (no library, or one without the
    // offscreen entry points).
    bool Load(const std::string& path);
    // The level of map drawn at width x height in mode; false with Error().
    bool Start(const std::string& quakeDir, const std::string& gameDir, const std::string& map, int mode, int width,
               int height);
    // Draws the frame's scene into rgba (width * height * 4 bytes).
    bool Draw(const TVideoFrame& frame, uint8_t* rgba);
    void Stop();
    const std::string& Error() const { return error_; }
    const std::string& Context() const { return context_; }
    int DrawnMode() const;

private:
    struct TImpl;
    TImpl* impl_ = nullptr;
    std::string error_, context_;
    bool started_ = false;
};
