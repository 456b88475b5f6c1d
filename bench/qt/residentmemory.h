#ifndef RESIDENTMEMORY_H
#define RESIDENTMEMORY_H

#include <cstdint>
#include <fstream>
#include <unistd.h>

// The process's resident set, in bytes, as Linux counts it.
inline std::int64_t residentBytes()
{
    std::int64_t totalPages = 0;
    std::int64_t residentPages = 0;
    std::ifstream("/proc/self/statm") >> totalPages >> residentPages;
    return residentPages * sysconf(_SC_PAGESIZE);
}

#endif // RESIDENTMEMORY_H
