// File > Export Video...: a frame of the video against the 3D View's own
// picture of the same block, and a cancel or a failing ffmpeg leaving the
// file chosen as it was. Needs a display with OpenGL (Xvfb) for the view,
// ffmpeg and the shared data (each test skips without what it needs).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLibrary>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>

#include "../boxmap.h"
#include "scripted.h"
#include "video/export.h"
#include "video/ui/videoform.h"
#include "view3d/ui/viewform.h"

namespace {

using TReadPixels = int32_t (*)(int32_t, int32_t, int32_t, int32_t, uint8_t*);

bool HaveFfmpeg() { return !QStandardPaths::findExecutable("ffmpeg").isEmpty(); }

// The first frame of a video as RGBA bytes, top row first.
QByteArray FirstFrame(const QString& video) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", video, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

// How far two pictures lie apart: the mean of the absolute differences of
// their colour bytes, the largest, and the share of pixels off by more
// than 24 in any.
struct TDistance {
    double Mean = 1e9, FarShare = 1;
    int Max = 255;
};
TDistance Distance(const uint8_t* a, const uint8_t* b, size_t pixels) {
    TDistance d{0, 0, 0};
    size_t far = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int most = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c]));
            d.Mean += diff;
            most = std::max(most, diff);
        }
        if (most > 24) ++far;
        d.Max = std::max(d.Max, most);
    }
    d.Mean /= double(pixels * 3);
    d.FarShare = double(far) / double(pixels);
    return d;
}

// The box room, and a demo of 21 blocks looking round in it.
TByteVec BoxTurn() {
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("box", {"maps/box.bsp"}, {"a.wav"}), msgs::SetView(1)});
    for (int i = 0; i <= 20; ++i)
        b.Block({msgs::Time(1.0f + 0.1f * float(i)), msgs::UpdateEntity({.entity = 1})}, {0, float(i * 9), 0});
    return b.Bytes();
}

}  // namespace

class TestVideo : public QObject {
    Q_OBJECT
private slots:
    void frameMatchesTheView();
    void cancelAndFailureKeepTheFile();
    void printTextsAsTheView();
};

void TestVideo::frameMatchesTheView() {
    REQUIRE_DEMO(demo, "e1m3.dem");
    if (!HaveFfmpeg()) QSKIP("no ffmpeg");
    const std::string q = BRV_QUAKE_DIR;
    if (!QDir(QString::fromStdString(q + "/id1")).exists()) QSKIP("no game data");
    TEditor e([&](TSettingsStore& s) { s.WriteString("Config", "Quake", q); });
    TMainForm& f = *e.Form;
    e.Open(demo);
    TfrmView* v = f.frmView;
    v->LibraryPath = BRV_RENDERER;
    v->showNormal();
    // a picture of even width and height, as the video needs
    for (int grow = 0; grow < 4; ++grow) {
        v->resize(420 + grow % 2, 300 + grow / 2);
        QCoreApplication::processEvents();
        if (v->SceneSize().width() % 2 == 0 && v->SceneSize().height() % 2 == 0) break;
    }
    QVERIFY(QTest::qWaitForWindowExposed(v));
    const QSize size = v->SceneSize();
    QVERIFY2(size.width() % 2 == 0 && size.height() % 2 == 0,
             qPrintable(QString("%1x%2").arg(size.width()).arg(size.height())));
    f.Textured1->trigger();
    QVERIFY2(v->Ready(), qPrintable(e.Host.Messages.join("; ")));
    QCOMPARE(v->LibraryPath, QString(BRV_RENDERER));

    // the grenade launcher's block, or the first timed one after it whose
    // next block follows within a second
    int row = 365;
    while (size_t(row + 1) < f.Doc.BlockCount() &&
           !(f.Doc.Block(size_t(row)).Time > 0 && f.Doc.Block(size_t(row + 1)).Time > f.Doc.Block(size_t(row)).Time))
        ++row;
    QCoreApplication::processEvents();
    v->RenderBlock(row, true);
    QLibrary lib(BRV_RENDERER);
    QVERIFY(lib.load());
    auto read = reinterpret_cast<TReadPixels>(lib.resolve("BrvReadPixels"));
    QVERIFY(read);
    QByteArray view(size.width() * size.height() * 4, 0);
    QVERIFY(read(0, 0, size.width(), size.height(), reinterpret_cast<uint8_t*>(view.data())));

    // the same block through File > Export Video, its two blocks selected
    f.Doc.SelectOnly(row);
    f.Doc.SelectRange(row, row + 1, true);
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto* dialog = qobject_cast<TfrmExportVideo*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        [&] {
            QVERIFY(dialog->SelectedBtn->isChecked());
            QCOMPARE(dialog->WidthEdit->value(), 1280);
            QCOMPARE(dialog->HeightEdit->value(), 720);
        }();
        dialog->WidthEdit->setValue(size.width());
        dialog->HeightEdit->setValue(size.height());
        dialog->TextsBox->setChecked(false);
        return int(QDialog::Accepted);
    };
    const QString out = e.Path("block.mp4");
    e.Dialogs.SaveAnswers.push_back(out);
    f.FileExportVideoItem->trigger();
    QVERIFY2(e.Host.Messages.isEmpty(), qPrintable(e.Host.Messages.join("; ")));
    QVERIFY(QFile::exists(out));
    // the view took its library up again and draws the block as before
    QVERIFY(v->Ready());
    QVERIFY(f.Textured1->isChecked());

    const QByteArray frame = FirstFrame(out);
    QCOMPARE(frame.size(), view.size());
    const size_t pixels = size_t(size.width()) * size_t(size.height());
    const TDistance video = Distance(reinterpret_cast<const uint8_t*>(frame.constData()),
                                     reinterpret_cast<const uint8_t*>(view.constData()), pixels);
    qInfo("video frame against the view: mean %.3f, far %.4f", video.Mean, video.FarShare);
    // H.264 at its quality setting: close, a few levels off on average
    QVERIFY2(video.Mean < 4.0 && video.FarShare < 0.02,
             qPrintable(QString("mean %1, far %2").arg(video.Mean).arg(video.FarShare)));

    // the offscreen picture before encoding: the window's pixels
    TFrameRange range{.First = size_t(row), .Last = size_t(row + 1)};
    TFrameMaker maker(f.Doc, range, 30);
    TVideoFrame first;
    QVERIFY(maker.Next(first));
    QVERIFY(first.OnBlock);
    QCOMPARE(first.Block, size_t(row));
    f.Off1->trigger();  // the offscreen scene takes the library's one scene
    TOffscreenRenderer r;
    QVERIFY2(r.Load(BRV_RENDERER), r.Error().c_str());
    QVERIFY2(r.Start(q, "", first.Map, 3, size.width(), size.height()), r.Error().c_str());
    QByteArray offscreen(view.size(), 0);
    QVERIFY(r.Draw(first, reinterpret_cast<uint8_t*>(offscreen.data())));
    const TDistance drawn = Distance(reinterpret_cast<const uint8_t*>(offscreen.constData()),
                                     reinterpret_cast<const uint8_t*>(view.constData()), pixels);
    qInfo("offscreen picture against the view: mean %.3f, most %d", drawn.Mean, drawn.Max);
    // a rounding apart at most (the window's and the pixel buffer's formats)
    QVERIFY2(drawn.Max <= 2, qPrintable(QString("mean %1, most %2").arg(drawn.Mean).arg(drawn.Max)));
}

