// What the excel fuzz target (excel_fuzzer.cpp) and the program
// fuzz_excel_library (excel_library.cpp) exchange through two pipes: a path
// (a 32-bit length, then its bytes) one way, how the child given the path
// ended (its wait status, 32 bits) the other way.
#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace excellibrary {

// How a child ends when the sanitizer finds the library misusing its own
// memory (freeing twice or through a wild pointer), and when the library
// wants more memory than a child has.
constexpr int kMisuseExit = 86;
constexpr int kMemoryExit = 87;

// Reads or writes all `n` bytes: false when the pipe ended or broke.
inline bool Transfer(bool reading, int fd, void* data, size_t n)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t done = reading ? read(fd, p, n) : write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

}  // namespace excellibrary
