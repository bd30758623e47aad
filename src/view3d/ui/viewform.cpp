#include "view3d/ui/viewform.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSurfaceFormat>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "document/follow.h"
#include "document/numtext.h"
#include "platform/host.h"
#include "options/ui/config.h"
#include "ui/context.h"
#include "view3d/ui/soundout.h"

const char* const kNoLibraryText = "Unable to find BROVANTA.DLL or OPENGL32.DLL";
const char* const kBadLibraryText = "Error loading BROVANTA.DLL";
const char* const kSoundsNeedViewText = "You must have the 3d View on to listen to sounds";

std::string MapLoadErrorText(const std::string& map) {
    return "Unable to load " + map + ". Make sure your quake directory is set in File/Options";
}

namespace {

constexpr int kButtonSize = 17;
constexpr int kStopX = 16;
constexpr int kPlayX = 32;
constexpr int kTimeX = 70;
constexpr int kTimeRise = 17;  // the time text's top, above the bottom edge
constexpr int kCaptionAt = 5;

// The system's millisecond clock; a wait runs the program's events.
class TQtClock : public IPlayClock {
public:
    TQtClock() { timer_.start(); }
    int64_t Ticks() override { return timer_.elapsed(); }
    void WaitUntil(int64_t tick) override {
        const int64_t ms = tick - Ticks();
        if (ms <= 0) return;
        QEventLoop loop;
        QTimer t;
        t.setSingleShot(true);
        QObject::connect(&t, &QTimer::timeout, &loop, &QEventLoop::quit);
        t.start(int(std::min<int64_t>(ms, 1 << 30)));
        QEventLoop* outer = loop_;
        loop_ = &loop;
        loop.exec();
        loop_ = outer;
    }
    void Cancel() override {
        if (loop_) loop_->quit();
    }

private:
    QElapsedTimer timer_;
    QEventLoop* loop_ = nullptr;
};

QIcon Glyph(bool play) {
    QPixmap pm(9, 9);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, play);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (play) {
        QPainterPath path;
        path.moveTo(1, 0);
        path.lineTo(8, 4.5);
        path.lineTo(1, 9);
        path.closeSubpath();
        p.drawPath(path);
    } else {
        p.drawRect(1, 1, 7, 7);
    }
    return QIcon(pm);
}

// The window's client area; it tells the view when its size changes.
class TViewPane : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (OnResize) OnResize();
    }
};

// The native window the renderer library draws into.
class TSceneWindow : public QWindow {
public:
    std::function<void()> OnExpose;

protected:
    void exposeEvent(QExposeEvent*) override {
        if (isExposed() && OnExpose) OnExpose();
    }
};

// A widget drawn above the scene's native window needs a native window of
// its own, or the scene covers it.
void MakeNative(QWidget* w) {
    w->setAttribute(Qt::WA_DontCreateNativeAncestors);
    w->setAttribute(Qt::WA_NativeWindow);
}

}  // namespace

