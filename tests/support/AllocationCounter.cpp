/*
 * Replaces the global operator new and delete, and on glibc builds without a sanitizer also
 * malloc, calloc, realloc, memalign, aligned_alloc and posix_memalign, with versions that add to
 * per-thread counters while the thread is armed. The counters only ever grow: an AllocationScope
 * copies them and arms the thread when constructed, reports differences from those copies, and
 * disarms the thread when destroyed. Under a sanitizer only operator new counts, through
 * MORTHWICK_NOTE_NEW.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

// The C functions are counted through glibc's own entry points; the sanitizers bring
// allocators of their own, so under them only operator new is counted.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define MORTHWICK_COUNT_MALLOC 1
#else
#define MORTHWICK_COUNT_MALLOC 0
#endif

// With the C functions counted, operator new (which calls them) must not count a second time.
#if MORTHWICK_COUNT_MALLOC
#define MORTHWICK_NOTE_NEW()
#else
// Expands to a use of `size`, so it only works inside a function whose parameter has that name.
#define MORTHWICK_NOTE_NEW() noteAllocation(size)
#endif

namespace
{
// Plain thread-locals in the executable need no allocation to reach, so the allocator
// replacements below can read them safely.
thread_local bool armed = false;
thread_local int allocations = 0;
thread_local long long bytesAsked = 0;

inline void noteAllocation(std::size_t size)
{
    if (armed)
    {
        ++allocations;
        bytesAsked += static_cast<long long>(size);
    }
}

void* allocateOrThrow(std::size_t size)
{
    MORTHWICK_NOTE_NEW();
    // A zero-byte request asks for one byte, so operator new still returns a distinct, non-null
    // pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    MORTHWICK_NOTE_NEW();
    void* p = nullptr;
    // posix_memalign needs an alignment that is a multiple of sizeof(void*), so on a 64-bit build
    // an alignment of 4 becomes 8. When the C functions are counted, this call reaches the
    // counting posix_memalign below, which is why the macro above does nothing then.
    if (posix_memalign(&p, std::max(sizeof(void*), std::size_t(alignment)), size == 0 ? 1 : size) ==
        0)
        return p;
    throw std::bad_alloc();
}
} // namespace

#if MORTHWICK_COUNT_MALLOC
extern "C"
{
    // glibc's own entry points, so these replacements reach the real allocator instead of calling
    // themselves.
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);

    void* malloc(std::size_t size)
    {
        noteAllocation(size);
        return __libc_malloc(size);
    }
    void* calloc(std::size_t count, std::size_t size)
    {
        noteAllocation(count * size);
        return __libc_calloc(count, size);
    }
    void* realloc(void* p, std::size_t size)
    {
        // Counts as one allocation even when it shrinks the block or when p is null.
        noteAllocation(size);
        return __libc_realloc(p, size);
    }
    void* memalign(std::size_t alignment, std::size_t size)
    {
        noteAllocation(size);
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        noteAllocation(size);
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation(size);
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return 12; // ENOMEM
        *result = p;
        return 0;
    }
    // Frees are not counted; it only forwards to glibc's free.
    void free(void* p)
    {
        __libc_free(p);
    }
}
#endif

void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}
// The nothrow forms return malloc's null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    MORTHWICK_NOTE_NEW();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    MORTHWICK_NOTE_NEW();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow(size, alignment);
}
void operator delete(void* p) noexcept
{
    // Memory from malloc and from posix_memalign can both be released with free, so every form of
    // delete, aligned or not, ends here.
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace morthwick::test
{
// Counts made before this scope existed are left out of count() and bytes().
AllocationScope::AllocationScope() : startCount(allocations), startBytes(bytesAsked)
{
    armed = true;
}

AllocationScope::~AllocationScope()
{
    armed = false;
}

int AllocationScope::count() const
{
    return allocations - startCount;
}

long long AllocationScope::bytes() const
{
    return bytesAsked - startBytes;
}

bool countsMallocToo()
{
    return MORTHWICK_COUNT_MALLOC != 0;
}
} // namespace morthwick::test
