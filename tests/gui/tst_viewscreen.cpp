// What the 3D view leaves on the screen, read back from the display: the
// renderer library's picture while the view is on, whole where the view
// lies over other document windows, and only the window's own background
// once it is off, after a failed start, or after another demo whose level
// cannot be loaded. Needs a display with OpenGL (Xvfb).
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include "../boxmap.h"
#include "document/numtext.h"
#include "scripted.h"
#include "view3d/ui/viewform.h"

namespace {

// The box room's demo: the eye in the middle of the room, a marker ahead.
TByteVec RoomDemo(const std::string& map) {
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("box", {map}, {"a.wav"}), msgs::SetView(1)});
    for (int i = 0; i < 3; ++i) {
        msgs::EntityUpdate eye{.entity = 1, .hasX = true, .hasY = true, .hasZ = true, .x = 0, .y = 0, .z = 0};
        msgs::EntityUpdate marker{
            .entity = 2, .hasX = true, .hasY = true, .hasZ = true, .x = 90 * 8, .y = 0, .z = 22 * 8};
        b.Block({msgs::Time(1.0f + float(i)), msgs::UpdateEntity(eye), msgs::UpdateEntity(marker)}, {0, 0, 0});
    }
    return b.Bytes();
}

// The view's client area as the screen shows it (the tests poll it: the
// display takes the paints and swaps in its own time).
QImage OnScreen(TfrmView* v) {
    QWidget* pane = v->widget();
    const QPoint at = pane->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), pane->width(), pane->height()).toImage();
}

// Pixels that are not the background (the buttons' corner left out).
int Foreign(const QImage& im, QRgb background) {
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            const bool buttons = x < 16 + 3 * 17 && y >= im.height() - 17;
            if (!buttons && (im.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) ++n;
        }
    return n;
}

}  // namespace

class TestViewScreen : public QObject {
    Q_OBJECT
private slots:
    void offLeavesOnlyTheBackground();
};

void TestViewScreen::offLeavesOnlyTheBackground() {
    QTemporaryDir quake;
    const std::string q = quake.path().toStdString();
    QDir(quake.path()).mkpath("id1/maps");
    SaveBytes(q + "/id1/maps/box.bsp", testdata::MakeBoxRoom());
    TEditor e([&](TSettingsStore& s) { s.WriteString("Config", "Quake", q); });
    TMainForm& f = *e.Form;
    e.Open(e.Write("box.dem", RoomDemo("maps/box.bsp")));
    TfrmView* v = f.frmView;
    v->LibraryPath = BRV_RENDERER;
    v->showNormal();
    // over the Blocks and Messages windows, and above them
    v->setGeometry(100, 0, 320, 240);
    f.MdiArea->setActiveSubWindow(v);
    QVERIFY(QTest::qWaitForWindowExposed(v));
    const QRgb background = v->widget()->palette().color(QPalette::Window).rgb();

    // on: the room and its time text are on the screen
    f.Solid1->trigger();
    QVERIFY2(v->Ready(), qPrintable(e.Host.Messages.join("; ")));
    v->RenderBlock(2, true);
    QVERIFY(OnScreen(v).width() > 100);
    const int whole = OnScreen(v).width() * OnScreen(v).height();
    QTRY_VERIFY2(Foreign(OnScreen(v), background) > whole / 2, "the picture is not on the screen");

    // off: nothing of it stays, nor of the time text
    f.Off1->trigger();
    QTRY_COMPARE(Foreign(OnScreen(v), background), 0);

    // on again, then another demo whose level is not there
    f.Solid1->trigger();
    v->RenderBlock(2, true);
    QTRY_VERIFY(Foreign(OnScreen(v), background) > whole / 2);
    e.Open(e.Write("gone.dem", RoomDemo("maps/gone.bsp")));
    QTRY_COMPARE(e.Host.Messages,
                 QStringList{"Unable to load maps/gone.bsp. Make sure your quake directory is set in File/Options"});
    QVERIFY(f.Off1->isChecked());
    QTRY_COMPARE(Foreign(OnScreen(v), background), 0);

    // and a start that fails on the first demo's level again
    e.Open(e.Write("box2.dem", RoomDemo("maps/box.bsp")));
    f.Solid1->trigger();
    QVERIFY(v->Ready());
    v->RenderBlock(2, true);
    QTRY_VERIFY(Foreign(OnScreen(v), background) > whole / 2);
    f.Off1->trigger();
    QFile::remove(quake.filePath("id1/maps/box.bsp"));
    f.Solid1->trigger();
    QVERIFY(!v->Ready());
    QVERIFY(f.Off1->isChecked());
    QTRY_COMPARE(Foreign(OnScreen(v), background), 0);
}

QTEST_MAIN(TestViewScreen)
#include "tst_viewscreen.moc"
