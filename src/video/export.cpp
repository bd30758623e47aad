/*
 * Carries demo blocks all the way to an encoded file. ExportVideo checks the options, takes scenes
 * one at a time from TFrameMaker, has TOffscreenRenderer draw each into one reused RGBA buffer and
 * pushes that buffer into ffmpeg's standard input. The renderer has to be loaded before it is
 * started and started before it draws; started_ records that a level is up, and Stop alone shuts
 * it down. Failures travel as text: the renderer's error_ is copied into the result, and Ok is set
 * only after the finished file is committed.
 */
#include "video/export.h"

#include <filesystem>
#include <vector>

#include "platform/errors.h"
#include "platform/fileio.h"
#include "platform/library.h"
#include "platform/process.h"
#include "view3d/render/exports.h"

// The entry points Resolve fills in belong to Lib, so none of them may be called once Lib is
// closed.
struct TOffscreenRenderer::TImpl : TRendererEntries {
    TSharedLibrary Lib;
};

TOffscreenRenderer::~TOffscreenRenderer() {
    // Shutdown3D lives in the library, so the level has to end while impl_ still exists.
    Stop();
    delete impl_;
}

bool TOffscreenRenderer::Load(const std::string& path) {
    Stop();
    delete impl_;
    impl_ = new TImpl;
    if (!impl_->Lib.Open(path)) {
        error_ = "Unable to load the renderer library " + path + ": " + impl_->Lib.Error();
        return false;
    }
    // offscreen drawing needs only some of the nine
    impl_->Resolve([&](const char* name) { return impl_->Lib.Symbol(name); });
    // These are the entries that Start, Draw and Stop call without asking. The optional ones, such
    // as SetTime or AddModelLerp, are tested where they are used, so a library lacking them still
    // draws, with less in the picture.
    if (!impl_->Shutdown3D || !impl_->SetCamera || !impl_->ClearEntities || !impl_->AddEntity ||
        !impl_->InitOffscreen || !impl_->RenderPixels || !impl_->OffscreenNote) {
        error_ = "The renderer library " + path + " cannot draw offscreen";
        impl_->Lib.Close();
        return false;
    }
    return true;
}

bool TOffscreenRenderer::Start(const std::string& quakeDir, const std::string& gameDir, const std::string& map,
                               int mode, int width, int height) {
    // A level change is simply another Start: the old level is shut down first, and if the new one
    // fails nothing is left started, so Draw returns false.
    Stop();
    // After a failed Load impl_ still exists but holds a closed library, so testing the pointer
    // alone would not be enough.
    if (!impl_ || !impl_->Lib.IsOpen()) {
        error_ = "No renderer library";
        return false;
    }
    // The answer is three-way: 1 means running, 0 means the map could not be loaded, and anything
    // else means there is no context. The note describes the context on success and the reason in
    // the last case.
    const int32_t r = impl_->InitOffscreen(quakeDir.c_str(), map.c_str(), gameDir.c_str(), mode, width, height);
    const char* note = impl_->OffscreenNote();
    if (r == 1) {
        started_ = true;
        context_ = note ? note : "";
        return true;
    }
    if (r == 0)
        error_ = "Unable to load " + map + " from the Quake Directory \"" + quakeDir + "\"" +
                 (gameDir.empty() ? "" : " and the Game Directory \"" + gameDir + "\"");
    else error_ = note && *note ? note : "No offscreen OpenGL context";
    return false;
}

