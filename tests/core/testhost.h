#pragma once
// A host that answers questions from a script and records everything shown.
#include <deque>
#include <string>
#include <vector>

#include "document/reader.h"
#include "document/writer.h"
#include "platform/host.h"

class TScriptHost : public IHost {
public:
    std::vector<std::string> messages, questions, errors, statuses, labels;
    std::vector<int> positions;
    std::deque<bool> answers;  // answers for the next questions; No when empty
    int shows = 0, hides = 0;
    int progressMin = 0, progressMax = 0;
    std::vector<bool> blocksEnabled;

    void ShowMessage(const std::string& t) override { messages.push_back(t); }
    bool AskYesNo(const std::string& t) override {
        questions.push_back(t);
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowError(const std::string& t) override { errors.push_back(t); }
    void SetStatus(const std::string& t) override { statuses.push_back(t); }
    void ProgressShow(int min, int max) override { ++shows; progressMin = min; progressMax = max; }
    void ProgressUpdate(int pos, const std::string& label) override {
        positions.push_back(pos);
        labels.push_back(label);
    }
    void ProgressHide() override { ++hides; }
    void SetBlocksEnabled(bool e) override { blocksEnabled.push_back(e); }
};

// A demo read from bytes into doc (whatever it holds), and doc as the bytes
// Save writes.
inline void LoadBytes(TDemoDocument& doc, const std::vector<uint8_t>& bytes) {
    TScriptHost host;
    ReadDemoBytes(doc, bytes.data(), bytes.size(), "x.dem", host);
}
inline std::vector<uint8_t> SavedBytes(TDemoDocument& doc) {
    TNullHost host;
    return WriteDemoBytes(doc, host);
}
