#pragma once

// Counts heap allocations made on the current thread while a scope is armed. The program that
// links AllocationCounter.cpp has its global operator new and the C allocation functions
// replaced by counting versions.

namespace morthwick::test
{
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    // Allocations (operator new, malloc, calloc, realloc, aligned forms) since construction.
    int count() const;

private:
    int startCount;
};

// False where the C functions cannot be replaced; operator new is counted anyway.
bool countsMallocToo();
} // namespace morthwick::test
