// The renderer library drawing a generated box room into the 3D view's
// window, read back pixel by pixel. Needs a display with OpenGL (Xvfb).
#include <QLibrary>
#include <QMdiSubWindow>
#include <QProcess>

#include "../boxmap.h"
#include "scripted.h"
#include "view3d/render/camera.h"
#include "view3d/ui/viewform.h"

namespace {

using TReadPixels = int32_t (*)(int32_t, int32_t, int32_t, int32_t, uint8_t*);

struct TPicture {
    int W = 0, H = 0;
    std::vector<uint8_t> Rgba;
    QColor At(int x, int y) const {
        const size_t i = (size_t(y) * size_t(W) + size_t(x)) * 4;
        return QColor(Rgba[i], Rgba[i + 1], Rgba[i + 2]);
    }
    bool Background(int x, int y) const { return At(x, y) == QColor(0, 0, 0); }
    // Any drawn pixel within r of x, y.
    bool DrawnNear(int x, int y, int r = 1) const {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < W && py < H && !Background(px, py)) return true;
            }
        return false;
    }
};

// A demo of the box room: the player (entity 1) at each given place,
// looking along the given yaw; entity 2 where asked.
TByteVec BoxDemo(const std::vector<std::array<int16_t, 3>>& places, float yaw, std::array<int16_t, 3> marker) {
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("box", {"maps/box.bsp"}, {"a.wav"}), msgs::SetView(1)});
    for (const auto& p : places) {
        msgs::EntityUpdate u{.entity = 1,
                             .hasX = true,
                             .hasY = true,
                             .hasZ = true,
                             .x = int16_t(p[0] * 8),
                             .y = int16_t(p[1] * 8),
                             .z = int16_t(p[2] * 8)};
        msgs::EntityUpdate m{.entity = 2,
                             .hasX = true,
                             .hasY = true,
                             .hasZ = true,
                             .x = int16_t(marker[0] * 8),
                             .y = int16_t(marker[1] * 8),
                             .z = int16_t(marker[2] * 8)};
        b.Block({msgs::Time(1.0f), msgs::UpdateEntity(u), msgs::UpdateEntity(m)}, {0, yaw, 0});
    }
    return b.Bytes();
}

// Draws block row and reads the picture back before anything repaints it.
TPicture Grab(TfrmView* v, TReadPixels read, int row) {
    QCoreApplication::processEvents();
    v->RenderBlock(row, true);
    TPicture p;
    p.W = v->SceneSize().width();
    p.H = v->SceneSize().height();
    p.Rgba.resize(size_t(p.W) * size_t(p.H) * 4);
    if (!read(0, 0, p.W, p.H, p.Rgba.data())) p.W = 0;
    return p;
}

// Where a point of the box room appears, seen from the room's middle
// looking along yaw.
QPoint Where(TfrmView* v, const TMapVec& pt, float yaw) {
    TCamera c;
    c.Yaw = yaw;
    const auto xy = c.Project(pt, v->SceneSize().width(), v->SceneSize().height());
    return xy ? QPoint(int(std::lround((*xy)[0])), int(std::lround((*xy)[1]))) : QPoint(-1, -1);
}

bool Near(const QColor& a, const QColor& b, int tolerance = 4) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A colour of the box palette at a brightness of its light map (128 the
// colour as it is).
QColor Lit(uint8_t index, int brightness) {
    const testdata::TBytes pal = testdata::MakeBoxPalette();
    const float l = float(brightness) / 128.0f;
    const uint8_t* c = pal.data() + size_t(index) * 3;
    const auto at = [&](int i) { return std::min(255, int(std::lround(c[i] * l))); };
    return QColor(at(0), at(1), at(2));
}

// Likeness of two pictures of the same size: the mean structural
// similarity (SSIM) of their luminance, scaled down by 4 and over 8 x 8
// windows, of the rows above the engine's status bar. 1 is the same picture.
double Likeness(const QImage& a, const QImage& b, int rows) {
    const auto small = [&](const QImage& im) {
        const QImage g = im.copy(0, 0, im.width(), rows)
                             .scaled(im.width() / 4, rows / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_Grayscale8);
        return g;
    };
    const QImage x = small(a), y = small(b);
    const double c1 = 6.5025, c2 = 58.5225;  // (0.01 * 255)^2, (0.03 * 255)^2
    double sum = 0;
    int windows = 0;
    for (int wy = 0; wy + 8 <= x.height(); wy += 4)
        for (int wx = 0; wx + 8 <= x.width(); wx += 4) {
            double mx = 0, my = 0, vx = 0, vy = 0, cxy = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    mx += x.constScanLine(wy + j)[wx + i];
                    my += y.constScanLine(wy + j)[wx + i];
                }
            mx /= 64;
            my /= 64;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const double dx = x.constScanLine(wy + j)[wx + i] - mx, dy = y.constScanLine(wy + j)[wx + i] - my;
                    vx += dx * dx;
                    vy += dy * dy;
                    cxy += dx * dy;
                }
            vx /= 63;
            vy /= 63;
            cxy /= 63;
            sum += ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2));
            ++windows;
        }
    return windows ? sum / windows : 0;
}

