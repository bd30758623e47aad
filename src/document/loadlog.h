#pragma once
// What a load notes for its blocks: the entity baselines, the Entities
// rows and the names it saw, so that a block's captions can be worked out
// later as they stood when it was read.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "document/vec.h"

// The entity baselines in force at some point of a load, by entity number:
// what an entity update's absent fields fall back to.
struct TBaselines {
    std::vector<TPos> Pos;
    std::vector<uint8_t> Has;
    const TPos* Find(int32_t entity) const {
        return entity > 0 && size_t(entity) < Pos.size() && Has[size_t(entity)] ? &Pos[size_t(entity)] : nullptr;
    }
    void Set(int32_t entity, const TPos& pos);
};

// What a load notes for the blocks it makes, so that a block's captions and
// positions can be worked out later exactly as they stood when it was read:
// every change of an Entities row (its text, its baseline) and every name
// the serverinfo messages brought, in load order. Blocks share it; it
// outlives the document when blocks do (a copy pasted into another demo).
struct TLoadLog {
    struct TEntityEvent {
        int32_t Entity = 0;
        bool Grow = false;  // the Entities list grows to hold the entity
        std::string Text;
        bool HasPos = false;
        TPos Pos;
    };
    bool Debug = false;  // captions as in Debug mode
    // Deques: what is kept never moves while a load adds to it.
    std::deque<TEntityEvent> Events;
    std::deque<std::string> Models;
    std::deque<std::string> Sounds;
    // Where each level's names begin in Models and Sounds, in load order: a
    // message's model or sound number k names the k-th name of its level
    // (the lists run on over every level of a demo).
    struct TLevelStart {
        uint32_t Models = 0;
        uint32_t Sounds = 0;
    };
    std::vector<TLevelStart> Levels;
    // The level in force where models names had been logged: that of the
    // last serverinfo before them (every serverinfo names at least its map).
    TLevelStart LevelAt(size_t models) const;
    // The level the load is in (the start of the lists before any).
    TLevelStart CurrentLevel() const { return Levels.empty() ? TLevelStart{} : Levels.back(); }

    // The rows and baselines after the first n events: worked out from the
    // last point asked for when it lies before n, so that looking at the
    // blocks in order costs one pass over the events.
    struct TReplay {
        size_t Events = 0;
        std::vector<std::string_view> Names;
        TBaselines Baselines;
    };
    const TReplay& ReplayTo(size_t n) const;

private:
    mutable TReplay replay_;
};

// Where a loaded block starts in its load's log, and the view entity then.
struct TBlockStart {
    uint32_t Events = 0;
    uint32_t Models = 0;
    uint32_t Sounds = 0;
    int32_t ViewEntity = 0;
};
