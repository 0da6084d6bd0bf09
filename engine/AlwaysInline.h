#pragma once

// For the small maths functions the per-sample chain calls many times a sample: the compiler
// would otherwise keep some of them out of line in the larger stage functions.
#if defined(__GNUC__)
#define MORTHWICK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define MORTHWICK_ALWAYS_INLINE inline
#endif

// For the large once-a-hop work called from inside the per-sample loop. A function with a single
// caller is otherwise inlined whatever its size (which caller is the only one depends on the
// program linked), and the loop around it then loses its registers.
#if defined(__GNUC__)
#define MORTHWICK_NEVER_INLINE __attribute__((noinline))
#else
#define MORTHWICK_NEVER_INLINE
#endif
