/*
 * Asks how and what to film, then runs the export with progress shown and the print texts drawn
 * in. ExportVideoCommand sets up the dialog from the document's selection, asks for a file name,
 * turns the dialog's answers and the program's settings into TVideoOptions and calls ExportVideo,
 * which works through the two callbacks set here until it returns. Getting no file name back can
 * mean a refusal, a cancel or a failure; only a failure shows a message.
 */
#include "video/ui/videoform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "document/document.h"
#include "options/ui/config.h"
#include "platform/host.h"
#include "platform/qt/dialogs.h"
#include "ui/context.h"

namespace {
constexpr int kCaptionAt = 5;  // where the 3D View puts its caption
}

TfrmExportVideo::TfrmExportVideo(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Export Video");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* size = new QHBoxLayout;
    WidthEdit = new QSpinBox(this);
    HeightEdit = new QSpinBox(this);
    for (QSpinBox* s : {WidthEdit, HeightEdit}) {
        s->setRange(16, kVideoMaxSide);
        // The arrows keep an even size even, but an odd number can still be typed; Options rounds
        // it down.
        s->setSingleStep(2);
    }
    WidthEdit->setValue(1280);
    HeightEdit->setValue(720);
    size->addWidget(WidthEdit);
    size->addWidget(new QLabel("x", this));
    size->addWidget(HeightEdit);
    form->addRow("&Size:", size);
    RateBox = new QComboBox(this);
    RateBox->addItems({"30", "60"});
    form->addRow("&Frame rate:", RateBox);
    ModeBox = new QComboBox(this);
    ModeBox->addItems({"Textured", "Solid", "Wireframe"});
    form->addRow("&Mode:", ModeBox);
    layout->addLayout(form);
    TextsBox = new QCheckBox("&Draw the print texts", this);
    TextsBox->setChecked(true);
    layout->addWidget(TextsBox);
    auto* which = new QGroupBox("Blocks", this);
    auto* whichLayout = new QVBoxLayout(which);
    SelectedBtn = new QRadioButton("S&elected blocks", which);
    WholeBtn = new QRadioButton("&Whole demo", which);
    whichLayout->addWidget(SelectedBtn);
    whichLayout->addWidget(WholeBtn);
    layout->addWidget(which);
    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Until the command knows the selection, the whole demo is the choice.
    OfferSelection(false);
    FitTitle(*this);
}

// Run before each showing, so the choice follows the selection of the moment and not what was
// picked last time.
void TfrmExportVideo::OfferSelection(bool several) {
    SelectedBtn->setEnabled(several);
    (several ? SelectedBtn : WholeBtn)->setChecked(true);
}

// Asking for the enabled state too means that a true answer implies more than one selected row,
// which the command relies on when it takes the first and last.
bool TfrmExportVideo::SelectedOnly() const { return SelectedBtn->isEnabled() && SelectedBtn->isChecked(); }
bool TfrmExportVideo::DrawTexts() const { return TextsBox->isChecked(); }

TVideoOptions TfrmExportVideo::Options() const {
    TVideoOptions o;
    // Clearing the lowest bit turns 1281 into 1280. Both ends of the spin boxes' range are even,
    // so the result stays within it.
    o.Width = WidthEdit->value() & ~1;
    o.Height = HeightEdit->value() & ~1;
    o.Fps = RateBox->currentIndex() == 1 ? 60 : 30;
    // This depends on the order of the items in ModeBox; reordering them there would choose the
    // wrong mode.
    o.Mode = 3 - ModeBox->currentIndex();  // Textured 3, Solid 2, Wireframe 1
    return o;
}

void TfrmExportVideo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

void DrawCaption(uint8_t* rgba, int width, int height, const QString& text) {
    if (text.isEmpty()) return;
    // The image wraps the caller's buffer without copying it, so painting changes the frame
    // itself. The buffer must hold height rows of width * 4 bytes with no padding.
    QImage picture(rgba, width, height, width * 4, QImage::Format_RGBA8888);
    QPainter p(&picture);
    p.setFont(QApplication::font());
    const QPalette pal = QApplication::palette();
    // Measured with the same font and alignment as the drawing below, so the background fits the
    // text; whatever passes the picture's edge is cut off.
    const QRect box =
        p.fontMetrics().boundingRect(QRect(kCaptionAt, kCaptionAt, width, height), Qt::AlignLeft | Qt::AlignTop, text);
    p.fillRect(box, pal.color(QPalette::Window));
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

QString ExportVideoCommand(TEditorContext& context, TfrmExportVideo& dialog, const QString& initialDir,
                           const QString& renderer, const std::function<void(bool drawing)>& drawing) {
    TDemoDocument& doc = context.Doc;
    IHost& host = context.Host;
    if (doc.BlockCount() == 0) return {};
    dialog.OfferSelection(doc.Selection().Count() > 1);
    if (context.Dialogs.RunModal(dialog) != QDialog::Accepted) return {};
    QString chosen = context.Dialogs.SaveFileName(initialDir, {"MP4 Video (*.mp4)|*.mp4", 1}, "mp4");
    if (chosen.isEmpty()) return {};
    // Done ahead of the check for an existing file, so that for "clip" the question is about
    // "clip.mp4", the file really written.
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += ".mp4";
    const std::string out = QDir::toNativeSeparators(chosen).toStdString();
    if (QFileInfo::exists(chosen) && !host.AskYesNo(out + " already exists.\nDo you want to replace it?")) return {};

    TVideoOptions o = dialog.Options();
    o.QuakeDir = context.Options.QuakeDir().toStdString();
    o.GameDir = context.Options.GameDir().toStdString();
    o.Renderer = renderer.toStdString();
    if (dialog.DrawTexts())
        o.Overlay = [](uint8_t* rgba, int w, int h, const TVideoFrame& f) {
            DrawCaption(rgba, w, h, QString::fromLatin1(f.Caption.data(), qsizetype(f.Caption.size())));
        };
    constexpr int kSteps = 1000;
    // Frame 45 of 300 becomes step 150 of 1000. The total is not 0 here, as ExportVideo reports
    // only after a frame has been written. The captured host outlives the call.
    o.Progress = [&](size_t done, size_t total) {
        host.ProgressUpdate(int(done * kSteps / total),
                            "Frame " + std::to_string(done) + " of " + std::to_string(total));
        return !host.ProgressCancelled();
    };
    TFrameRange range;
    if (dialog.SelectedOnly()) {
        // The film runs from the first to the last of these rows, so rows between them are filmed
        // even when they are not selected.
        const std::vector<int> rows = doc.Selection().Rows();
        range.First = size_t(rows.front());
        range.Last = size_t(rows.back());
    }
    // The caller is told before the export starts and again once it is over, whatever the outcome,
    // so it can set its own drawing aside meanwhile.
    if (drawing) drawing(true);
    host.ProgressCancelable(true);
    host.ProgressShow(0, kSteps);
    const TVideoResult r = ExportVideo(doc, range, o, out);
    host.ProgressHide();
    host.ProgressCancelable(false);
    if (drawing) drawing(false);
    // Tested ahead of Ok, because a cancel also fills in Error and would otherwise bring up a
    // message.
    if (r.Cancelled) return {};
    if (!r.Ok) {
        host.ShowMessage(r.Error);
        return {};
    }
    host.SetStatus("Video written: " + out);
    return chosen;
}
