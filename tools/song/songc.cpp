// Build-time tool: makes the demo songs and album.
//   mt_songc song NOTES OUT.CMS
//   mt_songc album OUT.ALB NAME...
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "song/song_compiler.h"

namespace {

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that did not open leaves the stream failed, so this test reports that as well.
  return static_cast<bool>(out);
}

}  // namespace

// Exits with 0 when the output was written, 1 when a file or the note list failed, and 2 when the
// arguments fit neither form.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "song") {
    std::ifstream in(args[1], std::ios::binary);
    if (!in) {
      std::cerr << args[1] << ": cannot read\n";
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const auto result = host::compileSong(text.str());
    // Errors read as path:line: message. The output is opened only after a good compile, so a
    // faulty note list leaves an existing song as it was.
    if (const auto* e = std::get_if<host::SongError>(&result)) {
      std::cerr << args[1] << ":" << e->line << ": " << e->message << "\n";
      return 1;
    }
    const auto& song = std::get<std::vector<uint8_t>>(result);
    if (!writeFile(args[2], std::string(song.begin(), song.end()))) {
      std::cerr << args[2] << ": cannot write\n";
      return 1;
    }
    return 0;
  }
  // At least one song name is required; the names go into the album in the order given.
  if (args.size() >= 3 && args[0] == "album") {
    if (!writeFile(args[1], host::albumText({args.begin() + 2, args.end()}))) {
      std::cerr << args[1] << ": cannot write\n";
      return 1;
    }
    return 0;
  }
  std::cerr << "usage: mt_songc song NOTES OUT.CMS | mt_songc album OUT.ALB NAME...\n";
  return 2;
}
