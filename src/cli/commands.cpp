// The table of brovanta-cli's commands. A new command is a cmd_*.cpp file
// defining its TCommand, declared here and listed below.
#include "cli/cli.h"

namespace cli {

extern const TCommand kInfoCommand, kDumpCommand, kResaveCommand, kFixTimeCommand, kSampleCommand, kSplitCommand,
    kSpliceCommand, kCompressCommand, kCutCommand, kTimelineCommand, kConvertCommand, kBuildCommand, kClipsCommand,
    kCheckCommand, kRenderCommand;

const std::vector<const TCommand*>& Commands() {
    static const std::vector<const TCommand*> all = {
        &kInfoCommand,   &kDumpCommand,     &kBuildCommand,   &kResaveCommand,   &kFixTimeCommand,
        &kSampleCommand, &kSplitCommand,    &kSpliceCommand,  &kCompressCommand, &kCutCommand,
        &kClipsCommand,  &kTimelineCommand, &kConvertCommand, &kCheckCommand,    &kRenderCommand,
    };
    return all;
}

const TCommand* FindCommand(const std::string& name) {
    for (const TCommand* c : Commands())
        if (name == c->Name) return c;
    return nullptr;
}

}  // namespace cli
