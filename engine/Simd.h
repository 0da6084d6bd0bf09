#pragma once

// Which code paths are built, for the engine and the editor alike. The transform, the vocoder's
// bin loops, the reverb and the artwork's pixel lanes have SSE2 paths beside plain ones; the
// plain ones are what a processor without SSE2 runs. A build with MORTHWICK_PLAIN_CODE defined
// takes the plain paths on x86 too, so they can be built and tested here.
#if !defined(MORTHWICK_PLAIN_CODE) &&                                                              \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define MORTHWICK_SSE2 1
#include <emmintrin.h>
#else
#define MORTHWICK_SSE2 0
#endif