bool TOffscreenRenderer::Draw(const TVideoFrame& frame, uint8_t* rgba) {
    if (!started_) return false;
    TImpl& l = *impl_;
    // The scene is handed over afresh for each frame; without this the entities of the frame
    // before would stay in it.
    l.ClearEntities();
    const float* c = frame.Camera;
    l.SetCamera(c[0], c[1], c[2], c[3], c[4]);
    if (l.SetTime && frame.Time > 0) l.SetTime(float(frame.Time));
    if (l.SetLightStyle)
        for (size_t i = 0; i < frame.LightStyles.size(); ++i) l.SetLightStyle(int32_t(i), frame.LightStyles[i].c_str());
    if (l.SetViewModel) l.SetViewModel(frame.ViewModel.c_str(), frame.ViewFrame);
    for (const TFrameEntity& e : frame.Entities) {
        if (l.AddModel) {
            // as the 3D View: the player's own model is not drawn from inside
            if (e.Entity == frame.ViewEntity && e.Entity != 0) continue;
            // FromFrame is -1 unless the animation frame changes between A and B. Going from frame
            // 3 to 4 with Fraction 0.25 draws the vertices a quarter of the way. Without
            // AddModelLerp the model takes B's frame at once, though its origin still moves
            // smoothly.
            if (l.AddModelLerp && e.FromFrame >= 0 && e.Fraction < 1.0f)
                l.AddModelLerp(e.Origin[0], e.Origin[1], e.Origin[2], e.Angles[0], e.Angles[1], e.Angles[2],
                               e.Model.c_str(), e.Frame, e.Skin, e.FromFrame, e.Fraction);
            else
                l.AddModel(e.Origin[0], e.Origin[1], e.Origin[2], e.Angles[0], e.Angles[1], e.Angles[2],
                           e.Model.c_str(), e.Frame, e.Skin);
        } else if (e.Entity != 0 && (e.Origin[0] != 0 || e.Origin[1] != 0 || e.Origin[2] != 0)) {
            // Without AddModel only a position can be shown. Static entities carry number 0 and
            // get no marker, nor does an entity exactly at the origin.
            l.AddEntity(e.Origin[0], e.Origin[1], e.Origin[2]);
        }
    }
    return l.RenderPixels(rgba) == 1;
}

void TOffscreenRenderer::Stop() {
    // Clearing started_ afterwards lets Stop be called repeatedly, with one Shutdown3D for each
    // successful Start.
    if (started_ && impl_) impl_->Shutdown3D();
    started_ = false;
}

int TOffscreenRenderer::DrawnMode() const { return started_ && impl_->DrawnMode ? impl_->DrawnMode() : 0; }

std::string DefaultRendererFile() {
#if defined(_WIN32)
    const char* name = "brovanta.dll";
#elif defined(__APPLE__)
    const char* name = "libbrovanta.dylib";
#else
    const char* name = "libbrovanta.so";
#endif
    namespace fs = std::filesystem;
    const fs::path dir = PathOf(ProgramDir());
    std::error_code ec;
#ifdef BRV_RENDERER_RELDIR
    // A library beside the program wins over the installed one. When neither exists the path
    // beside the program is returned, so that is the one Load's error names.
    if (!fs::exists(dir / name, ec)) {
        const fs::path installed = (dir / BRV_RENDERER_RELDIR / name).lexically_normal();
        if (fs::exists(installed, ec)) return PathText(installed);
    }
#endif
    return PathText(dir / name);
}

std::string VideoOptionsError(const TVideoOptions& o) {
    if (o.Width < 16 || o.Height < 16 || o.Width > kVideoMaxSide || o.Height > kVideoMaxSide)
        return "The video size must be 16 to " + std::to_string(kVideoMaxSide) + " pixels a side";
    // The encoder is given yuv420p, which keeps one colour sample for each 2 x 2 pixels, so an odd
    // side such as 1281 does not fit.
    if (o.Width % 2 || o.Height % 2) return "The video's width and height must be even";
    if (o.Fps < 1 || o.Fps > 240) return "The frame rate must be 1 to 240";
    if (o.Mode < 1 || o.Mode > 3) return "The mode must be wireframe, solid or textured";
    return "";
}

