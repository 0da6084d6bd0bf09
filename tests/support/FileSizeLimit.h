#pragma once

// A limit on the size of every file the process writes, as `ulimit -f` sets it, for as long as
// the object lives. SIGXFSZ is ignored meanwhile, as a host under such a limit does: a write
// that crosses the limit then stores what fits and reports no error, and the next one fails.

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace morthwick::test
{
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        auto limited = saved;
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};
} // namespace morthwick::test
