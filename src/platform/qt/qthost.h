#pragma once
// The editor's host: the core's messages and questions as Qt message
// boxes, its status texts in the main window's status line, its progress in
// the shared Progress dialog.
#include <functional>
#include <string>

#include "platform/host.h"

class TfrmProgress;

class TQtHost : public IHost {
public:
    // A plain OK box without an icon.
    void ShowMessage(const std::string& text) override;
    // Yes and No, no icon.
    bool AskYesNo(const std::string& text) override;
    // Yes, No and Cancel, no icon; Escape cancels.
    TAnswer AskYesNoCancel(const std::string& text) override;
    // The standard error box.
    void ShowError(const std::string& text) override;
    void SetStatus(const std::string& text) override;

    void ProgressShow(int min, int max) override;
    void ProgressUpdate(int position, const std::string& label) override;
    void ProgressHide() override;
    void ProgressCancelable(bool on) override;
    bool ProgressCancelled() override;
    // The Blocks list is turned off only once something can be seen or
    // clicked while the load runs (the Progress dialog appears, a message
    // box or question opens): until then no event is handled, and turning
    // it off and on again would cost more than a short load's reading.
    void SetBlocksEnabled(bool enabled) override;

    // Wired by the main window once its windows exist.
    std::function<void(const std::string&)> OnStatus;
    std::function<void(bool)> OnBlocksEnabled;
    TfrmProgress* Progress = nullptr;
    // The application title: the caption of the message boxes.
    std::string Title = "Brovanta";
    // Turns the Blocks list off if a load asked for it (the Progress dialog
    // calls it before it appears).
    void ShowBlocksState();

private:
    bool blocksOff_ = false;    // asked for by the load
    bool blocksShown_ = false;  // the list is off
};
