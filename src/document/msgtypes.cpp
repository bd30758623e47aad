/*
 * Describes the message types in a table built at compile time: names, edit fields, sample
 * payloads, caption forms and load effects. Small constexpr builders make the entries, and With
 * adds the caption form and load effect to an entry another builder made. A second table leads
 * from a code to its entry, and a static_assert checks it up to mcCutscene. FindMsgType looks
 * entries up through it, and LoadOtherMessage chooses what to change in the document by the entry
 * it gets.
 */
#include "document/msgtypes.h"

#include <initializer_list>

namespace {

using namespace std::string_view_literals;
using K = TFieldKind;
using E = TFieldEnc;

// Builds an entry with field rows. The fields are copied in the order given and counted in
// FieldCount; because kTypes is constexpr, a list too long for Fields stops the build instead of
// writing past its end. A def of nullopt leaves the entry without a sample payload.
constexpr TMsgType Type(int code, const char* name, const char* editName, const char* editCaption,
                        std::optional<std::string_view> def, std::initializer_list<TFieldSpec> fields,
                        TMsgLayout layout = TMsgLayout::Rows) {
    TMsgType t;
    t.Code = code;
    t.Name = name;
    t.EditName = editName;
    t.Layout = layout;
    for (const TFieldSpec& f : fields) t.Fields[t.FieldCount++] = f;
    t.EditCaption = editCaption;
    t.Default = def;
    return t;
}
// A type the Edit Message window lists but shows as "Not editable".
constexpr TMsgType Shown(int code, const char* name, const char* editName) {
    // FieldCount, Layout, EditCaption and Default are not touched and keep the values TMsgType
    // starts with. Named also comes through here, with a null EditName, so code that uses that
    // name has to allow for null.
    TMsgType t;
    t.Code = code;
    t.Name = name;
    t.EditName = editName;
    return t;
}
// A type of the extended protocols: a name only.
constexpr TMsgType Named(int code, const char* name) { return Shown(code, name, nullptr); }
// The same entry with its caption's form and what loading it changes.
constexpr TMsgType With(TMsgType t, TCaptionForm caption, TLoadEffect load = TLoadEffect::None) {
    // t is a copy, so the calls nest: the inner builder's result goes in and the completed entry
    // comes out. Without a load argument the effect is None, and LoadOtherMessage then only
    // measures the message.
    t.Caption = caption;
    t.Load = load;
    return t;
}
using C = TCaptionForm;
using L = TLoadEffect;

// Passed for types without payload; it still counts as one field, so their FieldCount is 1.
constexpr TFieldSpec kEmpty{};
// What Insert puts into a message of one text.
constexpr std::string_view kSampleText = "sample string \n\0"sv;
// The sv suffix matters: it keeps the zeros inside the literal, where a length taken from a char
// pointer would stop at the first. Here the first zero is the style or player byte, and the last
// one ends the text.
constexpr std::string_view kSampleAfterByte = "\0sample string \n\0"sv;

// Entries may stand in any order, since kIndex finds them by code, but a code must appear once
// only. Samples leave out the type byte: updatestat's five zeros are a one-byte key and a
// four-byte value, and sound's ten bytes are mask, entity and channel, sound number 1 and three
// 2-byte coordinates (1 + 2 + 1 + 6). A number in braces in an edit caption goes with the field at
// that place, counted from 1, as {5} does with Sound, so moving fields means changing the caption
// too.
constexpr TMsgType kTypes[] = {
    Type(mcBad, "bad", "Bad", "bad!!", std::nullopt, {kEmpty}),
    Type(mcNop, "NOP", "Nop", "NOP", std::nullopt, {kEmpty}),
    Type(mcDisconnect, "disconnect", "Disconnect", "disconnect", ""sv, {kEmpty}),
    With(Type(mcUpdateStat, "updatestat", "UpdateStat", "updatestat ", "\0\0\0\0\0"sv,
              {{"Key", K::Byte, E::U8}, {"Value", K::Long, E::I32}}),
         C::Stat),
    With(Type(mcVersion, "version", "Version", "version {1}", "\0\0\0\0"sv, {{"Version", K::Long, E::I32}}), C::Long),
    With(Type(mcSetView, "setview", "Setview", "setview {1}", "\0\0"sv, {{"Entity", K::Entity, E::EntityRow}}),
         C::SetView, L::ViewEntity),
    With(Type(mcSound, "sound", "Sound", "sound {5}", "\0\0\0\1\0\0\0\0\0\0"sv,
              {{"Volume", K::Byte, E::SoundMasked},
               {"Attenuation", K::Byte, E::SoundMasked},
               {"Channel", K::Byte, E::SoundMasked},
               {"Entity", K::Byte, E::SoundMasked},
               {"Sound", K::Sound, E::SoundMasked},
               {"Origin", K::Coord, E::SoundMasked}},
              TMsgLayout::Sound),
         C::SoundName),
    With(Type(mcTime, "time", "Time", "time {1}", "\0\0\0\0"sv, {{"Time stamp", K::Float, E::F32}}), C::Time, L::Time),
    With(Type(mcPrint, "print", "Print", "print {1}", kSampleText, {{"Text", K::String, E::Text}}), C::Quoted,
         L::PrintText),
    With(Type(mcStuffText, "stufftext", "Stufftext", "stufftext {1}", kSampleText, {{"Text", K::String, E::Text}}),
         C::Quoted, L::LevelChange),
    Type(mcSetAngle, "setangle", "Setangle", "setangle", std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16),
         {{"Angle", K::Byte, E::ProtoAngle}}),
    With(Shown(mcServerInfo, "serverinfo", "Serverinfo"), C::ServerInfo, L::ServerInfo),
    Type(mcLightStyle, "lightstyle", "Lightstyle", "lightstyle", kSampleAfterByte,
         {{"Style", K::Byte, E::U8}, {"Stylestring", K::String, E::Text}}),
    With(Type(mcUpdateName, "updatename", "Updatename", "updatename \"{2}\"", kSampleAfterByte,
              {{"Player", K::Byte, E::U8}, {"Name", K::String, E::Text}}),
         C::PlayerName, L::PlayerName),
    Type(mcUpdateFrags, "updatefrags", "Updatefrags", "updatefrags", "\0\0\0"sv,
         {{"Player", K::Byte, E::U8}, {"Frags", K::Short, E::I16}}),
    With(Shown(mcClientData, "clientdata", "Clientdata"), C::ClientData),
    Type(mcStopSound, "stopsound", "Stopsound", "stopsound", "\0\0"sv, {{"Sound number (?)", K::Short, E::I16}}),
    Type(mcUpdateColors, "updatecolors", "Updatecolor", "updatecolors", "\0\0"sv,
         {{"Player", K::Byte, E::U8}, {"Shirtcolor", K::Byte, E::HighNibble}, {"Pantcolor", K::Byte, E::LowNibble}}),
    Shown(mcParticle, "particle", "Particle"),
    Shown(mcDamage, "damage", "Damage"),
    Shown(mcSpawnStatic, "spawnstatic", "Spawnstatic"),
    Shown(mcSpawnBinary, "spawnbinary...obselete", "Spawnbinary (obselete)"),
    With(Type(mcSpawnBaseline, "spawnbaseline", "Spawnbaseline", "spawnbaseline {2}", std::nullopt,
              {{"Entity", K::Entity, E::EntityRow},
               {"Model", K::Model, E::ModelRow},
               {"Frame", K::Byte, E::U8},
               {"Colormap", K::Byte, E::U8},
               {"Skin", K::Byte, E::U8},
               {"Origin", K::Coord, E::BaseOrigin},
               {"Angle", K::Angle, E::BaseAngles}}),
         C::Baseline, L::Baseline),
    Shown(mcTempEntity, "tempentity", "Tempentity"),
    Shown(mcSetPause, "setpause", "Setpause"),
    With(Shown(mcSignon, "signon", "Signon"), C::Signon),
    With(Type(mcCenterPrint, "centerprint", "Centerprint", "centerprint {1}", kSampleText,
              {{"Text", K::String, E::Text}}),
         C::Quoted),
    Shown(mcKilledMonster, "killedmonster", "Killedmonster"),
    Shown(mcFoundSecret, "foundsecret", "Foundsecret"),
    With(Type(mcSpawnStaticSound, "spawnstaticsound", "Spawnstaticsound", "spawnstaticsound {2}", std::nullopt,
              {{"Origin", K::Coord, E::CoordsBare},
               {"Soundnum", K::Sound, E::SoundRow},
               {"Volume", K::Byte, E::Ratio255},
               {"Attenuation", K::Byte, E::Ratio64}}),
         C::SoundName),
    Shown(mcIntermission, "intermission", "Intermission"),
    Shown(mcFinale, "finale", "Finale"),
    With(Type(mcCDTrack, "cdtrack", "CDtrack", "cdtrack {1} {2}", "\0\0"sv,
              {{"From track", K::Byte, E::U8}, {"To track", K::Byte, E::U8}}),
         C::Bytes2),
    Shown(mcSellScreen, "sellscreen", "Sellscreen"),
    // The Edit Message list's row 34 stands for the entity updates.
    Named(mcCutscene, "cutscene"),
    // protocols 666 and 999
    With(Named(35, "message35"), C::Quoted),
    With(Named(36, "message36"), C::Quoted),
    With(Named(mcSkybox, "skybox"), C::Text),
    Named(mcBonusFlash, "bf"),
    Named(mcFog, "fog"),
    With(Named(mcSpawnBaseline2, "spawnbaseline2"), C::Baseline, L::Baseline),
    Named(mcSpawnStatic2, "spawnstatic2"),
    With(Named(mcSpawnStaticSound2, "spawnstaticsound2"), C::SoundName),
    With(Named(52, "message52"), C::Quoted),
};

