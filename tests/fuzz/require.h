#pragma once
// A broken invariant in a fuzz target: say which, then crash so that
// libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#define Require(ok) ((ok) ? void() : (std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #ok), std::abort()))