void TestVideo::cancelAndFailureKeepTheFile() {
    if (!HaveFfmpeg()) QSKIP("no ffmpeg");
    QTemporaryDir quake;
    QDir(quake.path()).mkpath("id1/maps");
    SaveBytes(quake.filePath("id1/maps/box.bsp").toStdString(), testdata::MakeBoxRoom());
    TEditor e([&](TSettingsStore& s) { s.WriteString("Config", "Quake", quake.path().toStdString()); });
    TMainForm& f = *e.Form;
    e.Open(e.Write("box.dem", BoxTurn()));
    f.frmView->LibraryPath = BRV_RENDERER;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto* dialog = qobject_cast<TfrmExportVideo*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        // one block selected: the whole demo, the only choice
        [&] {
            QVERIFY(!dialog->SelectedBtn->isEnabled());
            QVERIFY(dialog->WholeBtn->isChecked());
            QCOMPARE(dialog->RateBox->currentText(), QString("30"));
            QCOMPARE(dialog->ModeBox->currentText(), QString("Textured"));
        }();
        dialog->WidthEdit->setValue(64);
        dialog->HeightEdit->setValue(48);
        return int(QDialog::Accepted);
    };
    const QString out = e.Path("old.mp4");
    const auto before = [&] {
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the video before");
    };

    // Cancel pressed at the fifth frame: the old file stays, no message
    before();
    int asked = 0;
    e.Host.OnCancelAsked = [&] { return ++asked >= 5; };
    e.Host.Answers = {true};  // replace it
    e.Dialogs.SaveAnswers.push_back(out);
    f.FileExportVideoItem->trigger();
    QCOMPARE(asked, 5);
    QCOMPARE(e.Host.Questions.size(), 1);
    QVERIFY(e.Host.Messages.isEmpty());
    QCOMPARE(FileBytes(out), QByteArray("the video before"));

    // an ffmpeg that fails: its text in the message box, the file as it was
    e.Host.OnCancelAsked = {};
    QTemporaryDir bin;
    QFile fake(bin.filePath("ffmpeg"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\necho 'Unknown encoder libx264' >&2\nexit 1\n");
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    e.Host.Answers = {true};
    e.Dialogs.SaveAnswers.push_back(out);
    f.FileExportVideoItem->trigger();
    qputenv("PATH", path);
    QCOMPARE(e.Host.Messages.size(), 1);
    QVERIFY2(e.Host.Messages[0].contains("Unknown encoder libx264"), qPrintable(e.Host.Messages[0]));
    QCOMPARE(FileBytes(out), QByteArray("the video before"));
    QCOMPARE(QDir(e.Dir.path()).entryList({"*.tmp"}, QDir::Files), QStringList());
}

void TestVideo::printTextsAsTheView() {
    // the text on the window colour at the 3D View's caption place, the
    // rest of the picture untouched; no text, no box
    const int w = 200, h = 100;
    std::vector<uint8_t> rgba(size_t(w * h * 4), 0);
    DrawCaption(rgba.data(), w, h, QString());
    QVERIFY(std::all_of(rgba.begin(), rgba.end(), [](uint8_t b) { return b == 0; }));
    DrawCaption(rgba.data(), w, h, "You got the shells");
    const QImage picture(rgba.data(), w, h, w * 4, QImage::Format_RGBA8888);
    const QColor window = QApplication::palette().color(QPalette::Window);
    QCOMPARE(picture.pixelColor(5, 5).rgb(), window.rgb());
    QCOMPARE(picture.pixelColor(4, 4).rgb(), QColor(Qt::black).rgb());
    QCOMPARE(picture.pixelColor(w - 1, h - 1).rgb(), QColor(Qt::black).rgb());
    int text = 0;
    for (int x = 5; x < w; ++x)
        for (int y = 5; y < 20; ++y) {
            const QRgb c = picture.pixelColor(x, y).rgb();
            if (c != window.rgb() && c != QColor(Qt::black).rgb()) ++text;
        }
    QVERIFY(text > 20);
}

QTEST_MAIN(TestVideo)
#include "tst_video.moc"
