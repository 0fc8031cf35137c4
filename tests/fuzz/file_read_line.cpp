// FileReadLine over a fuzzed file and fuzzed buffer sizes, on the real DOS
// kernel, against the model of what each call gives. Every call moves on,
// so a reader that loops to the end of a short file gets there.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/dos/toolkit.h"
#include "fuzz/line_model.h"
#include "fuzz/toolkit_rig.h"
#include "fuzz/require.h"

namespace {

size_t BufferSize(uint8_t b) {
  static constexpr size_t kEdges[] = {0, 127, 128, 129, 0x7FFF, 0x8000, 0x8001, 40000, 65535, 65536, 70000};
  return b < 0xF0 ? b % 48 + 1 : kEdges[(b - 0xF0) % std::size(kEdges)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ToolkitRig rig;
  FuzzedDataProvider in(data, size);
  std::vector<uint8_t> sizes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 8));
  if (sizes.empty()) sizes.push_back(0x7F);
  const std::string content = in.ConsumeRemainingBytesAsString();
  rig.write("T.ALB", content);

  dos::DosToolkit& t = *rig.toolkit;
  int16_t handle = -1;
  t.FileOpenRead("T.ALB", handle);
  Require(t.LastDosFailed() == 0);
  size_t position = 0;
  // Up to 64 calls; a reader that gets to the end in them must be there.
  bool reachedEnd = false;
  for (size_t call = 0; call < 64; ++call) {
    const size_t n = BufferSize(sizes[call % sizes.size()]);
    std::string buffer(n, ' ');
    const fuzz::ExpectedLine want = fuzz::ReadLineModel(content, position, n);
    const std::string line = t.FileReadLine(handle, buffer);
    Require(line == want.line);
    Require(t.LastDosError() == want.error);
    Require(buffer.size() == n);
    Require(t.FileAtEnd(handle) == (position >= content.size() ? -1 : 0));
    if (position >= content.size()) {
      reachedEnd = true;
      break;
    }
  }
  Require(reachedEnd || content.size() >= 32 ||
          std::any_of(sizes.begin(), sizes.end(), [](uint8_t b) { return BufferSize(b) == 0; }));
  t.FileClose(handle);
  Require(t.LastDosFailed() == 0);
  return 0;
}
