#pragma once
// brovanta-cli's texts about itself, made from the command table.
#include <cstdio>

#include "cli/cli.h"

namespace cli {

void PrintUsage(std::FILE* f);
void PrintCommandHelp(const TCommand& c);
void PrintMan();
void PrintBashCompletion();

}  // namespace cli