TfrmView::TfrmView(TEditorContext& context, QWidget* parent)
    : TMdiForm("3D View", "ViewWindow", context.Settings, parent),
      LibraryPath(DefaultRendererPath()),
      context_(context),
      doc_(context.Doc),
      clock_(std::make_unique<TQtClock>()),
      sound_(std::make_unique<TQtSoundOut>()) {
    auto* pane = new TViewPane(this);
    pane_ = pane;
    setWidget(pane_);
    captionLabel_ = new QLabel(pane_);
    timeLabel_ = new QLabel(pane_);
    for (QLabel* l : {captionLabel_, timeLabel_}) {
        l->setAutoFillBackground(true);
        l->hide();
    }
    StopBtn = new QToolButton(pane_);
    StopBtn->setIcon(Glyph(false));
    StopBtn->setToolTip("Stop");
    PlayBtn = new QToolButton(pane_);
    PlayBtn->setIcon(Glyph(true));
    PlayBtn->setToolTip("Play");
    for (QToolButton* b : {StopBtn, PlayBtn}) {
        b->setFixedSize(kButtonSize, kButtonSize);
        b->setAutoRaise(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(StopBtn, &QToolButton::clicked, this, &TfrmView::StopBtnClick);
    connect(PlayBtn, &QToolButton::clicked, this, &TfrmView::PlayBtnClick);
    connect(this, &QMdiSubWindow::aboutToActivate, this, &TfrmView::Repaint);

    subscription_ = doc_.Subscribe([this](const TChange& c) { Follow(c); });
    connect(&context.Signals, &TEditorSignals::BlockShown, this, [this](int row) {
        if (row >= 0) RenderBlock(row, true);
    });
    connect(&context.Signals, &TEditorSignals::PlaySample, this, &TfrmView::PlaySample);
    RestorePlacement();
    pane->OnResize = [this] { Resized(); };
    Resized();
}

void TfrmView::EnsureScene() {
    if (scene_) return;
    // Made when the view is first switched on: native windows inside the
    // document windows cost the others their minimised placement at start.
    auto* scene = new TSceneWindow;
    scene_ = scene;
    if (QGuiApplication::platformName() == "xcb") {
        // a window the renderer library can draw into with GLX
        scene_->setSurfaceType(QSurface::OpenGLSurface);
        QSurfaceFormat format;
        format.setDepthBufferSize(24);
        format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        scene_->setFormat(format);
    }
    sceneBox_ = QWidget::createWindowContainer(scene_, pane_);
    sceneBox_->setFocusPolicy(Qt::NoFocus);
    sceneBox_->show();
    scene->OnExpose = [this] { Repaint(); };
    for (QWidget* w : std::initializer_list<QWidget*>{captionLabel_, timeLabel_, StopBtn, PlayBtn}) {
        MakeNative(w);
        w->raise();
    }
    Resized();
}

TfrmView::~TfrmView() {
    StopPlayback();
    Unload();
    // the container owns the scene window
}

void TfrmView::SetClock(std::unique_ptr<IPlayClock> clock) { clock_ = std::move(clock); }
void TfrmView::SetSoundOut(std::unique_ptr<ISoundOut> out) {
    ReleaseSound();
    sound_ = std::move(out);
}

TWindowHandle TfrmView::WindowHandle() const { return scene_ ? TWindowHandle(scene_->winId()) : 0; }
QSize TfrmView::SceneSize() const {
    // The library draws in the native window's own pixels: on a scaled
    // screen there are more of them than the pane has points.
    const qreal ratio = scene_ ? scene_->devicePixelRatio() : pane_->devicePixelRatioF();
    return QSize(qRound(pane_->width() * ratio), qRound(pane_->height() * ratio));
}

void TfrmView::SetRenderMode(int mode) {
    if (mode == 0) {
        StopPlayback();
        if (ready_) Unload();
        return;
    }
    if (ready_) return;  // the library keeps the mode it was started with
    EnsureScene();
    IHost& host = context_.Host;
    switch (lib_.Load(LibraryPath)) {
    case TRendererLib::TLoad::NotFound:
        host.ShowMessage(kNoLibraryText);
        return;
    case TRendererLib::TLoad::MissingExport:
        host.ShowMessage(kBadLibraryText);
        return;
    case TRendererLib::TLoad::Ok:
        break;
    }
    const std::string quake = context_.Options.QuakeDir().toStdString();
    const std::string game = context_.Options.GameDir().toStdString();
    if (lib_.Init3D(WindowHandle(), quake.c_str(), doc_.MapName.c_str(), game.c_str(), mode) != 1) {
        lib_.Unload();
        host.ShowMessage(MapLoadErrorText(doc_.MapName));
        return;
    }
    const QSize s = SceneSize();
    lib_.ChangeSize(s.width(), s.height());
    ready_ = true;
    shutDown_ = false;
    // Textured asked for, Solid drawn: say why
    if (mode == 3 && lib_.DrawnMode && lib_.DrawnMode() != 3 && lib_.RenderNote) {
        const char* note = lib_.RenderNote();
        if (note && *note) host.ShowMessage(note);
    }
}

void TfrmView::ShutDownLibrary() {
    ReleaseSound();
    if (lib_.Loaded() && ready_ && !shutDown_) {
        lib_.Shutdown3D();
        shutDown_ = true;
    }
}

void TfrmView::Unload() {
    ShutDownLibrary();
    ready_ = false;
    shutDown_ = false;
    lib_.Unload();
}

void TfrmView::RenderBlock(int row, bool draw) {
    if (row < 0 || size_t(row) >= doc_.BlockCount()) {
        block_ = -1;
        return;
    }
    block_ = row;
    if (!ready_ || shutDown_) return;
    const TBlockScene scene = SceneOf(doc_.Block(size_t(row)));
    const float* c = scene.Camera;
    lib_.SetCamera(c[0], c[1], c[2], c[3], c[4]);
    for (const TSceneEvent& e : scene.Events) {
        if (e.IsSound) {
            if (size_t(e.SoundRow) < doc_.Sounds().size()) PlaySample(doc_.Sounds()[size_t(e.SoundRow)]);
        } else if (lib_.AddModel) {
            // an entity without a row name may name its model itself
            const auto& models = doc_.Models();
            const std::string& model = e.Model.empty() && e.ModelNumber >= 1 && size_t(e.ModelNumber) <= models.size()
                                           ? models[size_t(e.ModelNumber) - 1]
                                           : e.Model;
            lib_.AddModel(e.Origin[0], e.Origin[1], e.Origin[2], e.Angles[0], e.Angles[1], e.Angles[2],
                          model.c_str(), e.Frame, e.Skin);
        } else {
            lib_.AddEntity(e.Origin[0], e.Origin[1], e.Origin[2]);
        }
    }
    if (!draw || !Drawable()) return;
    lib_.DoRender(WindowHandle());
    lib_.ClearEntities();
    ShowTexts();
}

void TfrmView::ShowTexts() {
    StopBtn->raise();
    PlayBtn->raise();
    captionLabel_->setText(caption_);
    captionLabel_->adjustSize();
    captionLabel_->move(kCaptionAt, kCaptionAt);
    captionLabel_->setVisible(!caption_.isEmpty());
    timeLabel_->setText(timeText_);
    timeLabel_->adjustSize();
    timeLabel_->move(kTimeX, pane_->height() - kTimeRise);
    timeLabel_->setVisible(!timeText_.isEmpty());
}

void TfrmView::PlaySample(const std::string& name) {
    if (!ready_) {
        context_.Host.ShowMessage(kSoundsNeedViewText);
        return;
    }
    if (soundHandle_) return;
    const std::string quake = context_.Options.QuakeDir().toStdString();
    const std::string game = context_.Options.GameDir().toStdString();
    const std::string file = "sound/" + name;
    int32_t length = 0;
    const uint8_t* handle = lib_.LoadFile(quake.c_str(), file.c_str(), game.c_str(), &length);
    if (!handle) return;
    soundHandle_ = handle;
    TWave wave;
    const bool parsed = length > 0 && ParseWave({handle, size_t(length)}, wave);
    if (!parsed || !sound_ || !sound_->Play(wave, [this] { SoundFinished(); })) SoundFinished();
}

void TfrmView::SoundFinished() {
    if (!soundHandle_) return;
    if (lib_.Loaded()) lib_.FreeFile(soundHandle_);
    soundHandle_ = nullptr;
}

void TfrmView::ReleaseSound() {
    if (sound_) sound_->Stop();
    SoundFinished();
}

void TfrmView::PlayBtnClick() {
    if (playing_ || looping_) return;
    playing_ = true;
    looping_ = true;
    TPlayback playback(clock_->Ticks());
    const int first = doc_.Selection().Current();
    for (int row = first; first >= 0 && playing_ && size_t(row) < doc_.BlockCount(); ++row) {
        doc_.SelectOnly(row);
        emit context_.Signals.BlockPlayed(row);
        const TMessageBlock& b = doc_.Block(size_t(row));
        playback.NoteCaption(b.Time, b.PrintText);
        caption_ = QString::fromLatin1(playback.Caption().data(), qsizetype(playback.Caption().size()));
        const int64_t due = playback.Due(b.Time, clock_->Ticks());
        if (clock_->Ticks() < due) clock_->WaitUntil(due);
        // the wait ran events: a Stop, Off or a change of the document ends it
        if (!playing_ || size_t(row) >= doc_.BlockCount()) break;
        const bool last = size_t(row) + 1 >= doc_.BlockCount();
        if (!last && playback.NextDue(doc_.Block(size_t(row) + 1).Time, clock_->Ticks())) {
            RenderBlock(row, false);
            continue;
        }
        timeText_ = QString::fromStdString(FormatReal(doc_.Block(size_t(row)).Time));
        RenderBlock(row, true);
        QCoreApplication::processEvents();
    }
    playing_ = false;
    looping_ = false;
    // the other windows show the block playback stopped at
    emit context_.Signals.BlockPicked();
}

void TfrmView::StopPlayback() {
    if (!playing_) return;
    playing_ = false;
    clock_->Cancel();
}

void TfrmView::Follow(const TChange& change) {
    if (change.Kind == TChangeKind::Selection || change.Kind == TChangeKind::Modified) return;
    StopPlayback();
    block_ = FollowBlock(block_, change);
    // A change of the block shown (its camera, its messages) is drawn once
    // the command that made it is over, however many notices it sent.
    const bool shownChanged =
        block_ >= 0 && (change.Block == block_ || (change.Kind == TChangeKind::BlocksChanged && block_ >= change.First &&
                                                   block_ < change.First + change.Count));
    if (!shownChanged || redrawDue_) return;
    redrawDue_ = true;
    QTimer::singleShot(0, this, [this] {
        redrawDue_ = false;
        if (block_ >= 0 && !playing_) RenderBlock(block_, true);
    });
}

void TfrmView::Repaint() {
    if (ready_ && !shutDown_ && Drawable()) lib_.DoRender(WindowHandle());
}

bool TfrmView::Drawable() const {
    // Once Exit has closed the main window the scene has no window left to
    // draw into; asking for its handle then would make one that nothing
    // takes down.
    return scene_ && scene_->handle();
}

void TfrmView::Resized() {
    const int w = pane_->width(), h = pane_->height();
    if (sceneBox_) sceneBox_->setGeometry(0, 0, w, h);
    StopBtn->move(kStopX, h - kButtonSize);
    PlayBtn->move(kPlayX, h - kButtonSize);
    timeLabel_->move(kTimeX, h - kTimeRise);
    if (ready_ && !shutDown_) {
        const QSize s = SceneSize();
        lib_.ChangeSize(s.width(), s.height());
    }
}

void TfrmView::closeEvent(QCloseEvent* event) {
    StopPlayback();
    if (ready_ && !shutDown_) ShutDownLibrary();
    TMdiForm::closeEvent(event);
}
