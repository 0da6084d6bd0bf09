#pragma once

// Counts heap allocations, and the bytes they ask for, made on the current thread while a scope is
// armed. The program that links AllocationCounter.cpp (the tests and the benchmarks alike) has
// its global operator new and the C allocation functions replaced by counting versions.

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
    // The bytes those allocations asked for (a realloc counts its new size).
    long long bytes() const;

private:
    int startCount;
    long long startBytes;
};

// False where the C functions cannot be replaced; operator new is counted anyway.
bool countsMallocToo();
} // namespace morthwick::test
