#pragma once

// For the small maths functions the per-sample chain calls many times a sample: the compiler
// would otherwise keep some of them out of line in the larger stage functions.
#if defined(__GNUC__)
#define MORTHWICK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define MORTHWICK_ALWAYS_INLINE inline
#endif
