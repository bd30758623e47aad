#pragma once
// The one channel through which the core talks to the user: message boxes,
// yes/no questions, the standard error box, the status line and the shared
// progress dialog. The GUI implements it with real windows; tests and the
// command-line tool answer from a script.
#include <string>

// The answer to a question that can also be called off.
enum class TAnswer { Yes, No, Cancel };

class IHost {
public:
    virtual ~IHost() = default;

    // A plain OK box with one of the program's own texts.
    virtual void ShowMessage(const std::string& text) = 0;
    // A Yes/No question without an icon; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // A Yes/No/Cancel question without an icon, for a step that the user
    // may still call off (Escape and the close box answer Cancel). A host
    // that cannot offer Cancel answers as AskYesNo does.
    virtual TAnswer AskYesNoCancel(const std::string& text) { return AskYesNo(text) ? TAnswer::Yes : TAnswer::No; }
    // The platform's standard error box (a failed file operation, a bad number).
    virtual void ShowError(const std::string& text) = 0;
    // The main window's one-field status line.
    virtual void SetStatus(const std::string& text) = 0;

    // The shared progress dialog: shown without being modal, repainted
    // explicitly after each update, hidden at the end.
    virtual void ProgressShow(int min, int max) = 0;
    virtual void ProgressUpdate(int position, const std::string& label) = 0;
    virtual void ProgressHide() = 0;
    // A Cancel button on the progress dialog, for an operation that can be
    // called off: on from the next ProgressShow until ProgressHide.
    // ProgressCancelled tells whether the user has pressed it since (a
    // host without the button answers false).
    virtual void ProgressCancelable(bool on) { (void)on; }
    virtual bool ProgressCancelled() { return false; }

    // The Blocks list takes no clicks while a load runs.
    virtual void SetBlocksEnabled(bool enabled) { (void)enabled; }
};

// Answers nothing, shows nothing: Yes/No questions answer No.
class TNullHost : public IHost {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return false; }
    void ShowError(const std::string&) override {}
    void SetStatus(const std::string&) override {}
    void ProgressShow(int, int) override {}
    void ProgressUpdate(int, const std::string&) override {}
    void ProgressHide() override {}
};
