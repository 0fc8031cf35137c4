#pragma once
// The inside of the emulated DOS: its state and one small handler per
// INT 21h function, dispatched on AH through a table.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/config.h"
#include "platform/dos/errors.h"
#include "platform/dos/folder.h"
#include "platform/dos/kernel.h"
#include "platform/dos/made_files.h"
#include "platform/dos/paths.h"
#include "platform/regs.h"

namespace platform {

class Machine;
class DosServices;

struct DosFunction {
  uint8_t number;
  void (DosServices::*handler)(Regs&);
  // The codes AX may carry on failure; any other condition is reported as
  // the last one. Empty: the function has no carry convention.
  std::string_view errors;
  uint8_t failCode;  // after a fail answer to INT 24h or another device failure
  uint8_t since;     // the first DOS major version that has it
  bool disk;         // can meet critical errors
  // What the function gives when INT 24h answered ignore (null: no disk).
  void (DosServices::*ignored)(Regs&);
};

// Thrown by a disk access whose critical error the handler ignored.
struct CriticalIgnored {};

class DosServices {
 public:
  DosServices(Machine& machine, const DosConfig& config);
  ~DosServices();
  DosServices(const DosServices&) = delete;
  DosServices& operator=(const DosServices&) = delete;

  void service(Regs& r);
  void injectCritical(uint8_t function, const CriticalFault& fault);
  void injectExtended(uint8_t function, uint16_t code);
  void injectHost(uint8_t function, int hostErrno);
  void clearFaults();

 private:
  struct Drive {
    DriveMount mount;
    std::string root;                // real host path of the drive's root
    bool given = false;              // a folder of given files
    std::vector<std::string> files;  // theirs, below "/"
    std::vector<std::string> cwdHost, cwdDos;
  };
  struct Place {  // a folder of a drive
    int drive;
    std::vector<std::string> host, dos;
  };
  enum class HandleKind : uint8_t { Free, Console, Null, File, Dead };
  struct Handle {
    HandleKind kind = HandleKind::Free;
    int fd = -1;
    uint8_t access = 0;  // 0 read, 1 write, 2 both
    uint32_t position = 0;
    uint32_t size = 0;  // the file's size when it has no host descriptor (write only, or made)
    int drive = 0;
    std::shared_ptr<const std::vector<uint8_t>> made;  // a made file's bytes (extra_files.h)
  };
  // A search runs through the specials, then the listing, as they were at
  // find first; a place in it counts both.
  struct Search {
    uint16_t id;
    int drive;
    std::string folder;  // host path of the folder searched
    Listing listing;
    std::vector<FolderEntry> specials;  // the label, "." and ".."
    NameForm pattern;
    uint8_t mask;
  };

  // Handlers, one per function.
  void readCharEcho(Regs& r);      // 01h
  void writeChar(Regs& r);         // 02h
  void directConsole(Regs& r);     // 06h
  void readCharRaw(Regs& r);       // 07h
  void readChar(Regs& r);          // 08h
  void inputStatus(Regs& r);       // 0Bh
  void currentDrive(Regs& r);      // 19h
  void setTransferArea(Regs& r);   // 1Ah
  void setVector(Regs& r);         // 25h
  void transferArea(Regs& r);      // 2Fh
  void version(Regs& r);           // 30h
  void getVector(Regs& r);         // 35h
  void changeDirectory(Regs& r);   // 3Bh
  void openFile(Regs& r);          // 3Dh
  void closeFile(Regs& r);         // 3Eh
  void readFile(Regs& r);          // 3Fh
  void movePointer(Regs& r);       // 42h
  void currentDirectory(Regs& r);  // 47h
  void allocateMemory(Regs& r);    // 48h
  void freeMemory(Regs& r);        // 49h
  void terminateProgram(Regs& r);  // 4Ch
  void findFirst(Regs& r);         // 4Eh
  void findNext(Regs& r);          // 4Fh
  void extendedError(Regs& r);     // 59h
  void pspAddress(Regs& r);        // 62h
  // Results after an ignored critical error.
  void changeIgnored(Regs& r);
  void openIgnored(Regs& r);
  void closeIgnored(Regs& r);
  void readIgnored(Regs& r);
  void findFirstIgnored(Regs& r);
  void findNextIgnored(Regs& r);

  static const std::array<DosFunction, 25> kFunctions;
  const DosFunction* function(uint8_t number) const;
  static uint16_t reportedCode(const DosFunction& f, uint16_t extended);
  void fail(Regs& r, const DosFunction& f, uint16_t extended);

  // Program start.
  void buildPsp();
  void buildEnvironment();

