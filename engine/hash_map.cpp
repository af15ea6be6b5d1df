#include "engine/hash_map.h"

#include "engine/context.h"

namespace tav {
namespace {

constexpr size_t kFirstIndexSize = 16;

uint32_t MapKeyHash(std::string_view key) {
    uint32_t hash = 0x811C9DC5;
    for (const char c : key) hash = (hash ^ static_cast<uint8_t>(ToLower(c))) * 16777619;
    return hash;
}

}  // namespace

CHashMap::CHashMap(ArrayBlock& block, uint32_t bucketCount)
    : block_(block), buckets_(bucketCount), index_(kFirstIndexSize) {}

CHashMap::~CHashMap() {
    for (Node& node : nodes_) FreeValue(*block_.owner, node.value);
}

// The link of the index that leads to the key's node, or the empty one that ends its chain.
CHashMap::Link* CHashMap::FindLink(CStr key, uint32_t hash) {
    Link* link = &index_[hash & (index_.size() - 1)];
    while (*link && (At(*link).hash != hash || CompareText(At(*link).key, key, true) != 0)) {
        link = &At(*link).nextInIndex;
    }
    return link;
}

Value* CHashMap::Find(CStr key) {
    const Link link = *FindLink(key, MapKeyHash(key));
    return link ? &At(link).value : nullptr;
}

Value* CHashMap::FindOrAdd(CStr key) try {
    const uint32_t hash = MapKeyHash(key);
    if (const Link found = *FindLink(key, hash)) return &At(found).value;

    if (block_.cellCount >= index_.size()) GrowIndex();
    if (!free_) {
        nodes_.emplace_back();
        free_ = nodes_.size();
    }
    const Link link = free_;
    Node& node = At(link);
    node.key = key;
    free_ = node.nextInIndex;
    node.serial = ++lastSerial_;
    node.hash = hash;
    node.live = true;
    node.nextInIndex = std::exchange(index_[hash & (index_.size() - 1)], link);
    node.newer = 0;
    node.older = std::exchange(buckets_[hash % buckets_.size()], link);
    if (node.older) At(node.older).newer = link;
    SetCount(block_.cellCount + 1);
    return &node.value;
} catch (const std::bad_alloc&) {
    block_.owner->Fail(Error::ArrayNoMemory);
    return nullptr;
}

bool CHashMap::RemoveKey(CStr key) {
    Link* indexLink = FindLink(key, MapKeyHash(key));
    const Link link = *indexLink;
    if (!link) return false;
    Node& node = At(link);
    *indexLink = node.nextInIndex;
    (node.newer ? At(node.newer).older : buckets_[node.hash % buckets_.size()]) = node.older;
    if (node.older) At(node.older).newer = node.newer;
    node.live = false;
    node.nextInIndex = std::exchange(free_, link);
    SetCount(block_.cellCount - 1);
    if (block_.cellCount == 0) emptiedAt_ = lastSerial_;

    Value removed = std::exchange(node.value, {});
    FreeValue(*block_.owner, removed);
    return true;
}

CHashMap::Entry* CHashMap::NextEntry(Cursor& cursor) {
    const Link link = Resume(cursor);
    if (!link) {
        cursor.position = kEnd;
        return nullptr;
    }
    Node& node = At(link);
    cursor = CursorAt(node.older ? node.older : FirstFrom(node.hash % buckets_.size() + 1));
    return &node;
}

CHashMap::Cursor CHashMap::CursorAt(int32_t position) const {
    if (position == kStart) return {};
    if (position < 1 || static_cast<size_t>(position) > nodes_.size()) return {kEnd};
    const Node& node = nodes_[position - 1];
    return {position, node.hash % buckets_.size(), node.serial};
}

CHashMap::Link CHashMap::Resume(const Cursor& cursor) {
    if (cursor.position == kStart) return FirstFrom(0);
    if (cursor.position == kEnd || cursor.serial <= emptiedAt_) return 0;
    if (At(cursor.position).live && At(cursor.position).serial == cursor.serial) return cursor.position;
    for (Link link = buckets_[cursor.bucket]; link; link = At(link).older) {
        if (At(link).serial < cursor.serial) return link;
    }
    return FirstFrom(cursor.bucket + 1);
}

CHashMap::Link CHashMap::FirstFrom(uint32_t bucket) const {
    const auto found = std::find_if(buckets_.begin() + bucket, buckets_.end(), std::identity());
    return found == buckets_.end() ? 0 : *found;
}

void CHashMap::GrowIndex() {
    index_ = std::vector<Link>(index_.size() * 2);
    for (Link link = 1; link <= nodes_.size(); ++link) {
        Node& node = At(link);
        if (node.live) node.nextInIndex = std::exchange(index_[node.hash & (index_.size() - 1)], link);
    }
}

void CHashMap::SetCount(uint32_t count) { block_.dims[0] = block_.cellCount = count; }

}  // namespace tav
