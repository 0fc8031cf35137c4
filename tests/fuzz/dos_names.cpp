// The DOS kernel's path and name handling: fuzzed DOS names through open,
// change directory, find first/next and the current directory, against a
// folder tree with long, lower-case and colliding names, a symbolic link
// loop, links that lead out of the mount, and a pipe. Nothing outside the
// mount is ever read, every name DOS gives back is a valid 8.3 name, and
// the short names of fuzzed host names are unique, do not depend on the
// order the host lists them in, and stay with their names as a folder
// changes.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/folder.h"
#include "platform/dos/kernel.h"
#include "platform/dos/names.h"
#include "platform/dos/paths.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "support/temp_tree.h"
#include "fuzz/require.h"

namespace {

using platform::Regs;

constexpr uint16_t kSeg = platform::kProgramSegment;
constexpr uint16_t kBuffer = 0x4000;
constexpr char kOutside[] = "OUTSIDE";

// The tree and the machine live for the whole run; each input starts from
// the root of C: with no file open.
struct Rig {
  harness::TempTree tree;
  std::unique_ptr<platform::Machine> machine;

  Rig() {
    for (const char* name : {"mount/ROCK.CMS", "mount/Long file name.cms", "mount/lower.alb", "mount/a b.cms",
                             "mount/Collision name number 1.cms", "mount/Collision name number 2.cms",
                             "mount/dots.in.name.cms", "mount/sub/INNER.ALB", "mount/sub/deep/x.txt",
                             "mount/Sub Folder Long/song.cms", "mount/sub/deep/deeper/deepest/end.cms"})
      tree.file(name, std::string("inside ") + name);
    tree.file("outside/secret.txt", std::string(kOutside) + " secret");
    tree.file("mount2/D.CMS", "inside drive d");
    tree.link("loop", "mount/loop");
    tree.link("../outside", "mount/up");
    tree.link("../outside/secret.txt", "mount/secret.cms");
    tree.link("ROCK.CMS", "mount/inlink.cms");
    tree.link("../../mount", "mount/sub/back");
    mkfifo(tree.path("mount/pipe.cms").c_str(), 0600);
    platform::MachineConfig config;
    config.dos.drives.push_back({'C', tree.path("mount"), false, ""});
    config.dos.drives.push_back({'D', tree.path("mount2"), false, "LABEL"});
    config.dos.drives.push_back({'E', tree.path("mount"), true, ""});  // not ready
    config.dos.currentDrive = 'C';
    config.cms.vector = std::nullopt;
    machine = std::make_unique<platform::Machine>(config);
    // A read of CON waits for a line: the user types Enter.
    machine->setIdleHook([this] { machine->keyboard().push(0x1C0D); });
  }