QString Name(const QColor& c) { return QString("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue()); }

bool Red(const QColor& c) { return c.red() > 200 && c.green() < 80; }

// A clientdata message as the game writes it, giving the player's weapon:
// a model number and its frame.
TByteVec WeaponData(uint8_t model, uint8_t frame) {
    TByteVec b = {15};
    const uint16_t bits = (1u << 12) | (1u << 14);  // weapon frame, weapon
    b.push_back(uint8_t(bits));
    b.push_back(uint8_t(bits >> 8));
    b.insert(b.end(), {1, 0, 0, 0});  // items
    b.push_back(frame);
    b.push_back(model);
    b.insert(b.end(), {100, 0, 25, 0, 0, 0, 0, 1});  // health, ammunition, active weapon
    return b;
}

// The box room of look below a Quake directory of its own, with the box
// palette, and the given game files; a demo of it open in an editor whose
// 3D view draws Textured.
struct TTexturedRoom {
    QTemporaryDir Quake;
    std::unique_ptr<TEditor> Editor;
    TfrmView* View = nullptr;
    QLibrary Lib{BRV_RENDERER};
    TReadPixels Read = nullptr;

    bool Start(const testdata::TBoxLook& look, const std::vector<std::pair<std::string, TByteVec>>& files,
               const TByteVec& demo) {
        const std::string q = Quake.path().toStdString();
        for (const char* dir : {"id1/maps", "id1/gfx", "id1/progs"}) QDir(Quake.path()).mkpath(dir);
        SaveBytes(q + "/id1/maps/box.bsp", testdata::MakeBoxRoom(&look));
        SaveBytes(q + "/id1/gfx/palette.lmp", testdata::MakeBoxPalette());
        for (const auto& [name, bytes] : files) SaveBytes(q + "/id1/" + name, bytes);
        Editor = std::make_unique<TEditor>([&](TSettingsStore& st) { st.WriteString("Config", "Quake", q); });
        Editor->Open(Editor->Write("box.dem", demo));
        View = Editor->Form->frmView;
        View->LibraryPath = BRV_RENDERER;
        View->showNormal();
        View->resize(420, 340);
        if (!QTest::qWaitForWindowExposed(View) || !Lib.load()) return false;
        Read = reinterpret_cast<TReadPixels>(Lib.resolve("BrvReadPixels"));
        Editor->Form->Textured1->trigger();
        return Read && View->Ready() && Editor->Host.Messages.isEmpty();
    }
    TPicture Grab(int row) { return ::Grab(View, Read, row); }
    QPoint Where(const TMapVec& pt, float yaw = 0) { return ::Where(View, pt, yaw); }
};

// A demo of the box room whose blocks after the first hold the messages
// given, the player at the middle looking along yaw.
TByteVec RoomDemo(const std::vector<std::string>& models, const std::vector<TByteVec>& signon,
                  const std::vector<std::vector<TByteVec>>& blocks, float yaw = 0) {
    TDemoBuilder b;
    std::vector<std::string> all{"maps/box.bsp"};
    all.insert(all.end(), models.begin(), models.end());
    std::vector<TByteVec> first{msgs::ServerInfo("box", all, {"a.wav"}), msgs::SetView(1)};
    first.insert(first.end(), signon.begin(), signon.end());
    b.Block(first);
    for (const auto& msgs : blocks) {
        std::vector<TByteVec> m{msgs::UpdateEntity({.entity = 1, .hasX = true, .hasY = true, .hasZ = true})};
        m.insert(m.end(), msgs.begin(), msgs.end());
        b.Block(m, {0, yaw, 0});
    }
    return b.Bytes();
}

}  // namespace

class TestRender : public QObject {
    Q_OBJECT
private slots:
    void boxRoom_data();
    void boxRoom();
    void missingMap();
    void texturedBoxRoom();
    void texturedFallsBackToSolid_data();
    void texturedFallsBackToSolid();
    void modelsAndMarkers();
    void likenessToTheEngine_data();
    void likenessToTheEngine();
    void solidFillsTheWholeWindow_data();
    void solidFillsTheWholeWindow();
    void levelBrushModels();
    void viewWeapon();
    void lightStyles();
    void skyAndLiquids();
    void sprites();
    void staticEntities();
    void modelBetweenFrames();
    void modelsLitByTheLevel();
};

void TestRender::boxRoom_data() {
    QTest::addColumn<bool>("inPak");
    QTest::newRow("loose file") << false;
    QTest::newRow("inside pak0.pak") << true;
}

void TestRender::boxRoom() {
    QFETCH(bool, inPak);
    QTemporaryDir quake;
    const std::string q = quake.path().toStdString();
    const TByteVec map = testdata::MakeBoxRoom();
    QDir(quake.path()).mkpath("id1/maps");
    if (inPak) SaveBytes(q + "/id1/pak0.pak", testdata::MakePak({{"maps/box.bsp", map}}));
    else SaveBytes(q + "/id1/maps/box.bsp", map);

    TEditor e([&](TSettingsStore& s) { s.WriteString("Config", "Quake", q); });
    TMainForm& f = *e.Form;
    // block 1: inside, looking 30 degrees left of +x; block 2: outside,
    // 1000 units back; the marker 100 units ahead of the inside eye
    e.Open(e.Write("box.dem", BoxDemo({{0, 0, 0}, {-1200, 0, 42}}, 30, {87, 50, 22})));
    QCOMPARE(f.Doc.MapName(), std::string("maps/box.bsp"));
    TfrmView* v = f.frmView;
    v->LibraryPath = BRV_RENDERER;
    v->showNormal();
    v->resize(420, 340);
    QVERIFY(QTest::qWaitForWindowExposed(v));

    QLibrary lib(BRV_RENDERER);
    QVERIFY(lib.load());
    auto read = reinterpret_cast<TReadPixels>(lib.resolve("BrvReadPixels"));
    QVERIFY(read);
    // Draws block row and reads the picture back before anything repaints it.
    auto picture = [&](int row) {
        QCoreApplication::processEvents();
        v->RenderBlock(row, true);
        TPicture p;
        p.W = v->SceneSize().width();
        p.H = v->SceneSize().height();
        p.Rgba.resize(size_t(p.W) * size_t(p.H) * 4);
        if (!read(0, 0, p.W, p.H, p.Rgba.data())) p.W = 0;
        return p;
    };
    auto where = [&](const TMapVec& pt, float yaw, TMapVec origin) {
        TCamera c;
        c.Origin = origin;
        c.Yaw = yaw;
        const auto xy = c.Project(pt, v->SceneSize().width(), v->SceneSize().height());
        return QPoint(int(std::lround((*xy)[0])), int(std::lround((*xy)[1])));
    };

    // Wireframe: the room's edges, the background between them.
    f.Wireframe1->trigger();
    QVERIFY2(v->Ready(), qPrintable(e.Host.Messages.join("; ")));
    TPicture w = picture(1);
    QVERIFY(w.W > 100);
    const QPoint corner = where({256, 256, 22}, 30, {0, 0, 0});  // the far left corner, at eye height
    QVERIFY(corner.x() > 10 && corner.x() < w.W / 2);
    QVERIFY(w.DrawnNear(corner.x(), corner.y()));
    const QPoint top = where({256, 0, -64}, 30, {0, 0, 0});  // the front wall's bottom edge
    QVERIFY(w.DrawnNear(top.x(), top.y()));
    // the middle of the front wall is empty in wireframe
    const QPoint wall = where({256, -60, 60}, 30, {0, 0, 0});
    QVERIFY(w.Background(wall.x(), wall.y()));
    QVERIFY(!w.Background(w.W / 2, w.H / 2));  // the marker straight ahead

    // Solid: Off, then Solid; every pixel inside the closed room is a wall,
    // walls facing different ways are shaded differently.
    f.Off1->trigger();
    QVERIFY(!v->Ready());
    f.Solid1->trigger();
    QVERIFY(v->Ready());
    TPicture s = picture(1);
    for (const QPoint p : {QPoint(0, 0), QPoint(s.W - 1, 0), QPoint(0, s.H - 1), QPoint(s.W - 1, s.H - 1), wall})
        QVERIFY2(!s.Background(p.x(), p.y()), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
    const QPoint left = where({200, 256, 60}, 30, {0, 0, 0});  // the left wall
    const QPoint floor = where({150, 0, -64}, 30, {0, 0, 0});  // the floor
    for (const QPoint p : {corner, top, wall, left, floor})
        QVERIFY2(QRect(0, 0, s.W, s.H).contains(p), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
    const QColor front = s.At(wall.x(), wall.y());
    QVERIFY(front != s.At(left.x(), left.y()));
    QVERIFY(front != s.At(floor.x(), floor.y()));
    QVERIFY(front != s.At(s.W / 2, s.H / 2));
    const QColor marker = s.At(s.W / 2, s.H / 2);  // the entity, in front of the wall
    QVERIFY2(marker.red() > 200 && marker.green() < 80, qPrintable(marker.name()));

    // From outside: the box, the background around it.
    TPicture o = picture(2);
    const QPoint middle = where({0, 0, 64}, 30, {-1200, 0, 42});
    QVERIFY(QRect(0, 0, o.W, o.H).contains(middle));
    QVERIFY(!o.Background(middle.x(), middle.y()));
    QVERIFY(o.Background(2, 2));
    QVERIFY(o.Background(o.W - 3, o.H - 3));
    const QPoint edge = where({-256, 256, 100}, 30, {-1200, 0, 42});
    QVERIFY(!o.Background(edge.x() + 3, edge.y()));
    QVERIFY(o.Background(edge.x() - 3, edge.y()));

    // A wider window keeps the aspect: the corner moves where the camera says.
    v->resize(700, 340);
    QCoreApplication::processEvents();
    TPicture wide = picture(1);
    QCOMPARE(wide.W, v->SceneSize().width());
    const QPoint wideLeft = where({200, 256, 60}, 30, {0, 0, 0});
    QVERIFY(QRect(0, 0, wide.W, wide.H).contains(wideLeft));
    QCOMPARE(wide.At(wideLeft.x(), wideLeft.y()), s.At(left.x(), left.y()));
    QVERIFY(e.Host.Messages.isEmpty());
    f.Off1->trigger();
}

void TestRender::missingMap() {
    QTemporaryDir quake;
    TEditor e([&](TSettingsStore& s) { s.WriteString("Config", "Quake", quake.path().toStdString()); });
    TMainForm& f = *e.Form;
    e.Open(e.Write("box.dem", BoxDemo({{0, 0, 0}}, 0, {0, 0, 0})));
    f.frmView->LibraryPath = BRV_RENDERER;
    f.Solid1->trigger();
    QCOMPARE(e.Host.Messages,
             QStringList{"Unable to load maps/box.bsp. Make sure your quake directory is set in File/Options"});
    QVERIFY(!f.frmView->Ready());
    QVERIFY(f.Off1->isChecked());  // the menu says the view is off
}

// The box room with textures and light: each wall shows its texture's
// colours where its texels lie, at the brightness of its light map; Solid
// draws the same when the textures are at hand, and says nothing.
void TestRender::texturedBoxRoom() {
    QTemporaryDir quake;
    const std::string q = quake.path().toStdString();
    QDir(quake.path()).mkpath("id1/maps");
    QDir(quake.path()).mkpath("id1/gfx");
    testdata::TBoxLook look;
    look.Brightness = {128, 128, 128, 64, 192, 128};
    SaveBytes(q + "/id1/maps/box.bsp", testdata::MakeBoxRoom(&look));
    // the palette inside a PAK, found as every game file is
    SaveBytes(q + "/id1/pak0.pak", testdata::MakePak({{"gfx/palette.lmp", testdata::MakeBoxPalette()}}));
    TEditor e([&](TSettingsStore& s) { s.WriteString("Config", "Quake", q); });
    TMainForm& f = *e.Form;
    e.Open(e.Write("box.dem", BoxDemo({{0, 0, 0}}, 30, {0, 0, -1000})));
    TfrmView* v = f.frmView;
    v->LibraryPath = BRV_RENDERER;
    v->showNormal();
    v->resize(420, 340);
    QVERIFY(QTest::qWaitForWindowExposed(v));
    QLibrary lib(BRV_RENDERER);
    QVERIFY(lib.load());
    auto read = reinterpret_cast<TReadPixels>(lib.resolve("BrvReadPixels"));
    QVERIFY(read);

    const QPoint frontLeft = Where(v, {256, 60, 60}, 30);    // the wall ahead, left of its middle
    const QPoint frontRight = Where(v, {256, -60, 60}, 30);  // and right of it
    const QPoint left = Where(v, {200, 256, 60}, 30);        // the left wall, at half light
    const QPoint floor = Where(v, {150, 0, -64}, 30);        // the floor, half as bright again
    for (QAction* mode : {f.Textured1, f.Solid1}) {
        mode->trigger();
        QVERIFY2(v->Ready(), qPrintable(e.Host.Messages.join("; ")));
        const TPicture p = Grab(v, read, 1);
        QVERIFY(p.W > 100);
        for (const QPoint pt : {frontLeft, frontRight, left, floor}) QVERIFY(QRect(0, 0, p.W, p.H).contains(pt));
        const struct {
            QPoint At;
            QColor Want;
        } expect[] = {
            {frontLeft, Lit(testdata::kWallLeft, 128)},
            {frontRight, Lit(testdata::kWallRight, 128)},
            {left, Lit(testdata::kWallLeft, 64)},
            {floor, Lit(testdata::kFloorColour, 192)},
        };
        for (const auto& x : expect) {
            const QColor got = p.At(x.At.x(), x.At.y());
            QVERIFY2(Near(got, x.Want), qPrintable(mode->text() + ": " + Name(got) + " for " + Name(x.Want)));
        }
        f.Off1->trigger();
    }
    QVERIFY(e.Host.Messages.isEmpty());
}

// Without textures, light or palette Textured draws Solid's picture and
// says why; Solid itself says nothing.
void TestRender::texturedFallsBackToSolid_data() {
    QTest::addColumn<bool>("textures");
    QTest::addColumn<bool>("light");
    QTest::addColumn<bool>("palette");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a level without textures") << false << true << true << "the level holds no textures";
    QTest::newRow("a level without light") << true << false << true << "the level has no light";
    QTest::newRow("no palette") << true << true << false << "the palette gfx/palette.lmp is missing or too short";
}

void TestRender::texturedFallsBackToSolid() {
    QFETCH(bool, textures);
    QFETCH(bool, light);
    QFETCH(bool, palette);
    QFETCH(QString, reason);
    QTemporaryDir quake;
    const std::string q = quake.path().toStdString();
    QDir(quake.path()).mkpath("id1/maps");
    QDir(quake.path()).mkpath("id1/gfx");
    testdata::TBoxLook look;
    look.Textures = textures;
    look.Light = light;
    SaveBytes(q + "/id1/maps/box.bsp", testdata::MakeBoxRoom(&look));
    if (palette) SaveBytes(q + "/id1/gfx/palette.lmp", testdata::MakeBoxPalette());
    TEditor e([&](TSettingsStore& s) { s.WriteString("Config", "Quake", q); });
    TMainForm& f = *e.Form;
    e.Open(e.Write("box.dem", BoxDemo({{0, 0, 0}}, 30, {0, 0, -1000})));
    TfrmView* v = f.frmView;
    v->LibraryPath = BRV_RENDERER;
    v->showNormal();
    v->resize(420, 340);
    QVERIFY(QTest::qWaitForWindowExposed(v));
    QLibrary lib(BRV_RENDERER);
    QVERIFY(lib.load());
    auto read = reinterpret_cast<TReadPixels>(lib.resolve("BrvReadPixels"));
    QVERIFY(read);

    f.Textured1->trigger();
    QVERIFY(v->Ready());
    QVERIFY(f.Textured1->isChecked());
    QCOMPARE(e.Host.Messages, QStringList{"Textures unavailable (" + reason + "): the level is drawn solid"});
    const TPicture t = Grab(v, read, 1);
    f.Off1->trigger();
    f.Solid1->trigger();
    QCOMPARE(e.Host.Messages.size(), 1);
    const TPicture s = Grab(v, read, 1);
    QVERIFY(t.W > 100);
    QCOMPARE(t.W, s.W);
    const QPoint front = Where(v, {256, -60, 60}, 30), left = Where(v, {200, 256, 60}, 30);
    // a picture, and Solid's: the walls shaded by the way they face
    QVERIFY(!t.Background(front.x(), front.y()));
    QVERIFY(t.At(front.x(), front.y()) != t.At(left.x(), left.y()));
    QVERIFY(t.Rgba == s.Rgba);
    f.Off1->trigger();
}

// An alias model in Textured, in the frame its update gives, a brush model
// of its own file, and a marker where an entity's model is missing.
void TestRender::modelsAndMarkers() {
    QTemporaryDir quake;
    const std::string q = quake.path().toStdString();
    QDir(quake.path()).mkpath("id1/maps");
    QDir(quake.path()).mkpath("id1/gfx");
    QDir(quake.path()).mkpath("id1/progs");
    const testdata::TBoxLook look;
    SaveBytes(q + "/id1/maps/box.bsp", testdata::MakeBoxRoom(&look));
    SaveBytes(q + "/id1/gfx/palette.lmp", testdata::MakeBoxPalette());
    SaveBytes(q + "/id1/progs/quad.mdl", testdata::MakeQuadModel());
    // a brush model of its own file: a small box at half light
    testdata::TBoxLook half;
    half.Brightness = {64, 64, 64, 64, 64, 64};
    SaveBytes(q + "/id1/maps/b_small.bsp", testdata::MakeBoxMap({-8, -8, -8}, {8, 8, 8}, &half));
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("box", {"maps/box.bsp", "progs/quad.mdl", "progs/missing.mdl", "maps/b_small.bsp"},
                              {"a.wav"}),
             msgs::SetView(1), msgs::SpawnBaseline(2, 2, {0, 0, 0}), msgs::SpawnBaseline(3, 3, {0, 0, 0}),
             msgs::SpawnBaseline(4, 4, {0, 0, 0})});
    for (uint8_t frame : {uint8_t(0), uint8_t(1)}) {
        msgs::EntityUpdate player{.entity = 1, .hasX = true, .hasY = true, .hasZ = true};
        msgs::EntityUpdate model{.entity = 2,
                                 .hasX = true,
                                 .hasY = true,
                                 .hasZ = true,
                                 .x = 100 * 8,
                                 .y = 0,
                                 .z = 0,
                                 .hasFrame = true,
                                 .frame = frame};
        msgs::EntityUpdate missing{
            .entity = 3, .hasX = true, .hasY = true, .hasZ = true, .x = 100 * 8, .y = 60 * 8, .z = 14 * 8};
        msgs::EntityUpdate brush{
            .entity = 4, .hasX = true, .hasY = true, .hasZ = true, .x = 100 * 8, .y = -60 * 8, .z = 14 * 8};
        b.Block({msgs::Time(1.0f), msgs::UpdateEntity(player), msgs::UpdateEntity(model), msgs::UpdateEntity(missing),
                 msgs::UpdateEntity(brush)});
    }
    TEditor e([&](TSettingsStore& st) { st.WriteString("Config", "Quake", q); });
    TMainForm& f = *e.Form;
    e.Open(e.Write("box.dem", b.Bytes()));
    TfrmView* v = f.frmView;
    v->LibraryPath = BRV_RENDERER;
    v->showNormal();
    v->resize(420, 340);
    QVERIFY(QTest::qWaitForWindowExposed(v));
    QLibrary lib(BRV_RENDERER);
    QVERIFY(lib.load());
    auto read = reinterpret_cast<TReadPixels>(lib.resolve("BrvReadPixels"));
    QVERIFY(read);
    f.Textured1->trigger();
    QVERIFY2(v->Ready(), qPrintable(e.Host.Messages.join("; ")));

    const QColor model = Lit(testdata::kModelColour, int(0.8f * 128));
    const QPoint high = Where(v, {100, 0, 16}, 0), low = Where(v, {100, 0, -44}, 0);
    const QPoint marker = Where(v, {100, 60, 14}, 0);
    const TPicture first = Grab(v, read, 1), second = Grab(v, read, 2);
    QVERIFY2(Near(first.At(high.x(), high.y()), model), qPrintable(Name(first.At(high.x(), high.y()))));
    QVERIFY(!Near(first.At(low.x(), low.y()), model));
    QVERIFY2(Near(second.At(low.x(), low.y()), model), qPrintable(Name(second.At(low.x(), low.y()))));
    QVERIFY(!Near(second.At(high.x(), high.y()), model));
    const QPoint box = Where(v, {100, -60, 14}, 0);
    for (const TPicture* p : {&first, &second}) {
        const QColor m = p->At(marker.x(), marker.y());
        QVERIFY2(m.red() > 200 && m.green() < 80, qPrintable(Name(m)));
        // the brush model in its textures at half light, before the fully lit wall
        const QColor c = p->At(box.x(), box.y());
        QVERIFY2(std::max({c.red(), c.green(), c.blue()}) <= 125 && std::max({c.red(), c.green(), c.blue()}) > 10,
                 qPrintable(Name(c)));
    }
    // Solid draws no models: markers where they stand
    f.Off1->trigger();
    QDir(quake.path()).remove("id1/gfx/palette.lmp");
    f.Solid1->trigger();
    const TPicture solid = Grab(v, read, 1);
    const QPoint at = Where(v, {100, 0, 2}, 0);  // the marker about the model's origin
    const QColor m = solid.At(at.x(), at.y());
    QVERIFY2(m.red() > 200 && m.green() < 80, qPrintable(Name(m)));
    f.Off1->trigger();
}

// Real demos beside the engine's picture of the same moment: the Textured
// picture is much more like it than Solid's. The engine draws frame n
// at block n + 3. BRV_LIKENESS_OUT names a folder to keep the pictures in.
void TestRender::likenessToTheEngine_data() {
    QTest::addColumn<QString>("demo");
    QTest::addColumn<int>("block");
    const bool all = qEnvironmentVariableIsSet("BRV_LIKENESS_OUT");
    // the default rows are those the engine draws soon; the rest take minutes
    QTest::newRow("e1m3 365") << "e1m3.dem" << 365;
    if (all) {
        QTest::newRow("e1m3 1200") << "e1m3.dem" << 1200;
        QTest::newRow("e1m3 3000") << "e1m3.dem" << 3000;
        QTest::newRow("e1m4 400") << "e1m4.dem" << 400;
        QTest::newRow("e1m4 1500") << "e1m4.dem" << 1500;
        QTest::newRow("e1m4 6000") << "e1m4.dem" << 6000;
    }
    QTest::newRow("p666-swampy 150") << "p666-swampy.dem" << 150;
}

void TestRender::likenessToTheEngine() {
    QFETCH(QString, demo);
    QFETCH(int, block);
    const QString demoPath = QDir(BRV_DEMO_DIR).filePath(demo);
    const QString quakeDir = QDir::cleanPath(BRV_QUAKE_DIR);
    const QString shot = QDir::cleanPath(quakeDir + "/../engine/shot.sh");
    if (!QFileInfo::exists(demoPath) || !QFileInfo::exists(quakeDir + "/id1/gfx/palette.lmp") ||
        !QFileInfo::exists(shot))
        QSKIP("no demos, game data or engine at hand");
    const QSize size(732, 400);
    const int statusBar = 60;  // rows at the bottom the engine gives its status bar and weapon
    QTemporaryDir out;
    QProcess engine;
    engine.start(shot, {demoPath, QString::number(block - 3), out.filePath("engine.png"), "732x400"});
    QVERIFY(engine.waitForFinished(180000));
    const QImage want(out.filePath("engine.png"));
    if (engine.exitCode() != 0 || want.size() != size) QSKIP("the engine made no picture");

    // Solid: a Quake directory with the maps but no palette
    QDir(out.path()).mkpath("solid/id1");
    QFile::link(quakeDir + "/id1/maps", out.filePath("solid/id1/maps"));
    QImage pictures[2];
    for (int textured = 0; textured < 2; ++textured) {
        const std::string q = (textured ? quakeDir : out.filePath("solid")).toStdString();
        TEditor e([&](TSettingsStore& st) {
            st.WriteString("Config", "Quake", q);
            st.WriteInteger("MainWindow", "Width", 1200);
            st.WriteInteger("MainWindow", "Height", 800);
        });
        TMainForm& f = *e.Form;
        e.Open(demoPath);
        QVERIFY(int(f.Doc.BlockCount()) > block);
        TfrmView* v = f.frmView;
        v->LibraryPath = BRV_RENDERER;
        v->showNormal();
        v->resize(v->size() + size - v->widget()->size());
        QVERIFY(QTest::qWaitForWindowExposed(v));
        f.Solid1->trigger();
        QVERIFY2(v->Ready(), qPrintable(e.Host.Messages.join("; ")));
        QCoreApplication::processEvents();
        QCOMPARE(v->SceneSize(), size);
        QLibrary lib(BRV_RENDERER);
        QVERIFY(lib.load());
        auto read = reinterpret_cast<TReadPixels>(lib.resolve("BrvReadPixels"));
        const TPicture p = Grab(v, read, block);
        QCOMPARE(QSize(p.W, p.H), size);
        pictures[textured] =
            QImage(p.Rgba.data(), p.W, p.H, QImage::Format_RGBA8888).convertToFormat(QImage::Format_RGB32);
        f.Off1->trigger();
    }
    const int rows = size.height() - statusBar;
    const double solid = Likeness(pictures[0], want, rows), textured = Likeness(pictures[1], want, rows);
    qInfo("%s block %d: likeness Textured %.3f, Solid %.3f", qPrintable(demo), block, textured, solid);
    if (qEnvironmentVariableIsSet("BRV_LIKENESS_OUT")) {
        const QString base = QDir(qEnvironmentVariable("BRV_LIKENESS_OUT"))
                                 .filePath(QFileInfo(demo).completeBaseName() + "-" + QString::number(block));
        want.save(base + "-engine.png");
        pictures[1].save(base + "-textured.png");
        pictures[0].save(base + "-solid.png");
    }
    QVERIFY2(textured > solid + 0.1, qPrintable(QString("%1 against %2").arg(textured).arg(solid)));
}

// From inside the closed room every pixel of the window is a wall. On a
// scaled screen the window has more pixels than the view has points, and
// the picture must still reach its far corners. The scale is fixed when a
// program starts, so that case runs in a copy of this test program.
void TestRender::solidFillsTheWholeWindow_data() {
    QTest::addColumn<QString>("scale");
    QTest::newRow("unscaled") << QString();
    QTest::newRow("scaled by 2") << QStringLiteral("2");
}

void TestRender::solidFillsTheWholeWindow() {
    QFETCH(QString, scale);
    const QString running = qEnvironmentVariable("QT_SCALE_FACTOR");
    if (scale != running) {
        if (scale.isEmpty()) QSKIP("runs in the program started without a scale");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_SCALE_FACTOR", scale);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString("solidFillsTheWholeWindow:") + QTest::currentDataTag()});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        return;
    }
    QTemporaryDir quake;
    const std::string q = quake.path().toStdString();
    QDir(quake.path()).mkpath("id1/maps");
    SaveBytes(q + "/id1/maps/box.bsp", testdata::MakeBoxRoom());
    TEditor e([&](TSettingsStore& s) { s.WriteString("Config", "Quake", q); });
    TMainForm& f = *e.Form;
    e.Open(e.Write("box.dem", BoxDemo({{0, 0, 0}}, 30, {0, 0, -1000})));
    TfrmView* v = f.frmView;
    v->LibraryPath = BRV_RENDERER;
    v->showNormal();
    v->resize(420, 340);
    QVERIFY(QTest::qWaitForWindowExposed(v));
    f.Solid1->trigger();
    QVERIFY2(v->Ready(), qPrintable(e.Host.Messages.join("; ")));
    QCoreApplication::processEvents();
    v->RenderBlock(1, true);

    QLibrary lib(BRV_RENDERER);
    QVERIFY(lib.load());
    auto read = reinterpret_cast<TReadPixels>(lib.resolve("BrvReadPixels"));
    QVERIFY(read);
    // the scene's native window, in the screen's own pixels
    const QWidget* box = v->widget()->findChild<QWidget*>();
    QVERIFY(box && box->windowHandle());
    const qreal ratio = box->windowHandle()->devicePixelRatio();
    QCOMPARE(ratio, running.isEmpty() ? 1.0 : running.toDouble());
    TPicture p;
    p.W = qRound(v->widget()->width() * ratio);
    p.H = qRound(v->widget()->height() * ratio);
    p.Rgba.resize(size_t(p.W) * size_t(p.H) * 4);
    QVERIFY(read(0, 0, p.W, p.H, p.Rgba.data()));
    for (const QPoint pt :
         {QPoint(1, 1), QPoint(p.W - 2, 1), QPoint(1, p.H - 2), QPoint(p.W - 2, p.H - 2), QPoint(p.W / 2, p.H / 2)})
        QVERIFY2(!p.Background(pt.x(), pt.y()),
                 qPrintable(QString("%1,%2 of %3x%4").arg(pt.x()).arg(pt.y()).arg(p.W).arg(p.H)));
    f.Off1->trigger();
}

// The level's own brush models ("*1") where their entities stand: at
// 0, 0, 0 where the level put them, moved, and turned; one the level lacks
// is a marker.
void TestRender::levelBrushModels() {
    testdata::TBoxLook look;
    look.Submodels = {{{60, -20, -20}, {80, 20, 20}}};
    using U = msgs::EntityUpdate;
    const U door{.entity = 2, .hasX = true, .hasY = true, .hasZ = true};
    const U moved{.entity = 2, .hasX = true, .hasY = true, .hasZ = true, .y = 40 * 8};
    const U turned{.entity = 2, .hasX = true, .hasY = true, .hasZ = true, .hasYaw = true, .yaw = 128};
    const U missing{.entity = 3, .hasX = true, .hasY = true, .hasZ = true, .x = 100 * 8, .y = -60 * 8, .z = 14 * 8};
    TTexturedRoom room;
    QVERIFY(
        room.Start(look, {},
                   RoomDemo({"*1", "*5"}, {msgs::SpawnBaseline(2, 2, {0, 0, 0}), msgs::SpawnBaseline(3, 3, {0, 0, 0})},
                            {{msgs::UpdateEntity(door), msgs::UpdateEntity(missing)},
                             {msgs::UpdateEntity(moved)},
                             {msgs::UpdateEntity(turned)}})));
    const QColor box = Lit(testdata::kFloorColour, look.SubmodelBrightness);
    const TPicture atRest = room.Grab(1), aside = room.Grab(2);
    const QPoint middle = room.Where({60, 0, 0}), left = room.Where({60, 40, 0});
    QVERIFY2(Near(atRest.At(middle.x(), middle.y()), box), qPrintable(Name(atRest.At(middle.x(), middle.y()))));
    QVERIFY(!Near(atRest.At(left.x(), left.y()), box));
    const QPoint marker = room.Where({100, -60, 14});
    QVERIFY2(Red(atRest.At(marker.x(), marker.y())), qPrintable(Name(atRest.At(marker.x(), marker.y()))));
    QVERIFY2(Near(aside.At(left.x(), left.y()), box), qPrintable(Name(aside.At(left.x(), left.y()))));
    QVERIFY(!Near(aside.At(middle.x(), middle.y()), box));
    // turned half round about its origin: behind the player
    const TPicture turnedPic = room.Grab(3);
    QVERIFY(!Near(turnedPic.At(middle.x(), middle.y()), box));
    room.Editor->Form->Off1->trigger();
}

// The player's weapon, as the block's clientdata gives it, drawn at the
// eye and turned with it, in its frame; none without one.
void TestRender::viewWeapon() {
    TTexturedRoom room;
    QVERIFY(room.Start(
        {}, {{"progs/v_quad.mdl", testdata::MakeQuadModel(40)}},
        RoomDemo({"progs/v_quad.mdl"}, {}, {{WeaponData(2, 0)}, {WeaponData(2, 1)}, {WeaponData(0, 0)}}, 30)));
    const QColor weapon = Lit(testdata::kModelColour, int(0.8f * 128));
    // 40 units ahead along the view, 24 up for the eye and the weapon's rise
    const float ahead[2] = {40 * std::cos(30 * 3.14159265f / 180), 40 * std::sin(30 * 3.14159265f / 180)};
    const QPoint high = room.Where({ahead[0], ahead[1], 24 + 16}, 30),
                 low = room.Where({ahead[0], ahead[1], 24 - 30}, 30);
    const TPicture first = room.Grab(1), second = room.Grab(2), none = room.Grab(3);
    QVERIFY2(Near(first.At(high.x(), high.y()), weapon), qPrintable(Name(first.At(high.x(), high.y()))));
    QVERIFY(!Near(first.At(low.x(), low.y()), weapon));
    QVERIFY2(Near(second.At(low.x(), low.y()), weapon), qPrintable(Name(second.At(low.x(), low.y()))));
    QVERIFY(!Near(second.At(high.x(), high.y()), weapon));
    QVERIFY(!Near(none.At(high.x(), high.y()), weapon) && !Near(none.At(low.x(), low.y()), weapon));
    room.Editor->Form->Off1->trigger();
}

// Light styles as the demo's lightstyle messages set them, letter by
// tenth of a second, on faces of one style and of two; a block drawn out
// of order shows the styles as they stand at it.
void TestRender::lightStyles() {
    testdata::TBoxLook look;
    look.Styles[4] = 5;       // the floor: style 5 alone
    look.Brightness[3] = 64;  // the left wall: style 0 and style 6, each half
    look.SecondStyles[3] = 6;
    TTexturedRoom room;
    QVERIFY(room.Start(look, {},
                       RoomDemo({}, {},
                                {{msgs::Time(1.0f)},
                                 {msgs::Time(1.0f), msgs::LightStyle(5, "a"), msgs::LightStyle(6, "a")},
                                 {msgs::Time(1.1f), msgs::LightStyle(5, "az")},
                                 {msgs::Time(1.0f)}},
                                30)));
    const QPoint floor = room.Where({150, 0, -64}, 30), left = room.Where({200, 256, 60}, 30);
    struct {
        int Row;
        int Floor, Left;  // brightness, 128 normal
    } expect[] = {{3, 255, 64}, {1, 128, 128}, {2, 0, 64}, {3, 255, 64}, {4, 0, 64}};
    for (const auto& x : expect) {
        const TPicture p = room.Grab(x.Row);
        const QColor f = p.At(floor.x(), floor.y()), l = p.At(left.x(), left.y());
        QVERIFY2(Near(f, Lit(testdata::kFloorColour, x.Floor)), qPrintable(QString::number(x.Row) + ": " + Name(f)));
        QVERIFY2(Near(l, Lit(testdata::kWallLeft, x.Left)), qPrintable(QString::number(x.Row) + ": " + Name(l)));
    }
    room.Editor->Form->Off1->trigger();
}

// A liquid at its texture's own brightness whatever its light map says;
// the sky's front layer over its back one, both unlit, drifting with time.
void TestRender::skyAndLiquids() {
    for (const char* name : {"*water", "sky1"}) {
        testdata::TBoxLook look;
        look.FloorName = name;
        look.Brightness[4] = look.Brightness[5] = 32;
        TTexturedRoom room;
        QVERIFY(room.Start(look, {}, RoomDemo({}, {}, {{msgs::Time(1.0f)}, {msgs::Time(3.0f)}}, 30)));
        const QColor back = Lit(testdata::kFloorColour, 128), front = Lit(testdata::kWallLeft, 128);
        const TPicture early = room.Grab(1), late = room.Grab(2);
        const QPoint floor = room.Where({150, 0, -64}, 30);
        if (name[0] == '*') {
            QVERIFY2(Near(early.At(floor.x(), floor.y()), back), qPrintable(Name(early.At(floor.x(), floor.y()))));
            continue;
        }
        int backs = 0, fronts = 0, moved = 0, samples = 0;
        for (int y = floor.y() - 20; y <= floor.y() + 20; y += 4)
            for (int x = 20; x < early.W - 20; x += 4) {
                const QColor c = early.At(x, y);
                backs += Near(c, back, 8);
                fronts += Near(c, front, 8);
                moved += c != late.At(x, y);
                ++samples;
            }
        QVERIFY2(backs > samples / 10 && fronts > samples / 10 && backs + fronts > samples / 2,
                 qPrintable(QString("%1 back, %2 front of %3").arg(backs).arg(fronts).arg(samples)));
        QVERIFY2(moved > samples / 10, qPrintable(QString("%1 of %2 moved").arg(moved).arg(samples)));
    }
}

// A sprite in the frame its update gives, its see-through colour showing
// the wall behind, turned to face the eye.
void TestRender::sprites() {
    using U = msgs::EntityUpdate;
    const U first{.entity = 2, .hasX = true, .hasY = true, .hasZ = true, .x = 100 * 8, .z = 22 * 8};
    const U second{
        .entity = 2, .hasX = true, .hasY = true, .hasZ = true, .x = 100 * 8, .z = 22 * 8, .hasFrame = true, .frame = 1};
    TTexturedRoom room;
    const testdata::TBoxLook look;
    QVERIFY(room.Start(look, {{"progs/s_test.spr", testdata::MakeSprite()}},
                       RoomDemo({"progs/s_test.spr"}, {msgs::SpawnBaseline(2, 2, {0, 0, 0})},
                                {{msgs::UpdateEntity(first)}, {msgs::UpdateEntity(second)}, {}})));
    const TPicture whole = room.Grab(1), half = room.Grab(2), without = room.Grab(3);
    const QPoint middle = room.Where({100, 0, 22}), leftHalf = room.Where({100, 4, 22}),
                 rightHalf = room.Where({100, -4, 22});
    QVERIFY2(Near(whole.At(middle.x(), middle.y()), Lit(testdata::kModelColour, 128)),
             qPrintable(Name(whole.At(middle.x(), middle.y()))));
    QVERIFY2(Near(half.At(leftHalf.x(), leftHalf.y()), Lit(testdata::kFloorColour, 128)),
             qPrintable(Name(half.At(leftHalf.x(), leftHalf.y()))));
    QVERIFY2(Near(half.At(rightHalf.x(), rightHalf.y()), without.At(rightHalf.x(), rightHalf.y())),
             qPrintable(Name(half.At(rightHalf.x(), rightHalf.y()))));
    QVERIFY(!Near(half.At(rightHalf.x(), rightHalf.y()), Lit(testdata::kFloorColour, 128)));
    room.Editor->Form->Off1->trigger();

    // seen from 60 degrees round, it still shows its whole width
    TTexturedRoom turned;
    const float c = 100 * std::cos(60 * 3.14159265f / 180), s = 100 * std::sin(60 * 3.14159265f / 180);
    const U ahead{
        .entity = 2, .hasX = true, .hasY = true, .hasZ = true, .x = int16_t(c * 8), .y = int16_t(s * 8), .z = 22 * 8};
    QVERIFY(turned.Start(
        look, {{"progs/s_test.spr", testdata::MakeSprite()}},
        RoomDemo({"progs/s_test.spr"}, {msgs::SpawnBaseline(2, 2, {0, 0, 0})}, {{msgs::UpdateEntity(ahead)}}, 60)));
    const TPicture p = turned.Grab(1);
    // 7 units to the eye's right of the sprite's middle
    const float r[2] = {std::sin(60 * 3.14159265f / 180), -std::cos(60 * 3.14159265f / 180)};
    const QPoint edge = turned.Where({c + 7 * r[0], s + 7 * r[1], 22}, 60);
    QVERIFY2(Near(p.At(edge.x(), edge.y()), Lit(testdata::kModelColour, 128)),
             qPrintable(Name(p.At(edge.x(), edge.y()))));
    turned.Editor->Form->Off1->trigger();
}

// The level's static entities (torches and their flames), spawned at its
// start, stand in every picture of it, also one drawn out of order.
void TestRender::staticEntities() {
    TTexturedRoom room;
    QVERIFY(room.Start({}, {{"progs/quad.mdl", testdata::MakeQuadModel()}},
                       RoomDemo({"progs/quad.mdl"}, {msgs::SpawnStatic(2, {100 * 8, 0, 0})}, {{}, {}, {}})));
    const QColor model = Lit(testdata::kModelColour, int(0.8f * 128));
    const QPoint at = room.Where({100, 0, 16});
    for (int row : {3, 1, 2}) {
        const TPicture p = room.Grab(row);
        QVERIFY2(Near(p.At(at.x(), at.y()), model),
                 qPrintable(QString::number(row) + ": " + Name(p.At(at.x(), at.y()))));
    }
    room.Editor->Form->Off1->trigger();
}

// The video's entry point: an alias model halfway between its two frames
// covers what lies between them, and neither frame alone does.
void TestRender::modelBetweenFrames() {
    TTexturedRoom room;
    QVERIFY(room.Start({}, {{"progs/quad.mdl", testdata::MakeQuadModel()}}, RoomDemo({"progs/quad.mdl"}, {}, {{}})));
    using TClear = void (*)();
    using TRender = void (*)(TWindowHandle);
    const auto clear = reinterpret_cast<TClear>(room.Lib.resolve(NativeExportName(kRendererExports[5]).c_str()));
    const auto render = reinterpret_cast<TRender>(room.Lib.resolve(NativeExportName(kRendererExports[3]).c_str()));
    const auto add = reinterpret_cast<TAddModelLerp>(room.Lib.resolve(kAddModelLerpExport));
    QVERIFY(clear && render && add);
    room.Grab(1);  // the camera of the block: at the middle looking along x
    const QColor model = Lit(testdata::kModelColour, int(0.8f * 128));
    const QPoint between = room.Where({100, 0, -14}), high = room.Where({100, 0, 16}), low = room.Where({100, 0, -44});
    const auto draw = [&](int32_t from, float fraction) {
        clear();
        add(100, 0, 0, 0, 0, 0, "progs/quad.mdl", 1, 0, from, fraction);
        render(room.View->WindowHandle());
        TPicture p;
        p.W = room.View->SceneSize().width();
        p.H = room.View->SceneSize().height();
        p.Rgba.resize(size_t(p.W) * size_t(p.H) * 4);
        if (!room.Read(0, 0, p.W, p.H, p.Rgba.data())) p.W = 0;
        return p;
    };
    const TPicture half = draw(0, 0.5f), alone = draw(-1, 0.5f), end = draw(0, 1.0f);
    QVERIFY2(Near(half.At(between.x(), between.y()), model), qPrintable(Name(half.At(between.x(), between.y()))));
    QVERIFY(!Near(half.At(high.x(), high.y()), model));
    QVERIFY(!Near(half.At(low.x(), low.y()), model));
    for (const TPicture* p : {&alone, &end}) {
        QVERIFY(!Near(p->At(between.x(), between.y()), model));
        QVERIFY2(Near(p->At(low.x(), low.y()), model), qPrintable(Name(p->At(low.x(), low.y()))));
    }
    room.Editor->Form->Off1->trigger();
}

// An alias model in the light of the floor below it, as the game lights
// models, where the level tells which face that is.
void TestRender::modelsLitByTheLevel() {
    testdata::TBoxLook look;
    look.Visibility = true;
    look.Brightness[4] = 64;
    TTexturedRoom room;
    QVERIFY(room.Start(look, {{"progs/quad.mdl", testdata::MakeQuadModel()}},
                       RoomDemo({"progs/quad.mdl"}, {msgs::SpawnStatic(2, {100 * 8, 0, 0})}, {{}})));
    const QPoint at = room.Where({100, 0, 16});
    const TPicture p = room.Grab(1);
    QVERIFY2(Near(p.At(at.x(), at.y()), Lit(testdata::kModelColour, int(0.8f * 64))),
             qPrintable(Name(p.At(at.x(), at.y()))));
    room.Editor->Form->Off1->trigger();
}

QTEST_MAIN(TestRender)
#include "tst_render.moc"
