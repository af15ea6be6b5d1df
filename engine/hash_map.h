// The table inside a map. Keys compare without regard to case and keep their first spelling.
//
// Scripts see the order of a walk: by bucket (FNV-1a of the lower-cased key, modulo a bucket count that never
// changes), newest first within one. Lookups do not use those buckets but an index of their own, which grows.
#pragma once

#include <deque>
#include <vector>

#include "engine/array_block.h"

namespace tav {

class CHashMap : Pinned {
public:
    struct Entry {
        std::string key;
        Value value{};
    };

    // The entry that a walk visits next. It stays usable whatever happens to the map: a removed entry is passed
    // over, and emptying the map ends the walk.
    struct Cursor {
        int32_t position = kStart;  // kStart, kEnd or a node's number
        uint32_t bucket = 0;
        uint64_t serial = 0;
    };
    static constexpr int32_t kStart = -1;
    static constexpr int32_t kEnd = 0;

    CHashMap(ArrayBlock& block, uint32_t bucketCount);
    ~CHashMap();

    Value* Find(CStr key);
    // A new entry has no value yet. Null with an error when memory runs out.
    Value* FindOrAdd(CStr key);
    bool RemoveKey(CStr key);

    // Null at the end.
    Entry* NextEntry(Cursor& cursor);
    // For a caller that can keep only a cursor's `position` between steps.
    Cursor CursorAt(int32_t position) const;

private:
    using Link = uint32_t;  // a node's number, from 1; 0 is none

    struct Node : Entry {
        uint64_t serial = 0;  // rises with every insertion
        uint32_t hash = 0;
        bool live = false;
        Link newer = 0;
        Link older = 0;
        Link nextInIndex = 0;  // of a free node: the next free one
    };

    Node& At(Link link) { return nodes_[link - 1]; }
    Link* FindLink(CStr key, uint32_t hash);
    Link FirstFrom(uint32_t bucket) const;
    Link Resume(const Cursor& cursor);
    void GrowIndex();
    void SetCount(uint32_t count);

    ArrayBlock& block_;
    std::deque<Node> nodes_;
    std::vector<Link> buckets_;
    std::vector<Link> index_;  // its size is a power of two
    Link free_ = 0;
    uint64_t lastSerial_ = 0;
    uint64_t emptiedAt_ = 0;
};

}  // namespace tav