  // Drives and paths.
  void mountDrives();
  Drive* drive(int number);
  Drive& driveOf(const DosPath& p);  // throws invalid drive
  std::string hostPath(const Place& place, const std::string& name = {}) const;
  std::string readPath(uint16_t segment, uint16_t offset) const;  // throws path not found
  const FolderListing& listing(const Place& place);               // a disk access
  // The listing of a folder with every entry `pattern` may match.
  Listing keptListing(const Place& place, std::string_view pattern = kEveryForm);
  static uint16_t dosCodeOf(int hostErrno, uint16_t notFound);
  // Walks the first `count` components from the drive's root or current
  // folder; a component that is missing or not a folder gives `missing`.
  Place walk(const DosPath& p, size_t count, uint16_t missing);
  // The entry of that name as listed (kind and names only), if there is
  // one; an album's part is found by the name its album gave it.
  std::optional<FolderEntry> lookUp(const Place& place, const NameForm& form);
  std::optional<FolderEntry> besideGivenAlbums(const Place& place, const NameForm& form);

  // Made files (extra_files.h): the bytes a made entry opens as (null: not
  // there); its find-record fields, or false when a search passes it over.
  std::shared_ptr<const std::vector<uint8_t>> madeBytes(const Place& place, const ExtraKey& key);
  bool describeMade(const Search& s, const ExtraKey& key, FolderEntry& e);
  std::string givenAlbum(const Place& place);
  std::shared_ptr<const ExtraMade> makeNow(const std::string& folder, int driveNumber, std::string_view source);
  bool mayMakeAlbum(const std::string& folder, int driveNumber, std::string_view source);

  // Disk accesses and critical errors. Areas of AH bits 1-2.
  static constexpr uint8_t kAreaDirectory = 2, kAreaData = 3;
  // Runs one disk access of the running request on `driveNumber`: armed
  // faults and a drive that is not ready raise INT 24h before `op` runs, an
  // EIO-like errno from `op` after. Gives 0 or the errno of a failure that
  // is no device failure; throws CriticalIgnored or DosFailure (fail), or
  // ends the program (abort).
  int diskAccess(int driveNumber, uint8_t area, const std::function<int()>& op);
  uint8_t raiseCritical(int driveNumber, uint8_t area, const CriticalFault& fault);
  void recordError(uint16_t code) { lastError_ = describeError(code); }

  // Handles.
  Handle* handle(uint16_t number);  // throws invalid handle
  int freeHandle() const;
  void setHandle(int number, const Handle& h);

  // The program's buffers. DOS copies into a buffer with the 8086's string
  // moves, so a copy wraps at the end of the buffer's segment; a read never
  // runs past it (the count is cut to the bytes left in the segment).
  void storeInSegment(uint16_t segment, uint16_t offset, const void* from, size_t count);
  static uint16_t roomInSegment(uint16_t offset, uint16_t count);

  // Console.
  uint16_t readKey(bool ctrlCCheck);
  void ctrlC();
  void output(uint8_t c);
  uint8_t nextInputChar(bool ctrlCCheck, bool echo);
  uint16_t readConsole(uint16_t segment, uint16_t offset, uint16_t count);

  // Directory searches: the first match at or after place `from` that DOS
  // shows, described as the find record gives it, with its place.
  bool nextMatch(const Search& s, size_t from, FolderEntry& match, size_t& at);
  void writeFindRecord(const Search& s, size_t index, const FolderEntry& e, const NameForm& pattern, uint8_t mask);

  Machine& machine_;
  DosConfig config_;
  std::array<std::optional<Drive>, 26> drives_;
  int currentDrive_ = 2;
  FarPtr dta_;
  std::array<Handle, 20> handles_;
  std::deque<Search> searches_;
  uint16_t nextSearchId_ = 1;
  std::map<uint16_t, uint16_t> blocks_;  // segment -> paragraphs
  FolderStore folders_;
  MadeFiles made_;
  std::map<std::string, Listing> listingCache_;  // within one request: each folder is looked at once
  ExtendedError lastError_;
  std::optional<uint8_t> pendingScan_;
  std::string consoleLine_;  // the rest of a line typed for handle reads

  // The running request.
  uint8_t function_ = 0;
  int retries_ = 0;
  bool inCritical_ = false;
  std::map<uint8_t, std::deque<CriticalFault>> criticalFaults_;
  std::map<uint8_t, std::deque<uint16_t>> extendedFaults_;
  std::map<uint8_t, std::deque<int>> hostFaults_;
  FarPtr deviceHeader_;
};

}  // namespace platform