  Regs call(Regs r) {
    r.ds = r.ds ? r.ds : kSeg;
    machine->interrupt(0x21, r);
    return r;
  }
  std::string asciiz(uint16_t offset, size_t limit) {
    std::string s;
    for (size_t i = 0; i < limit; ++i) {
      const uint8_t c = machine->memory().read8(kSeg, static_cast<uint16_t>(offset + i));
      if (c == 0) return s;
      s += static_cast<char>(c);
    }
    return s + "<unterminated>";
  }
  void reset() {
    for (uint16_t h = 5; h < 20; ++h) call({.ax = 0x3E00, .bx = h});
    putName(0x0200, "C:\\", true);
    call({.ax = 0x3B00, .dx = 0x0200});
    putName(0x0200, "D:\\", true);
    call({.ax = 0x3B00, .dx = 0x0200});
  }
  // The name at kSeg:offset, with or without its 0, over a field of 'A's.
  void putName(uint16_t offset, const std::string& name, bool terminated) {
    auto& m = machine->memory();
    for (uint16_t i = 0; i < 300; ++i) m.write8(kSeg, static_cast<uint16_t>(offset + i), 'A');
    for (size_t i = 0; i < name.size(); ++i)
      m.write8(kSeg, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(name[i]));
    if (terminated) m.write8(kSeg, static_cast<uint16_t>(offset + name.size()), 0);
  }
};

bool ValidShortName(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  for (const std::string& part : {base, ext})
    for (char c : part)
      if (!platform::isDosNameChar(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'z')) return false;
  return true;
}

void CheckNameFunctions(const std::string& text) {
  platform::DosPath path;
  if (platform::splitDosPath(text, path)) Require(path.drive >= -1 && path.drive < 26);
  for (bool wildcards : {false, true}) {
    const platform::Component c = platform::parseComponent(text, wildcards);
    if (c.kind != platform::ComponentKind::Name) continue;
    Require(c.form.size() == platform::kNameFormSize);
    if (!wildcards) {
      // A plain name shows as itself and matches itself.
      const std::string shown = platform::displayName(c.form);
      Require(platform::nameForm(shown) == c.form);
      Require(platform::formMatches(c.form, c.form));
    }
  }
  // Host names split at '/': unique, valid short names whatever order the
  // host gives them in.
  std::set<std::string> unique;
  for (size_t start = 0; start <= text.size() && unique.size() < 40;) {
    const size_t end = std::min(text.find('/', start), text.size());
    const std::string host = text.substr(start, end - start);
    if (!host.empty() && host != "." && host != ".." && host.find('\0') == std::string::npos) unique.insert(host);
    start = end + 1;
  }
  std::vector<std::string> names(unique.begin(), unique.end());
  const std::vector<std::string> forward = platform::assignShortNames(names);
  std::reverse(names.begin(), names.end());
  std::vector<std::string> backward = platform::assignShortNames(names);
  std::reverse(backward.begin(), backward.end());
  Require(forward == backward);
  Require(std::set<std::string>(forward.begin(), forward.end()).size() == forward.size());
  for (const std::string& n : forward) Require(ValidShortName(n));

  // Met in a running program: the first half, then all, then the second
  // half with names the first half never had. A name keeps its short name
  // once given, and a short name once given is never another's.
  std::vector<std::string> all(unique.begin(), unique.end());
  const auto half = static_cast<std::ptrdiff_t>(all.size() / 2);
  const std::vector<std::string> first(all.begin(), all.begin() + half);
  std::vector<std::string> later(all.begin() + half, all.end());
  for (const std::string& n : first)
    if (!unique.count(n + "~later")) later.push_back(n + "~later");
  platform::ShortNameTable table;
  std::map<std::string, std::string> given;  // host name -> short name
  std::map<std::string, std::string> owner;  // short name -> host name
  const std::vector<std::string>* const meetings[] = {&first, &all, &later};
  for (const std::vector<std::string>* met : meetings) {
    const std::vector<std::string> shortNames = table.assign(*met);
    Require(shortNames.size() == met->size());
    Require(std::set<std::string>(shortNames.begin(), shortNames.end()).size() == shortNames.size());
    for (size_t i = 0; i < met->size(); ++i) {
      const std::string& host = (*met)[i];
      Require(ValidShortName(shortNames[i]));
      Require(!given.count(host) || given[host] == shortNames[i]);
      Require(!owner.count(shortNames[i]) || owner[shortNames[i]] == host);
      given[host] = shortNames[i];
      owner[shortNames[i]] = host;
    }
  }
}

// The current directory of a drive (0: the current one) reads back as a
// DOS path of valid names.
void CheckCurrentDirectory(Rig& rig, uint8_t drive) {
  const Regs r = rig.call({.ax = 0x4700, .dx = drive, .si = kBuffer});
  if (r.carry()) return;
  const std::string cwd = rig.asciiz(kBuffer, 80);
  Require(cwd.size() <= platform::kMaxDirectoryText);
  for (size_t start = 0; !cwd.empty() && start <= cwd.size();) {
    const size_t end = std::min(cwd.find('\\', start), cwd.size());
    Require(ValidShortName(cwd.substr(start, end - start)));
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  rig.reset();
  FuzzedDataProvider in(data, size);
  std::vector<uint16_t> handles;
  for (int request = 0; request < 12 && in.remaining_bytes() > 0; ++request) {
    const auto op = in.ConsumeIntegral<uint8_t>();
    const std::string name = in.ConsumeRandomLengthString(160);
    // Most names sit in the middle of the segment; some run to its end.
    const uint16_t at =
        (op & 0x80) ? static_cast<uint16_t>(0x10000 - std::min<size_t>(name.size() + 1, 0x100)) : uint16_t{0x0200};
    rig.putName(at, name, (op & 0x40) == 0);
    switch (op & 7) {
      case 0: {  // open
        const Regs r = rig.call({.ax = static_cast<uint16_t>(0x3D00 | (in.ConsumeIntegral<uint8_t>() % 3)), .dx = at});
        if (!r.carry()) {
          Require(r.ax >= 5 && r.ax < 20);
          handles.push_back(r.ax);
        }
        break;
      }
      case 1:  // change directory
        rig.call({.ax = 0x3B00, .dx = at});
        break;
      case 2: {  // a whole search
        Regs r = rig.call({.ax = 0x4E00, .cx = in.ConsumeIntegral<uint8_t>(), .dx = at});
        for (int n = 0; !r.carry() && n < 64; ++n) {
          const std::string found = rig.asciiz(0x80 + 0x1E, 13);
          const uint8_t attributes = rig.machine->memory().read8(kSeg, 0x80 + 0x15);
          if (!(attributes & platform::kAttrLabel) && found != "." && found != "..") Require(ValidShortName(found));
          r = rig.call({.ax = 0x4F00});
        }
        break;
      }
      case 3: {  // read from an open file: never a byte from outside the mount
        if (handles.empty()) break;
        const uint16_t h = handles[in.ConsumeIntegralInRange<size_t>(0, handles.size() - 1)];
        const Regs r =
            rig.call({.ax = 0x3F00, .bx = h, .cx = in.ConsumeIntegralInRange<uint16_t>(0, 4096), .dx = kBuffer});
        if (!r.carry()) {
          std::string got(r.ax, '\0');
          rig.machine->memory().readBlock(kSeg, kBuffer, got.data(), r.ax);
          Require(got.find(kOutside) == std::string::npos);
        }
        break;
      }
      case 4: {  // move the pointer
        if (handles.empty()) break;
        const uint16_t h = handles[in.ConsumeIntegralInRange<size_t>(0, handles.size() - 1)];
        const auto d = in.ConsumeIntegral<uint32_t>();
        rig.call({.ax = static_cast<uint16_t>(0x4200 | in.ConsumeIntegralInRange<uint8_t>(0, 3)),
                  .bx = h,
                  .cx = static_cast<uint16_t>(d >> 16),
                  .dx = static_cast<uint16_t>(d)});
        break;
      }
      case 5: {  // close any handle from 5 up
        const auto h = in.ConsumeIntegralInRange<uint16_t>(5, 30);
        const Regs r = rig.call({.ax = 0x3E00, .bx = h});
        if (!r.carry()) std::erase(handles, h);
        break;
      }
      default: CheckNameFunctions(name); break;
    }
    CheckCurrentDirectory(rig, 0);
  }
  for (uint8_t drive = 1; drive <= 5; ++drive) CheckCurrentDirectory(rig, drive);
  return 0;
}
