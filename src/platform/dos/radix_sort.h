#pragma once
// Sorting the many records of a folder by a key of a few bytes: a stable
// sort one byte at a time, the last byte first, that passes over any byte
// all records share (a folder's names often differ in a few places only).
// It reads and moves each record once a byte, where a comparing sort of
// many thousands compares each some fourteen times.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

// Sorts `records` by the bytes byteOf(record, 0) .. byteOf(record, width -
// 1), the first the most significant; records of equal keys keep their
// order.
template <class Record, class ByteOf>
void radixSort(std::vector<Record>& records, size_t width, const ByteOf& byteOf) {
  std::vector<Record> sorted;
  for (size_t b = width; b-- > 0;) {
    std::array<size_t, 256> count{};
    for (const Record& r : records) ++count[byteOf(r, b)];
    if (std::find(count.begin(), count.end(), records.size()) != count.end()) continue;  // one byte for all
    size_t at = 0;
    for (size_t& c : count) at += std::exchange(c, at);  // where each byte's records begin
    sorted.resize(records.size());
    for (const Record& r : records) sorted[count[byteOf(r, b)]++] = r;
    records.swap(sorted);
  }
}

}  // namespace platform