TVideoResult ExportVideo(const TDemoDocument& doc, const TFrameRange& range, const TVideoOptions& o,
                         const std::string& out) {
    TVideoResult res;
    res.Error = VideoOptionsError(o);
    if (!res.Error.empty()) return res;
    TFrameMaker frames(doc, range, o.Fps);
    res.Seconds = frames.Seconds();
    if (frames.Count() == 0) {
        res.Error = "No timed block lies in the range: there is nothing to film";
        return res;
    }
    TOffscreenRenderer renderer;
    if (!renderer.Load(o.Renderer.empty() ? DefaultRendererFile() : o.Renderer)) {
        res.Error = renderer.Error();
        return res;
    }
    TVideoFrame frame;
    // The first frame is made ahead of the loop because Start needs its map. Count() is not 0
    // here, so Next is sure to succeed.
    frames.Next(frame);
    if (!renderer.Start(o.QuakeDir, o.GameDir, frame.Map, o.Mode, o.Width, o.Height)) {
        res.Error = renderer.Error();
        return res;
    }
    res.Context = renderer.Context();
    std::string map = frame.Map;

    // The output is set up only once the renderer runs, so a missing library or map is reported
    // before that.
    std::unique_ptr<TReplacingFile> file;
    try {
        file = std::make_unique<TReplacingFile>(out);
    } catch (const EDemoError& e) {
        res.Error = e.what();
        return res;
    }
    const std::string size = std::to_string(o.Width) + "x" + std::to_string(o.Height);
    // Raw video has no header, so pixel format, size and rate must stand before -i and match the
    // buffer written below. The container is named outright, so the temporary file's ending does
    // not matter, and "file:" keeps a colon in the path from being read as a protocol.
    const std::vector<std::string> argv = {o.Ffmpeg,
                                           "-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-f",
                                           "rawvideo",
                                           "-pix_fmt",
                                           "rgba",
                                           "-s",
                                           size,
                                           "-framerate",
                                           std::to_string(o.Fps),
                                           "-i",
                                           "pipe:0",
                                           "-an",
                                           "-c:v",
                                           "libx264",
                                           "-preset",
                                           "veryfast",
                                           "-crf",
                                           "18",
                                           "-pix_fmt",
                                           "yuv420p",
                                           "-movflags",
                                           "+faststart",
                                           "-f",
                                           "mp4",
                                           "-y",
                                           "file:" + file->TempPath()};
    TChildProcess ffmpeg;
    if (!ffmpeg.Start(argv)) {
        // This relies on the exact wording TChildProcess gives for a missing program; if that
        // changes, the general message appears instead.
        res.Error = ffmpeg.Error() == o.Ffmpeg + " was not found"
                        ? "ffmpeg was not found: install it (the Debian package ffmpeg) to export videos"
                        : "Cannot start ffmpeg: " + ffmpeg.Error();
        return res;
    }
    // Four bytes a pixel: 1280 x 720 takes 3,686,400 bytes a frame.
    std::vector<uint8_t> rgba(size_t(o.Width) * size_t(o.Height) * 4);
    bool fed = true;
    for (;;) {
        // Maps are compared, not level numbers, so a level that follows on the same map keeps the
        // renderer running.
        if (frame.Map != map) {
            // a new level: its map drawn from here on
            map = frame.Map;
            if (!renderer.Start(o.QuakeDir, o.GameDir, map, o.Mode, o.Width, o.Height)) {
                res.Error = renderer.Error();
                ffmpeg.Kill();
                return res;
            }
        }
        if (!renderer.Draw(frame, rgba.data())) {
            res.Error = "The renderer library did not draw frame " + std::to_string(res.Frames + 1);
            ffmpeg.Kill();
            return res;
        }
        if (o.Overlay) o.Overlay(rgba.data(), o.Width, o.Height, frame);
        // A failed write leaves the loop instead of returning, so that Finish can collect the exit
        // status and ErrorText can say why ffmpeg stopped reading.
        if (!ffmpeg.Write(rgba.data(), rgba.size())) {
            fed = false;
            break;
        }
        ++res.Frames;
        // Asked after the last frame too, so a cancel there still prevents the commit.
        if (o.Progress && !o.Progress(res.Frames, frames.Count())) {
            ffmpeg.Kill();
            res.Cancelled = true;
            res.Error = "Cancelled";
            return res;
        }
        if (!frames.Next(frame)) break;
    }
    const int status = ffmpeg.Finish();
    // fed is tested as well, since an exit status of 0 does not prove that ffmpeg took all the
    // frames.
    if (status != 0 || !fed) {
        const std::string text = ffmpeg.ErrorText();
        res.Error = "ffmpeg failed (exit status " + std::to_string(status) + ")" + (text.empty() ? "" : ":\n" + text);
        return res;
    }
    try {
        file->Commit();
    } catch (const EDemoError& e) {
        res.Error = e.what();
        return res;
    }
    res.Ok = true;
    return res;
}
