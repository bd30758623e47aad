#pragma once
// A demo as text that reads back exactly, in two forms: lines of text and
// JSON lines. Both are written and read block by block, so demos of any
// length go through.
//
// The text form:
//   # a comment (any line that starts with '#'; blank lines are skipped)
//   header TEXT            the header line (first, once); control bytes and
//                          backslashes escaped as \xNN and \\ .
//   block X Y Z            a block and its three view angles (real numbers,
//                          or 0x and the eight hex digits of a 32-bit real)
//   CAPTION                a message: its caption, whose first word is the
//                          type name ("print", "Print", "updateentity" ...);
//                          the rest of the line is not read
//   <TAB>PARAM<TAB>TYPE<TAB>VALUE
//                          a field row as the Edit Message window shows it;
//                          control bytes in the value as \xNN
//   <TAB>hex<TAB>HEX       the message's bytes, type byte first
//   <TAB>raw<TAB>HEX       bytes that are no message (after a bad one),
//                          written as they are
// A message is written as field rows when its type has them and decoding and
// encoding them gives back its bytes; otherwise as hex. A message built from
// rows takes the rows it lacks from its type's default message, as Insert
// makes it. Names in Sound, Model and Entity rows are looked up in the
// lists as they stand at the message: the models and sounds of the
// serverinfo messages before it, the entity rows of the baselines and
// names before it.
//
// The JSON form: one object per line.
//   {"header":TEXT}
//   {"block":N,"angles":[X,Y,Z]}
//   {"block":N,"msg":M,"type":CODE,"caption":TEXT,"fields":[{"parameter":P,"type":T,"value":V},...]}
//   {"block":N,"msg":M,"type":CODE,"caption":TEXT,"hex":HEX}
// Texts are written byte by byte as the characters U+0000 to U+00FF; a text
// read with a character above U+00FF is taken as UTF-8. A message line whose
// "block" differs from the current block's begins a new block (view angles
// 0), so the lines of dump --json --fields build as far as they carry
// fields. "type" may also be a type name.
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "document/demofile.h"
#include "platform/errors.h"

enum class TTextForm { Text, Json };

// Where written text goes.
using TTextOut = std::function<void(std::string_view)>;

struct TSourceResult {
    uint64_t Blocks = 0;
    uint64_t Msgs = 0;
    // Why the text ends before the file does (a damaged block, a message
    // that cannot be read); empty when it ran through.
    std::string Note;
};

// Writes src (its header line is read here) in the form given.
TSourceResult WriteDemoSource(TDemoSource& src, TTextForm form, const TTextOut& out);

// A build error: what() is "NAME:LINE:COLUMN: error: TEXT".
class EBuildError : public EDemoError {
public:
    EBuildError(const std::string& name, uint64_t line, uint64_t column, const std::string& text)
        : EDemoError(name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": error: " + text),
          Line(line),
          Column(column),
          Text(text) {}
    uint64_t Line, Column;
    std::string Text;
};

struct TBuildResult {
    uint64_t Blocks = 0;
    uint64_t Msgs = 0;
};

// Reads text or JSON lines (a first byte of '{' means JSON) from in and
// writes the demo to out, block by block. Throws EBuildError at the first
// fault; what was written to out before it is then no demo to keep (a file
// sink is not to be committed). name names the input in errors.
TBuildResult BuildDemo(std::istream& in, const std::string& name, TDemoSink& out);
