#pragma once
// A host that answers questions from a script and records everything shown.
#include <string>
#include <vector>

#include "document/reader.h"
#include "document/writer.h"
#include "platform/host.h"
#include "support/scripthost.h"

class TScriptHost : public TScriptHostOn<IHost, std::vector<std::string>> {
public:
    std::vector<std::string> Statuses, Labels;
    std::vector<int> Positions;
    int Shows = 0, Hides = 0;
    int ProgressMin = 0, ProgressMax = 0;
    std::vector<bool> BlocksEnabled;

    void SetStatus(const std::string& t) override { Statuses.push_back(t); }
    void ProgressShow(int min, int max) override {
        ++Shows;
        ProgressMin = min;
        ProgressMax = max;
    }
    void ProgressUpdate(int pos, const std::string& label) override {
        Positions.push_back(pos);
        Labels.push_back(label);
    }
    void ProgressHide() override { ++Hides; }
    void SetBlocksEnabled(bool e) override { BlocksEnabled.push_back(e); }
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
