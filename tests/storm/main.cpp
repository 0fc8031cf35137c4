// storm [--seed N] [--events N]: the storm over the whole program, from
// the command line. Prints what it played; on a broken invariant, what
// broke with the events before it and the screen, and exits 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "storm/storm.h"

int main(int argc, char** argv) {
  uint64_t seed = 1, events = 1'000'000;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--events") == 0 && hasValue) {
      events = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--seed N] [--events N]\n", argv[0]);
      return 2;
    }
  }
  const storm::StormResult r = storm::RunStorm(seed, events);
  std::printf("seed %llu: %llu events, %llu program runs, %llu waits of the list checked\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(r.events),
              static_cast<unsigned long long>(r.runs), static_cast<unsigned long long>(r.checks));
  if (!r.ok) {
    std::fprintf(stderr, "%s", r.failure.c_str());
    return 1;
  }
  return 0;
}
