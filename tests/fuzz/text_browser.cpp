// The text browser over a fuzzed file (repeated to be longer than its work
// buffer) and a fuzzed key sequence, in a fuzzed window: modal until Esc,
// then key by key through the caller's record. It writes nothing but its
// window, its work buffer and the program's data, and leaves no file open.
// One machine serves every input: what an input wrote (all of it where it
// may write, or it fails) is put back as the machine was made, so each
// input starts from the same machine.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/memory_map.h"
#include "program/dos/text_browser.h"
#include "program/screen/screen.h"
#include "fuzz/require.h"
#include "fuzz/toolkit_rig.h"

namespace {

constexpr uint16_t kBufferSegment = 0x5000;
constexpr uint32_t kBufferStart = kBufferSegment << 4;
constexpr uint16_t kEscKey = 0x011B;

// Memory is compared and put back in blocks of this size.
constexpr uint32_t kBlock = 4096;

struct Rig : fuzz::ToolkitRig {
  screen::Screen screen{*machine};
  dos::TextFileBrowser browser{*toolkit, screen};
  std::deque<uint16_t> keys;  // typed while the browser waits modally; Esc once they run out
  bool typing = false;
  std::vector<uint8_t> made = std::vector<uint8_t>(platform::kMemorySize);  // memory as the machine was made
  std::vector<uint8_t> now = std::vector<uint8_t>(platform::kMemorySize);   // and after an input
  Rig() {
    machine->setIdleHook([this] {
      if (!typing) return;
      machine->keyboard().push(keys.empty() ? kEscKey : keys.front());
      if (!keys.empty()) keys.pop_front();
    });
    machine->memory().readBlock(0, 0, made.data(), platform::kMemorySize);
  }
  // Memory after an input, and the blocks it changed.
  std::vector<uint32_t> changedBlocks() {
    machine->memory().readBlock(0, 0, now.data(), platform::kMemorySize);
    std::vector<uint32_t> changed;
    for (uint32_t a = 0; a < platform::kMemorySize; a += kBlock)
      if (std::memcmp(&made[a], &now[a], kBlock) != 0) changed.push_back(a);
    return changed;
  }
  // Those blocks as the machine was made.
  void putBack(const std::vector<uint32_t>& blocks) {
    for (const uint32_t a : blocks) machine->memory().writeBlock(static_cast<uint16_t>(a >> 4), 0, &made[a], kBlock);
  }
};

uint16_t KeyOf(uint8_t b) {
  static constexpr uint16_t kKeys[] = {0x4700, 0x4800, 0x4900, 0x4B00, 0x4D00, 0x4F00,
                                       0x5000, 0x5100, 0x4C00, 0x3B00, 0x1C0D, 0x3920};
  if (b == 0xFF) return kEscKey;
  return b < 0xF0 ? kKeys[b % std::size(kKeys)] : static_cast<uint16_t>(b << 8);
}

// Nothing changed outside the window's cells on page 0, the work buffer,
// the program's data segment, the BIOS data area and DOS's own bytes.
void RequireOnlyAllowedWrites(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                              const std::vector<uint32_t>& changed, int top, int left, int bottom, int right) {
  const uint32_t video = platform::kColourVideoSegment << 4;
  const uint32_t programStart = platform::kProgramSegment << 4;
  const auto within = [](uint32_t block, uint32_t start, uint32_t end) {
    return block >= start && block + kBlock <= end;
  };
  for (const uint32_t block : changed) {
    // Blocks of the work buffer or the program's data may change as they like.
    if (within(block, kBufferStart, kBufferStart + dos::kBrowserBufferBytes) ||
        within(block, programStart, programStart + 0x10000))
      continue;
    for (uint32_t a = block; a < block + kBlock; ++a) {
      if (before[a] == after[a]) continue;
      const bool bda = a >= 0x400 && a < 0x500;
      const bool dosData = a >= (platform::kDosDataSegment << 4) && a < (platform::kCmsDriverSegment << 4);
      const bool program = a >= (platform::kProgramSegment << 4) && a < (platform::kProgramSegment << 4) + 0x10000;
      const bool buffer = a >= kBufferStart && a < kBufferStart + dos::kBrowserBufferBytes;
      bool window = false;
      if (a >= video && a < video + 4000) {
        const int row = static_cast<int>((a - video) / 160) + 1, column = static_cast<int>((a - video) % 160 / 2) + 1;
        window = row >= top && row <= bottom && column >= left && column <= right;
      }
      if (!(bda || dosData || program || buffer || window)) std::fprintf(stderr, "write at %05Xh\n", a);
      Require(bda || dosData || program || buffer || window);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  FuzzedDataProvider in(data, size);
  const int top = in.ConsumeIntegralInRange(1, 25), bottom = in.ConsumeIntegralInRange(top, 25);
  const int left = in.ConsumeIntegralInRange(1, 80), right = in.ConsumeIntegralInRange(left, 80);
  const auto attribute = in.ConsumeIntegral<uint8_t>();
  const auto repeats = in.ConsumeIntegralInRange(1, 200);
  const std::vector<uint8_t> keyBytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 48));
  const std::string piece = in.ConsumeRemainingBytesAsString();
  std::string content;
  for (int i = 0; i < repeats && content.size() < 80'000; ++i) content += piece;
  rig.write("T.TXT", content);

  dos::BrowserRecord record{attribute, static_cast<int16_t>(top), static_cast<int16_t>(left),
                            static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
  // Modal, as the help screen runs it: keys until Esc, then the close.
  rig.keys.clear();
  for (uint8_t b : keyBytes) rig.keys.push_back(KeyOf(b));
  int16_t key = 0, action = dos::kBrowseModal;
  rig.typing = true;
  rig.browser.TextBrowser("T.TXT", key, action, record, kBufferSegment, 0);
  rig.typing = false;
  action = dos::kBrowseClose;
  rig.browser.TextBrowser("T.TXT", key, action, record, kBufferSegment, 0);
  Require(rig.noHandleOpen());

  // Key by key: a start, then one step for each key, the record kept by
  // the caller in between.
  dos::BrowserRecord stepRecord{attribute, static_cast<int16_t>(top), static_cast<int16_t>(left),
                                static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
  rig.keys.clear();
  key = 0;
  action = dos::kBrowseStart;
  rig.browser.TextBrowser("T.TXT", key, action, stepRecord, kBufferSegment, 0);
  for (uint8_t b : keyBytes) {
    if (action != dos::kBrowseStep) break;
    key = static_cast<int16_t>(KeyOf(b) == kEscKey ? 27 : -(KeyOf(b) >> 8));
    rig.browser.TextBrowser("T.TXT", key, action, stepRecord, kBufferSegment, 0);
  }
  action = dos::kBrowseClose;
  rig.browser.TextBrowser("T.TXT", key, action, stepRecord, kBufferSegment, 0);
  Require(rig.noHandleOpen());
  const std::vector<uint32_t> changed = rig.changedBlocks();
  RequireOnlyAllowedWrites(rig.made, rig.now, changed, top, left, bottom, right);
  rig.putBack(changed);
  return 0;
}
