#pragma once
// File > Export Video...: the dialog that asks for the video's size, frame
// rate, mode, the print texts and which blocks, and the command that then
// asks for the file and writes the video with the Progress dialog's Cancel.
#include <QDialog>
#include <QString>
#include <functional>

#include "video/export.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
struct TEditorContext;

class TfrmExportVideo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportVideo(QWidget* parent = nullptr);

    // Offers "Selected blocks" (and chooses it) when more than one block is
    // selected; the whole demo otherwise.
    void OfferSelection(bool several);
    bool SelectedOnly() const;
    bool DrawTexts() const;
    // Size, frame rate and mode as chosen.
    TVideoOptions Options() const;

    QSpinBox* WidthEdit;
    QSpinBox* HeightEdit;
    QComboBox* RateBox;   // "30", "60"
    QComboBox* ModeBox;   // "Textured", "Solid", "Wireframe"
    QCheckBox* TextsBox;  // "Draw the print texts"
    QRadioButton* SelectedBtn;
    QRadioButton* WholeBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

// Draws the print text over a picture (RGBA, top row first) as the 3D View
// shows it: the text on the window colour at the top left.
void DrawCaption(uint8_t* rgba, int width, int height, const QString& text);

// The whole command: the dialog, the file (a replaced one asked about),
// then the video. A failure (ffmpeg's own text included) goes to the host's
// message box; a cancel leaves no file in place of the one chosen.
// Returns the file written, or "" when none was.
// The frames are drawn by the renderer library at renderer; drawing(true)
// comes just before the first is drawn, drawing(false) once the video is
// done with the library.
QString ExportVideoCommand(TEditorContext& context, TfrmExportVideo& dialog, const QString& initialDir,
                           const QString& renderer, const std::function<void(bool drawing)>& drawing = {});
