#pragma once
// An index of records kept elsewhere (in a vector), by a text key: an open
// table of record numbers, so that a folder of many names costs a few
// large blocks and no allocation per name. The caller says what a record's
// key is; a key is inserted once. Beside each slot a byte of its key's
// hash is kept, so that a probe seldom has to look at a record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

class FlatIndex {
 public:
  // A key's hash: its bytes taken 8 at a time, each word mixed in by a
  // multiply, and the whole mixed once more, so that the low bits (the
  // slot) and the top byte (the tag) both depend on every byte.
  static uint32_t hashOf(std::string_view key) {
    uint64_t h = 0x9E3779B97F4A7C15u ^ key.size();
    const auto mix = [&h](uint64_t word) {
      h = (h ^ word) * 0xBF58476D1CE4E5B9u;
      h ^= h >> 31;
    };
    size_t at = 0;
    for (; at + 8 <= key.size(); at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, key.data() + at, 8);
      mix(word);
    }
    if (at < key.size()) {
      uint64_t word = 0;
      for (size_t b = at; b < key.size(); ++b)
        word |= static_cast<uint64_t>(static_cast<uint8_t>(key[b])) << (8 * (b - at));
      mix(word);
    }
    h = (h ^ (h >> 29)) * 0x94D049BB133111EBu;
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

  // The record of that key, if there is one (`hash` being its hashOf).
  template <class KeyOf>
  std::optional<uint32_t> find(std::string_view key, const KeyOf& keyOf) const {
    return find(key, hashOf(key), keyOf);
  }
  template <class KeyOf>
  std::optional<uint32_t> find(std::string_view key, uint32_t hash, const KeyOf& keyOf) const {
    if (records_.empty()) return std::nullopt;
    for (size_t at = hash & mask();; at = (at + 1) & mask()) {
      const uint32_t record = records_[at];
      if (record == 0) return std::nullopt;
      if (tags_[at] == tagOf(hash) && keyOf(record - 1) == key) return record - 1;
    }
  }

  template <class KeyOf>
  void insert(uint32_t record, const KeyOf& keyOf) {
    insert(record, hashOf(keyOf(record)), keyOf);
  }
  template <class KeyOf>
  void insert(uint32_t record, uint32_t hash, const KeyOf& keyOf) {
    insertHashed(record, hash, [&keyOf](uint32_t r) { return hashOf(keyOf(r)); });
  }
  // As insert, told each record's hash by `hashOfRecord` (hashes the caller
  // keeps, so that growing hashes no key again).
  template <class HashOfRecord>
  void insertHashed(uint32_t record, uint32_t hash, const HashOfRecord& hashOfRecord) {
    reserveHashed(count_ + 1, hashOfRecord);
    place(record + 1, hash);
    ++count_;
  }

  // Room for `count` records without growing (growing hashes every key again).
  template <class KeyOf>
  void reserve(size_t count, const KeyOf& keyOf) {
    reserveHashed(count, [&keyOf](uint32_t r) { return hashOf(keyOf(r)); });
  }
  template <class HashOfRecord>
  void reserveHashed(size_t count, const HashOfRecord& hashOfRecord) {
    if (2 * count <= records_.size()) return;
    size_t size = std::max<size_t>(64, records_.size());
    while (2 * count > size) size *= 2;
    const std::vector<uint32_t> records = std::move(records_);
    records_.assign(size, 0);
    tags_.assign(size, 0);
    for (const uint32_t record : records)
      if (record != 0) place(record, hashOfRecord(record - 1));
  }

 private:
  static uint8_t tagOf(uint32_t hash) { return static_cast<uint8_t>(hash >> 24); }
  size_t mask() const { return records_.size() - 1; }
  void place(uint32_t record, uint32_t hash) {
    size_t at = hash & mask();
    while (records_[at] != 0) at = (at + 1) & mask();
    records_[at] = record;
    tags_[at] = tagOf(hash);
  }

  std::vector<uint32_t> records_;  // record + 1; 0 is free
  std::vector<uint8_t> tags_;      // the top byte of each record's key's hash
  size_t count_ = 0;
};

}  // namespace platform
