#include "view3d/ui/viewform.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSurfaceFormat>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "document/follow.h"
#include "document/numtext.h"
#include "options/ui/config.h"
#include "platform/host.h"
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
constexpr int kPauseX = 48;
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
    void Hold() override {
        QEventLoop loop;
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

enum class TGlyph { Stop, Play, Pause };

QIcon Glyph(TGlyph glyph) {
    QPixmap pm(9, 9);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, glyph == TGlyph::Play);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (glyph == TGlyph::Play) {
        QPainterPath path;
        path.moveTo(1, 0);
        path.lineTo(8, 4.5);
        path.lineTo(1, 9);
        path.closeSubpath();
        p.drawPath(path);
    } else if (glyph == TGlyph::Pause) {
        p.drawRect(1, 1, 2, 7);
        p.drawRect(6, 1, 2, 7);
    } else {
        p.drawRect(1, 1, 7, 7);
    }
    return QIcon(pm);
}

// "Play (F5)": a button's tip names its shortcut.
QString TipOf(const QAction* item) {
    QString text = item->text().remove('&');
    const QKeySequence key = item->shortcut();
    if (!key.isEmpty()) text += " (" + key.toString(QKeySequence::NativeText) + ")";
    return text;
}

// "1/4x" as the menu shows it: the fraction and the times sign.
QString SpeedName(double speed) {
    const QString times(QChar(0xD7));
    if (speed == 0.25) return QString(QChar(0xBC)) + times;
    if (speed == 0.5) return QString(QChar(0xBD)) + times;
    return QString::number(speed) + times;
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
    // While the view is off the window shows a plain background of its own.
    pane_->setAutoFillBackground(true);
    QPalette background = pane_->palette();
    background.setColor(QPalette::Window, Qt::black);
    pane_->setPalette(background);
    setWidget(pane_);
    captionLabel_ = new QLabel(pane_);
    timeLabel_ = new QLabel(pane_);
    // The texts stand in a box of their own over the scene, dark on light:
    // not in the pane's colours, whose text colour is as dark as its
    // background.
    QPalette texts = pane_->palette();
    texts.setColor(QPalette::Window, Qt::white);
    texts.setColor(QPalette::WindowText, Qt::black);
    for (QLabel* l : {captionLabel_, timeLabel_}) {
        l->setPalette(texts);
        l->setAutoFillBackground(true);
        l->hide();
    }
    CreateActions();
    StopBtn = new QToolButton(pane_);
    StopBtn->setIcon(Glyph(TGlyph::Stop));
    StopBtn->setToolTip(TipOf(StopItem));
    PlayBtn = new QToolButton(pane_);
    PlayBtn->setIcon(Glyph(TGlyph::Play));
    PlayBtn->setToolTip(TipOf(PlayItem));
    PauseBtn = new QToolButton(pane_);
    PauseBtn->setIcon(Glyph(TGlyph::Pause));
    PauseBtn->setToolTip(TipOf(PauseItem));
    PauseBtn->setCheckable(true);
    for (QToolButton* b : {StopBtn, PlayBtn, PauseBtn}) {
        b->setFixedSize(kButtonSize, kButtonSize);
        b->setAutoRaise(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(StopBtn, &QToolButton::clicked, this, &TfrmView::StopBtnClick);
    connect(PlayBtn, &QToolButton::clicked, this, &TfrmView::PlayBtnClick);
    connect(PauseBtn, &QToolButton::clicked, this, &TfrmView::PauseClick);
    connect(this, &QMdiSubWindow::aboutToActivate, this, &TfrmView::Repaint);
    ShowSteering();

    subscription_ = doc_.Subscribe([this](const TChange& c) { Follow(c); });
    connect(&context.Signals, &TEditorSignals::BlockShown, this, [this](int row) {
        if (row < 0) return;
        // A block picked while playing: playback goes on from there.
        if (playback_ && playing_) {
            playback_->MoveTo(row);
            clock_->Cancel();
            return;
        }
        RenderBlock(row, true);
    });
    connect(&context.Signals, &TEditorSignals::PlaySample, this, &TfrmView::PlaySample);
    RestorePlacement();
    pane->OnResize = [this] { Resized(); };
    Resized();
}

void TfrmView::CreateActions() {
    auto item = [this](const char* text, const QKeySequence& key, void (TfrmView::*handler)()) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    PlayItem = item("&Play", QKeySequence(Qt::Key_F5), &TfrmView::PlayBtnClick);
    PauseItem = item("P&ause", QKeySequence(Qt::Key_F6), &TfrmView::PauseClick);
    PauseItem->setCheckable(true);
    StopItem = item("S&top", QKeySequence(Qt::SHIFT | Qt::Key_F5), &TfrmView::StopBtnClick);
    StepBackItem = new QAction("Step &Back", this);
    StepBackItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    connect(StepBackItem, &QAction::triggered, this, [this] { StepClick(-1); });
    StepForwardItem = new QAction("Step &Forward", this);
    StepForwardItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
    connect(StepForwardItem, &QAction::triggered, this, [this] { StepClick(1); });
    auto* speeds = new QActionGroup(this);
    for (int i = 0; i < kPlaySpeedCount; ++i) {
        QAction* a = new QAction(SpeedName(kPlaySpeeds[i]), this);
        a->setCheckable(true);
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
        speeds->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { SetSpeed(i); });
        SpeedItems[i] = a;
    }
    SpeedItems[speed_]->setChecked(true);
    for (QAction* a : PlaybackActions()) {
        a->setShortcutContext(Qt::WindowShortcut);
        if (!a->shortcut().isEmpty()) a->setToolTip(TipOf(a));
    }
    // the shortcuts work while any window of the editor has the focus
    pane_->addActions(PlaybackActions());
}

QList<QAction*> TfrmView::PlaybackActions() const {
    QList<QAction*> all{PlayItem, PauseItem, StopItem, StepBackItem, StepForwardItem};
    for (QAction* a : SpeedItems) all << a;
    return all;
}

void TfrmView::ShowSteering() {
    const bool running = playback_ && playing_;
    const bool paused = running && playback_->Paused();
    PauseItem->setEnabled(running);
    PauseItem->setChecked(paused);
    PauseBtn->setEnabled(running);
    PauseBtn->setChecked(paused);
    StepBackItem->setEnabled(paused);
    StepForwardItem->setEnabled(paused);
    SpeedItems[speed_]->setChecked(true);
}

void TfrmView::PauseClick() {
    if (!playback_ || !playing_) {
        ShowSteering();
        return;
    }
    if (playback_->Paused()) playback_->Resume(clock_->Ticks());
    else playback_->Pause();
    clock_->Cancel();
    ShowSteering();
    ShowTexts();
}

void TfrmView::StepClick(int delta) {
    if (!playback_ || !playing_) return;
    if (playback_->Step(delta, doc_.BlockCount())) clock_->Cancel();
}

void TfrmView::SetSpeed(int index) {
    if (index < 0 || index >= kPlaySpeedCount) return;
    speed_ = index;
    if (playback_ && playing_) {
        playback_->SetSpeed(kPlaySpeeds[index], clock_->Ticks());
        clock_->Cancel();  // the block waited for comes at another time now
    }
    ShowSteering();
    ShowTexts();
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
    for (QWidget* w : std::initializer_list<QWidget*>{captionLabel_, timeLabel_, StopBtn, PlayBtn, PauseBtn}) {
        MakeNative(w);
        w->raise();
    }
    Resized();
    // The scene's native window makes the other document windows native
    // too, each made after this one and so above it on the screen whatever
    // the area's order: the windows are stacked again as the area has them,
    // or the others' pieces cover the scene.
    if (QMdiArea* area = mdiArea()) {
        sceneBox_->winId();
        for (QMdiSubWindow* w : area->subWindowList(QMdiArea::StackingOrder)) w->raise();
    }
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
bool TfrmView::PictureShown() const { return sceneBox_ && !sceneBox_->isHidden(); }

QSize TfrmView::SceneSize() const {
    // The library draws in the native window's own pixels: on a scaled
    // screen there are more of them than the pane has points.
    const qreal ratio = scene_ ? scene_->devicePixelRatio() : pane_->devicePixelRatioF();
    return QSize(qRound(pane_->width() * ratio), qRound(pane_->height() * ratio));
}

void TfrmView::SetRenderMode(int mode) {
    restartMode_ = 0;
    if (mode == 0) {
        StopPlayback();
        if (ready_) Unload();
        ClearPicture();
        return;
    }
    if (ready_) return;  // the library keeps the mode it was started with
    EnsureScene();
    IHost& host = context_.Host;
    // A failed start leaves nothing of an earlier picture, and the menu
    // marks Off again.
    switch (lib_.Load(LibraryPath)) {
    case TRendererLib::TLoad::NotFound:
        GoneOff();
        host.ShowMessage(kNoLibraryText);
        return;
    case TRendererLib::TLoad::MissingExport:
        GoneOff();
        host.ShowMessage(kBadLibraryText);
        return;
    case TRendererLib::TLoad::Ok: break;
    }
    // a minimised view is brought back when the user asks for it
    if (isMinimized() && !restarting_) showNormal();
    sceneBox_->show();
    const std::string quake = context_.Options.QuakeDir().toStdString();
    const std::string game = context_.Options.GameDir().toStdString();
    if (lib_.Init3D(WindowHandle(), quake.c_str(), doc_.MapName().c_str(), game.c_str(), mode) != 1) {
        lib_.Unload();
        GoneOff();
        host.ShowMessage(MapLoadErrorText(doc_.MapName()));
        return;
    }
    const QSize s = SceneSize();
    lib_.ChangeSize(s.width(), s.height());
    ready_ = true;
    shutDown_ = false;
    mode_ = mode;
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

void TfrmView::ClearPicture() {
    if (sceneBox_) sceneBox_->hide();
    caption_.clear();
    timeText_.clear();
    captionLabel_->hide();
    timeLabel_->hide();
    pane_->update();
}

void TfrmView::GoneOff() {
    ClearPicture();
    emit context_.Signals.ViewSwitchedOff();
}

void TfrmView::StartAgain() {
    const int mode = std::exchange(restartMode_, 0);
    if (mode == 0 || ready_) return;
    if (doc_.MapName().empty()) {
        GoneOff();  // a demo without a level: nothing to draw, nothing to say
        return;
    }
    restarting_ = true;
    SetRenderMode(mode);
    restarting_ = false;
    if (!ready_) return;
    if (block_ >= 0) RenderBlock(block_, true);
    else Repaint();
}

void TfrmView::RenderBlock(int row, bool draw) {
    if (row < 0 || size_t(row) >= doc_.BlockCount()) {
        block_ = -1;
        return;
    }
    block_ = row;
    if (!ready_ || shutDown_) return;
    // the level as it stands at this block, its light styles all of them:
    // the library may have seen none of the blocks before; its own list
    // names the models
    const TLevelState& level = level_.At(doc_, size_t(row));
    const TBlockScene scene = SceneOf(doc_.Block(size_t(row)), level);
    const float* c = scene.Camera;
    lib_.SetCamera(c[0], c[1], c[2], c[3], c[4]);
    if (scene.Time > 0 && lib_.SetTime) lib_.SetTime(scene.Time);
    if (lib_.SetLightStyle)
        for (size_t i = 0; i < level.LightStyles.size(); ++i)
            lib_.SetLightStyle(int32_t(i), level.LightStyles[i].c_str());
    if (scene.HasClientData && lib_.SetViewModel) lib_.SetViewModel(scene.ViewModelName.c_str(), scene.ViewFrame);
    for (const TSceneEvent& e : scene.Events) {
        if (e.IsSound) {
            if (size_t(e.SoundRow) < level.Sounds.size()) PlaySample(level.Sounds[size_t(e.SoundRow)]);
        } else if (lib_.AddModel) {
            // the game draws the player's own model only from outside
            if (e.Entity == doc_.ViewEntity() && e.Entity != 0) continue;
            lib_.AddModel(e.Origin[0], e.Origin[1], e.Origin[2], e.Angles[0], e.Angles[1], e.Angles[2], e.Model.c_str(),
                          e.Frame, e.Skin);
        } else if (e.Origin[0] != 0 || e.Origin[1] != 0 || e.Origin[2] != 0) {
            lib_.AddEntity(e.Origin[0], e.Origin[1], e.Origin[2]);
        }
    }
    if (!draw || !Drawable()) return;
    // the level's static entities, with each picture drawn
    if (lib_.AddModel)
        for (const TStaticEntity& st : level.Statics)
            lib_.AddModel(st.Origin[0], st.Origin[1], st.Origin[2], st.Angles[0], st.Angles[1], st.Angles[2],
                          ModelNameOf(st.Model, level.Models).c_str(), 0, 0);
    lib_.DoRender(WindowHandle());
    lib_.ClearEntities();
    // The texts are those of the block drawn; a caption only while playing.
    if (!playing_) caption_.clear();
    timeText_ = QString::fromStdString(FormatReal(doc_.Block(size_t(row)).Time));
    ShowTexts();
}

void TfrmView::ShowTexts() {
    StopBtn->raise();
    PlayBtn->raise();
    PauseBtn->raise();
    if (!ready_) return;  // off: no texts over the background
    captionLabel_->setText(caption_);
    captionLabel_->adjustSize();
    captionLabel_->move(kCaptionAt, kCaptionAt);
    captionLabel_->setVisible(!caption_.isEmpty());
    // the speed, when not the normal one, and a pause stand beside the time
    QString time = timeText_;
    if (!time.isEmpty() && speed_ != kNormalSpeed) time += "  " + SpeedName(kPlaySpeeds[speed_]);
    if (!time.isEmpty() && Paused()) time += "  paused";
    timeLabel_->setText(time);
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
    if (Paused()) {
        PauseClick();  // Play goes on from a pause
        return;
    }
    if (playing_ || looping_) return;
    const int first = doc_.Selection().Current();
    if (first < 0) return;
    playing_ = true;
    looping_ = true;
    playback_.emplace(clock_->Ticks(), first, kPlaySpeeds[speed_]);
    TPlayback& p = *playback_;
    ShowSteering();
    while (playing_ && size_t(p.Row()) < doc_.BlockCount()) {
        const int row = p.Row();
        p.Take();
        doc_.SelectOnly(row);
        emit context_.Signals.BlockPlayed(row);
        const TMessageBlock& b = doc_.Block(size_t(row));
        p.NoteCaption(b.Time, b.PrintText);
        caption_ = QString::fromLatin1(p.Caption().data(), qsizetype(p.Caption().size()));
        p.Due(b.Time, clock_->Ticks());
        // The wait runs events: a Stop, Off or a change of the document
        // ends it; a pause, a step or a picked block cut it short, and a
        // change of speed moves its end.
        while (playing_ && !p.Moved() && !p.Paused() && clock_->Ticks() < p.LastDue()) clock_->WaitUntil(p.LastDue());
        if (!playing_ || size_t(row) >= doc_.BlockCount()) break;
        if (p.Moved()) continue;
        const bool last = size_t(row) + 1 >= doc_.BlockCount();
        if (!p.Paused() && !last && p.NextDue(doc_.Block(size_t(row) + 1).Time, clock_->Ticks())) {
            RenderBlock(row, false);
            p.Advance();
            continue;
        }
        RenderBlock(row, true);
        QCoreApplication::processEvents();
        // paused, the block stays on screen until Resume, a step or Stop
        while (playing_ && p.Paused() && !p.Moved()) {
            ShowSteering();
            clock_->Hold();
        }
        p.Advance();
    }
    playing_ = false;
    looping_ = false;
    playback_.reset();
    ShowSteering();
    // the other windows show the block playback stopped at
    emit context_.Signals.BlockPicked();
}

void TfrmView::StopPlayback() {
    if (!playing_) return;
    playing_ = false;
    clock_->Cancel();
}

void TfrmView::Follow(const TChange& change) {
    if (change.Kind == TChangeKind::Selection || change.Kind == TChangeKind::Modified ||
        change.Kind == TChangeKind::Values)
        return;
    StopPlayback();
    level_.Reset();  // the level's state at a block may have changed
    block_ = FollowBlock(block_, change);
    if (change.Kind == TChangeKind::Reset && ready_) {
        // Another demo: the old level goes at once. The new one is loaded once
        // the open has finished (a message box must not run inside a notice).
        const bool closed = shutDown_;
        const int mode = mode_;
        Unload();
        ClearPicture();
        if (closed) {
            GoneOff();
            return;
        }
        restartMode_ = mode;
        QTimer::singleShot(0, this, &TfrmView::StartAgain);
        return;
    }
    // A change of the block shown (its camera, its messages) is drawn once
    // the command that made it is over, however many notices it sent.
    const bool shownChanged =
        block_ >= 0 && (change.Block == block_ || (change.Kind == TChangeKind::BlocksChanged &&
                                                   block_ >= change.First && block_ < change.First + change.Count));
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
    PauseBtn->move(kPauseX, h - kButtonSize);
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