// Where each code's entry stands in kTypes, or -1.
constexpr std::array<int16_t, 256> kIndex = [] {
    std::array<int16_t, 256> index{};
    // Needed because the array starts out as zeros, and 0 is a real position, that of the entry
    // for mcBad.
    index.fill(-1);
    // Position and code differ once codes are left out: mcBonusFlash is code 40 but stands at
    // position 38.
    for (size_t i = 0; i < std::size(kTypes); ++i) index[size_t(kTypes[i].Code)] = int16_t(i);
    return index;
}();

// Each entry has its own code, the codes up to Cutscene are all there.
constexpr bool kTableSound = [] {
    // Stops at mcCutscene because gaps are allowed above it; 38 and 39, for example, have no
    // entry.
    for (int c = mcBad; c <= mcCutscene; ++c)
        if (kIndex[size_t(c)] < 0 || kTypes[size_t(kIndex[size_t(c)])].Code != c) return false;
    return true;
}();
// A forgotten entry in that range fails the build instead of turning up as a null pointer at run
// time.
static_assert(kTableSound, "every code up to cutscene has its own entry");

}  // namespace

// The lookup knows nothing of the protocol: code 40 gives the entry named bf even where protocol
// 15 means an entity update, so callers have to sort out updates first, as LoadOtherMessage does.
// The pointer leads into a constant table and stays valid for the whole run.
const TMsgType* FindMsgType(int code) {
    // The range is tested first because code is used as an index right after. Null means that
    // there is no entry; LoadOtherMessage takes it as a message that changes nothing.
    if (code < 0 || code > 255 || kIndex[size_t(code)] < 0) return nullptr;
    return &kTypes[size_t(kIndex[size_t(code)])];
}

const char* FieldKindText(TFieldKind kind) {
    // Without a default case, a compiler can warn when a new kind is missing here.
    switch (kind) {
    case TFieldKind::None: return "";
    case TFieldKind::Byte: return "Byte";
    case TFieldKind::Short: return "Short";
    case TFieldKind::Long: return "Long";
    case TFieldKind::Float: return "Float";
    case TFieldKind::String: return "String";
    case TFieldKind::Coord: return "Coord";
    case TFieldKind::Angle: return "Angle";
    case TFieldKind::Sound: return "Sound";
    case TFieldKind::Model: return "Model";
    case TFieldKind::Entity: return "Entity";
    }
    // Reached only for a value that matches no case; callers get an empty text, not null.
    return "";
}
