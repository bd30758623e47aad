#pragma once
// The 3D View window: draws the current block through the renderer
// library, plays the demo forward and plays the sounds the blocks start.
// It only reads the document and follows its notices by row. Playback can
// be steered while it runs: its speed, a pause, steps of one block while
// paused, and a block picked elsewhere (it goes on from there).
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "document/demo.h"
#include "platform/qt/mdiform.h"
#include "view3d/playback.h"
#include "view3d/render/exports.h"
#include "view3d/ui/rendererlib.h"

class QAction;
class QLabel;
class QToolButton;
class QWindow;
struct TEditorContext;
class ISoundOut;

extern const char* const kNoLibraryText;
extern const char* const kBadLibraryText;
extern const char* const kSoundsNeedViewText;
// "Unable to load " + map + ". Make sure your quake directory is set in File/Options"
std::string MapLoadErrorText(const std::string& map);

class TfrmView : public TMdiForm {
    Q_OBJECT
public:
    // Follows the Blocks window's "block shown" (draws it) and the Sounds
    // window's "play sample".
    explicit TfrmView(TEditorContext& context, QWidget* parent = nullptr);
    ~TfrmView() override;

    // 0 off, 1 wireframe, 2 solid, 3 textured.
    void SetRenderMode(int mode);
    // Shows the block at row (nothing when it is not there).
    void RenderBlock(int row, bool draw);
    // Plays "sound/" + name through the library.
    void PlaySample(const std::string& name);
    void PlayBtnClick();
    void StopBtnClick() { StopPlayback(); }
    // Ends playback, if it runs (Off, closing the view, Exit, any change to
    // the document).
    void StopPlayback();
    // Pauses playback that runs, or lets a paused one go on.
    void PauseClick();
    // While paused: shows the block before or after the one shown.
    void StepClick(int delta);
    // Playback's speed, an index of kPlaySpeeds; it holds for later
    // playbacks too.
    void SetSpeed(int index);
    int SpeedIndex() const { return speed_; }
    bool Paused() const { return playback_ && playback_->Paused(); }

    // The row of the block shown last, or -1.
    int ShownBlock() const { return block_; }
    bool Ready() const { return ready_; }
    bool Playing() const { return playing_; }
    bool SoundBusy() const { return soundHandle_ != nullptr; }
    // The library has been shut down by closing the window; the view
    // draws nothing until it is switched off and on again.
    bool ShutDown() const { return shutDown_; }
    // The mode the library was started with (0 while off).
    int Mode() const { return ready_ ? mode_ : 0; }
    // Whether the scene is there to be seen: the view is on. While off the
    // window shows its plain background and no texts.
    bool PictureShown() const;
    QString CaptionText() const { return caption_; }
    QString TimeText() const { return timeText_; }
    TWindowHandle WindowHandle() const;
    // The scene's size in the native window's pixels, as the library is told.
    QSize SceneSize() const;

    // Where the renderer library is loaded from (beside the program).
    QString LibraryPath;
    void SetClock(std::unique_ptr<IPlayClock> clock);
    void SetSoundOut(std::unique_ptr<ISoundOut> out);

    QToolButton* StopBtn = nullptr;
    QToolButton* PlayBtn = nullptr;
    QToolButton* PauseBtn = nullptr;
    // The steering of playback, with their shortcuts; the main window puts
    // them into its 3D View menu.
    QAction* PlayItem = nullptr;
    QAction* PauseItem = nullptr;
    QAction* StopItem = nullptr;
    QAction* StepBackItem = nullptr;
    QAction* StepForwardItem = nullptr;
    QAction* SpeedItems[kPlaySpeedCount] = {};
    QList<QAction*> PlaybackActions() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Follow(const TChange& change);
    // After another demo was opened: starts the library again on its map,
    // in the mode it ran in; the view goes off when that fails.
    void StartAgain();
    // The view is off: the scene and its texts go, the background shows.
    void ClearPicture();
    void GoneOff();
    void CreateActions();
    void ShowSteering();
    void EnsureScene();
    void Repaint();
    bool Drawable() const;
    void Resized();
    void ShowTexts();
    void ReleaseSound();
    void SoundFinished();
    // Releases the sound and shuts the library down, once.
    void ShutDownLibrary();
    // That, then unloads the library: the view is off.
    void Unload();

    TEditorContext& context_;
    TDemoDocument& doc_;
    TRendererLib lib_;
    std::unique_ptr<IPlayClock> clock_;
    std::unique_ptr<ISoundOut> sound_;
    QWidget* pane_ = nullptr;
    QWindow* scene_ = nullptr;
    QWidget* sceneBox_ = nullptr;
    QLabel* captionLabel_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    int block_ = -1;
    TLevelTrack level_;       // the level as it stands at the block drawn
    bool redrawDue_ = false;  // the shown block changed: drawn again soon
    int mode_ = 0;
    int restartMode_ = 0;  // a start again waiting after an Open
    bool restarting_ = false;
    int speed_ = kNormalSpeed;
    std::optional<TPlayback> playback_;  // while playback runs
    bool ready_ = false;
    bool shutDown_ = false;
    bool playing_ = false;
    // A playback loop is on the stack: stopped, it may still be waiting
    // for its clock, and Play starts no second one inside it.
    bool looping_ = false;
    const uint8_t* soundHandle_ = nullptr;  // the sound playing, if any
    QString caption_;
    QString timeText_;
    TSubscription subscription_;
};
