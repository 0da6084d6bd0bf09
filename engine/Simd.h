#pragma once

// Which code paths the engine compiles. The transform, the vocoder's bin loops and the reverb
// have hand-written SSE2 paths beside plain ones; the plain ones are what a processor without
// SSE2 runs. A build with MORTHWICK_PLAIN_CODE defined takes the plain paths on x86 too, so
// they can be built and tested here.
#if defined(__SSE2__) && !defined(MORTHWICK_PLAIN_CODE)
#define MORTHWICK_SSE2 1
#else
#define MORTHWICK_SSE2 0
#endif
