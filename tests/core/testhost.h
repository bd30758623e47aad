#pragma once
// A host that answers questions from a script and records everything shown.
#include <deque>
#include <string>
#include <vector>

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
