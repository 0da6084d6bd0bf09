#pragma once

// Shares a run of rows among worker threads for the artwork's per-pixel passes. Each row is
// computed by exactly one thread and by the same code whatever the thread count, so the result
// does not depend on how many threads there are.

#include <functional>

// The number of threads the artwork uses: the machine's cores, at most eight, at least one.
int artworkThreadCount();

// Calls work(firstRow, endRow) for consecutive bands of rows that cover 0 .. rows - 1, on up to
// `threads` threads (the calling thread is one of them); returns when every band is done.
void forEachRowBand(int rows, int threads, const std::function<void(int, int)>& work);
