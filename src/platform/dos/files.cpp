// Handle functions: open, close, read, move the file pointer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos/services.h"
#include "platform/machine.h"

namespace platform {

namespace {

// A closed or failing descriptor counts as size 0, and a file past 4 GiB is held at UINT32_MAX,
// since the file pointer has only 32 bits.
uint32_t sizeOf(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return 0;
  return st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
}

}  // namespace

void DosServices::openFile(Regs& r) {
  const uint8_t mode = r.al();
  const uint8_t access = mode & 0x07;
  // From version 3 on, bits 0-2 are the access (0-2), bit 3 must be clear and bits 4-6 hold a
  // sharing mode up to 4; before that the whole byte must be 0-2. So 42h passes as access 2,
  // sharing 4 under version 3, but is refused under version 2.
  if (config_.versionMajor >= 3 ? (access > 2 || (mode & 0x08) != 0 || ((mode >> 4) & 0x07) > 4) : mode > 2)
    throw DosFailure{doserr::kInvalidAccess};
  const std::string text = readPath(r.ds, r.dx);
  DosPath p;
  if (text.find_first_not_of(' ') == std::string::npos) throw DosFailure{doserr::kFileNotFound};
  if (!splitDosPath(text, p)) throw DosFailure{doserr::kPathNotFound};
  if (p.parts.empty() || p.trailingSeparator) throw DosFailure{doserr::kPathNotFound};
  const Place pl = walk(p, p.parts.size() - 1, doserr::kPathNotFound);
  const Component c = parseComponent(p.parts.back(), false);
  if (c.kind != ComponentKind::Name) throw DosFailure{doserr::kFileNotFound};
  // The handle is looked for before the name is, so a full table gives error 04h even when the
  // file does not exist.
  const int n = freeHandle();
  if (n < 0) throw DosFailure{doserr::kTooManyOpenFiles};
  Handle h;
  h.access = access;
  h.drive = pl.drive;
  // Only the eight base-name characters of the form are compared, so an extension does not turn a
  // device name into a file name.
  if (isDeviceName(c.form.substr(0, 8))) {  // devices are present in every folder
    h.kind = c.form.substr(0, 3) == "CON" ? HandleKind::Console : HandleKind::Null;
    setHandle(n, h);
    r.ax = static_cast<uint16_t>(n);
    return;
  }
  const std::optional<FolderEntry> listed = lookUp(pl, c.form);
  if (!listed) throw DosFailure{doserr::kFileNotFound};
  if (const auto made = splitExtraKey(listed->hostName)) {  // made now, or kept
    if (access != 0) throw DosFailure{doserr::kAccessDenied};
    h.kind = HandleKind::File;
    h.made = madeBytes(pl, *made);
    if (h.made == nullptr) throw DosFailure{doserr::kFileNotFound};
    h.size = static_cast<uint32_t>(h.made->size());
    setHandle(n, h);
    r.ax = static_cast<uint16_t>(n);
    return;
  }
  // The listing is kept between requests; the file's own state (its size,
  // its permissions) is taken afresh.
  FolderEntry fresh = *listed;
  if (refreshEntry(hostPath(pl), drives_[static_cast<size_t>(pl.drive)]->root, fresh) != EntryState::Shown)
    throw DosFailure{doserr::kFileNotFound};
  const FolderEntry* e = &fresh;
  if ((e->attributes & kAttrDirectory) != 0) throw DosFailure{doserr::kAccessDenied};
  if (access != 0 && (e->attributes & kAttrReadOnly) != 0) throw DosFailure{doserr::kAccessDenied};
  // Access 1 only writes, so an unreadable file is refused just for the modes that read.
  if (access != 1 && !e->readable) throw DosFailure{doserr::kAccessDenied};
  h.kind = HandleKind::File;
  h.size = e->size;
  if (access != 1) {  // the file is never written: write access needs no host descriptor
    const std::string path = hostPath(pl, e->hostName);
    const std::string& root = drives_[static_cast<size_t>(pl.drive)]->root;
    int fd = -1;
    const int err = diskAccess(pl.drive, kAreaDirectory, [&] {
      // Closing what an earlier run opened lets diskAccess run this step again without leaking a
      // descriptor.
      if (fd >= 0) close(fd);
      fd = -1;
      return openInsideRoot(path, root, fd);
    });
    if (err != 0) throw DosFailure{dosCodeOf(err, doserr::kFileNotFound)};
    h.fd = fd;
  }
  // The handle is filled in last, after every check that can throw, so a refused open leaves the
  // table as it was.
  setHandle(n, h);
  r.ax = static_cast<uint16_t>(n);
}

// Succeeds without looking at the path: the handle is of kind Dead, from which reads get 0 bytes.
void DosServices::openIgnored(Regs& r) {
  const int n = freeHandle();
  if (n < 0) throw DosFailure{doserr::kTooManyOpenFiles};
  Handle h;
  h.kind = HandleKind::Dead;
  h.access = r.al() & 0x07;
  setHandle(n, h);
  r.ax = static_cast<uint16_t>(n);
  r.setCarry(false);
}

void DosServices::closeFile(Regs& r) {
  Handle* h = handle(r.bx);
  if (h->kind == HandleKind::File) {
    const int err = diskAccess(h->drive, kAreaDirectory, [h] {
      if (h->fd < 0) return 0;
      const int rc = close(h->fd);
      // Forgotten before the result is judged, so that a second run cannot close a number the host
      // has since given to another file.
      h->fd = -1;
      return rc == 0 || errno == EINTR ? 0 : errno;
    });
    if (err != 0) throw DosFailure{doserr::kInvalidHandle};
  }
  setHandle(r.bx, Handle{});
}

// Unlike closeFile, a handle number outside the table is no error here.
void DosServices::closeIgnored(Regs& r) {
  if (r.bx < handles_.size()) {
    Handle& h = handles_[r.bx];
    if (h.fd >= 0) close(h.fd);
    setHandle(r.bx, Handle{});
  }
  r.setCarry(false);
}

void DosServices::readFile(Regs& r) {
  Handle* h = handle(r.bx);
  if (h->access == 1) throw DosFailure{doserr::kAccessDenied};
  const uint16_t count = roomInSegment(r.dx, r.cx);
  // Returning before the kind is looked at keeps a console read of 0 bytes from waiting for a
  // line.
  if (count == 0) {
    r.ax = 0;
    return;
  }
  switch (h->kind) {
    case HandleKind::Console: r.ax = readConsole(r.ds, r.dx, count); return;
    case HandleKind::Null:
    case HandleKind::Dead: r.ax = 0; return;
    default: break;
  }
  if (h->made != nullptr) {
    const size_t size = h->made->size();
    // The position may lie past the end after movePointer. With size 100, position 90 and count
    // 64, got is 10; the next read gets 0.
    const size_t got = h->position < size ? std::min<size_t>(count, size - h->position) : 0;
    storeInSegment(r.ds, r.dx, h->made->data() + std::min<size_t>(h->position, size), got);
    h->position += static_cast<uint32_t>(got);
    r.ax = static_cast<uint16_t>(got);
    return;
  }
  // The data goes through a host buffer, so a failed read changes neither the program's memory nor
  // the position.
  std::vector<uint8_t> buffer(count);
  size_t got = 0;
  const int err = diskAccess(h->drive, kAreaData, [&] {
    got = 0;
    while (got < count) {
      // pread leaves the descriptor's own offset alone, so a repeated run starts again at
      // h->position; the loop gathers short reads until count is met or the file ends.
      const ssize_t n =
          pread(h->fd, buffer.data() + got, count - got, static_cast<off_t>(h->position) + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    return 0;
  });
  if (err != 0) throw DosFailure{doserr::kAccessDenied};
  storeInSegment(r.ds, r.dx, buffer.data(), got);
  h->position += static_cast<uint32_t>(got);
  r.ax = static_cast<uint16_t>(got);
}

void DosServices::readIgnored(Regs& r) {
  r.ax = 0;
  r.setCarry(false);
}

void DosServices::movePointer(Regs& r) {
  Handle* h = handle(r.bx);
  if (r.al() > 2) throw DosFailure{doserr::kInvalidFunction};
  if (h->kind == HandleKind::Console || h->kind == HandleKind::Null) {
    r.ax = 0;
    r.dx = 0;
    return;
  }
  // CX:DX is one signed distance: FFFFh:FFF6h is -10, which from an end of 100 gives position 90,
  // returned as DX 0, AX 90.
  const int32_t distance = static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
  // With a descriptor the end is asked of the host each time, so growth since the open counts;
  // without one the size noted at the open serves.
  const uint32_t end = h->fd >= 0 ? sizeOf(h->fd) : h->size;
  const uint32_t base = r.al() == 0 ? 0 : r.al() == 1 ? h->position : end;
  // Before the start is no error: the position wraps to a large number and
  // reads there give nothing.
  h->position = base + static_cast<uint32_t>(distance);
  r.ax = static_cast<uint16_t>(h->position);
  r.dx = static_cast<uint16_t>(h->position >> 16);
}

}  // namespace platform
