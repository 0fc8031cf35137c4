#pragma once
// An index of records kept elsewhere (in a vector), by a text key: an open
// table of record numbers, so that a folder of many names costs a few
// large blocks and no allocation per name. The caller says what a record's
// key is; a key is inserted once.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <string_view>
#include <vector>

namespace platform {

// With `keepHashes` each slot keeps its key's hash too: twice the room,
// for keys that are long and costly to compare.
template <bool keepHashes>
class FlatIndex {
 public:
  template <class KeyOf>
  std::optional<uint32_t> find(std::string_view key, const KeyOf& keyOf) const {
    if (slots_.empty()) return std::nullopt;
    const auto hash = static_cast<uint32_t>(hashOf(key));
    for (size_t at = hash & mask();; at = (at + 1) & mask()) {
      const Slot slot = slots_[at];
      if (slot.record == 0) return std::nullopt;
      if (slot.sameHash(hash) && keyOf(slot.record - 1) == key) return slot.record - 1;
    }
  }

  template <class KeyOf>
  void insert(uint32_t record, const KeyOf& keyOf) {
    if (2 * (count_ + 1) > slots_.size()) {
      std::vector<Slot> old = std::move(slots_);
      slots_.assign(std::max<size_t>(64, 2 * old.size()), Slot{});
      for (const Slot slot : old)
        if (slot.record != 0) place(slot, slot.hashOr([&] { return hashOf(keyOf(slot.record - 1)); }));
    }
    const auto hash = static_cast<uint32_t>(hashOf(keyOf(record)));
    Slot slot;
    slot.record = record + 1;
    slot.keep(hash);
    place(slot, hash);
    ++count_;
  }

 private:
  struct Hashed {
    uint32_t record = 0;  // record + 1; 0 is free
    uint32_t hash = 0;
    bool sameHash(uint32_t h) const { return hash == h; }
    void keep(uint32_t h) { hash = h; }
    template <class Rehash>
    uint32_t hashOr(const Rehash&) const { return hash; }
  };
  struct Bare {
    uint32_t record = 0;
    bool sameHash(uint32_t) const { return true; }
    void keep(uint32_t) {}
    template <class Rehash>
    uint32_t hashOr(const Rehash& rehash) const { return static_cast<uint32_t>(rehash()); }
  };
  using Slot = std::conditional_t<keepHashes, Hashed, Bare>;

  static size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
  size_t mask() const { return slots_.size() - 1; }
  void place(Slot slot, uint32_t hash) {
    size_t at = hash & mask();
    while (slots_[at].record != 0) at = (at + 1) & mask();
    slots_[at] = slot;
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace platform
