#pragma once
// The effects on the open demo: Fix time, ReCamera, Fade, Slow and Fast Mo,
// Remove. Each works on the document and its Blocks selection, tells the
// user what it has to say through the host, and makes its changes as one
// step of the history, so one Undo takes a whole effect back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/demo.h"
#include "document/history.h"
#include "platform/host.h"

extern const char* const kSelectGroupText;  // "You must select a group of blocks to change"
extern const char* const kFixedTimeText;    // "Successfully fixed time!"
extern const char* const kDoneText;         // "Done"
extern const char* const kNoTimeAfterText;  // no time message to measure the stretch against
extern const char* const kNoTimeSpanText;   // the time does not advance over the stretch
extern const char* const kNoEntitiesText;   // the Entities list is empty
extern const char* const kNoBaselineText;   // "Entity %d has no baseline ...", %d the number

// A real number as the game's console reads it: a point, plain decimal
// digits (never an exponent), at most 15 significant digits, no trailing
// zeros. A float passed here is widened first (0.05f reads
// 0.0500000007450581).
std::string ConsoleReal(double value);

// A stufftext message carrying a console command: the type byte, the text,
// a zero byte; caption "stufftext " + the text.
TMsg StuffTextMsg(std::string_view text);

// ---- Fix time

enum class TTimeMethod { Standardize = 0, Linearize = 1, SelectedBlocks = 2 };

// The method the dialog offers first: retiming the selected blocks when
// two or more are selected.
TTimeMethod DefaultTimeMethod(const TDemoDocument& doc);

// The interval of seconds as a time message holds it: a float above 0.
// None when seconds is not above 0, or beyond the range of a float, or so
// small that it becomes 0.
std::optional<float> TimeStepOf(double seconds);

// Rewrites every time message of the document by method, step being the
// interval (float32 arithmetic throughout), and gives every block that
// holds a time message the value of its last one as its Time. Shows the
// Progress dialog ("Fixing i of n"), then "Successfully fixed time!"; sets
// Modified. One step "fix time".
void FixTime(TDemoDocument& doc, TUndoHistory& history, IHost& host, TTimeMethod method, float step);

// ---- Slow and Fast Mo

// Appends "host_framerate " + half (mode 0) or twice (any other mode) the
// average time per block of the stretch to the first selected block, and
// "host_framerate 0" to the stretch's end block (the last of the run that
// starts at the first selected block). The average is taken between the
// nearest block at or after the first selected one that holds a time
// message and the nearest one at or after the first selected row plus the
// number of selected rows, divided by that number of rows. Sets Modified;
// one step. Says kSelectGroupText with fewer than two selected rows, and
// kNoTimeAfterText or kNoTimeSpanText when there is nothing to measure;
// nothing changes then. True when the messages went in.
bool ChangeMo(TDemoDocument& doc, TUndoHistory& history, IHost& host, int mode);

// ---- Fade

enum class TFadeColour { None = -1, Black = 0, White = 1 };

// The strength that block k (0-based) of a run of n blocks receives: from
// 255 down to 0 fading in (direction 0), from 0 up to 255 fading out.
int FadeLevel(int direction, int k, int n);

// Appends "v_cshift " + colour + strength to every block of the run of
// selected blocks that starts at the first selected one ("0 0 0 " for
// black, "255 255 255 " otherwise). Sets Modified; one step. Says
// kSelectGroupText with fewer than two selected rows. True when it changed
// the document.
bool DoFade(TDemoDocument& doc, TUndoHistory& history, IHost& host, int direction, TFadeColour colour);

// ---- ReCamera

struct TReCameraOptions {
    int Camera = 0;      // row of the Entities list: the camera entity
    bool Track = false;  // re-aim the selected blocks at Target
    int Target = 0;      // row of the Entities list: the tracked entity
};

// The view angles (pitch, yaw, 0) that look from camera at target.
TVec3 AimAngles(const TVec3& camera, const TVec3& target);

// Appends "setview" of the camera entity to the first selected block and,
// when tracking, follows both entities through the demo from their
// baselines and aims every selected block from the camera at the target.
// Sets Modified when it changed anything; one step. Refuses (and changes
// nothing) when the Entities list is empty or the camera row is not there,
// and, when tracking, when either entity has no baseline. Says "Done" when
// it ran. True when it ran.
bool ReCamera(TDemoDocument& doc, TUndoHistory& history, IHost& host, const TReCameraOptions& options);

// ---- Remove

// The row of the type list that stands for entity updates.
constexpr int kRemoveEntityRow = 34;

// True when message data (read in proto) goes under Remove with type row
// typeRow (-1: none chosen) and entity row entity (-1: none): its type is
// the row's code (rows 0 to 33), or it is an entity update of that entity.
bool RemoveMatches(const TProtocol& proto, std::span<const uint8_t> data, int typeRow, int entity);

// Removes from every selected block the messages RemoveMatches takes. Sets
// Modified when it removed anything; one step "remove". The number removed.
size_t RemoveMsgs(TDemoDocument& doc, TUndoHistory& history, int typeRow, int entity);
