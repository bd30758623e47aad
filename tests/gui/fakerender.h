#pragma once
// What the stand-in renderer library records of the calls the 3D view
// makes, read by the tests through FakeCalls().
#include <cstdint>
#include <string>
#include <vector>

struct TFakeCalls {
    int Init = 0, Shutdown = 0, ChangeSize = 0, Render = 0, Camera = 0, Clear = 0, Add = 0, Load = 0, Free = 0;
    int32_t InitResult = 1;     // what _Init3D@20 answers
    std::vector<uint8_t> File;  // what _LoadFile@16 hands out (none when empty)
    int Outstanding = 0;        // handles given out and not freed
    std::string Log;            // "init shutdown load free ..." in call order
    std::string LastFile;       // the name asked for last
    std::string LastMap;        // the map _Init3D@20 was given last, and the mode
    int32_t LastMode = 0;
};
using TFakeCallsFn = TFakeCalls* (*)();
