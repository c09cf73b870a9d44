// freexl alone, for the excel fuzz target (excel_fuzzer.cpp, which starts
// it). Reads paths of .xls files from its standard input (a 32-bit length,
// then the bytes), gives each to freexl in a fresh child process, with the
// calls the .xls reading makes and no code of ours between them, and writes
// how the child ended (its wait status, 32 bits) to its standard output.
//
// A program of its own, small, so that a child costs a millisecond: a child
// of the fuzz target, which has the whole window layer loaded, costs ten.
// Built like the target, with the sanitizer, so that the library's memory is
// handed out and checked as it is there.
#include "fuzz/excel_library.h"

#include <freexl.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The sanitizer's, when built with one.
extern "C" __attribute__((weak)) void __sanitizer_set_report_fd(void* fd);
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

using excellibrary::kMemoryExit;
using excellibrary::kMisuseExit;
using excellibrary::Transfer;

// The memory a child may take beyond what it has when it starts (which,
// with the sanitizer, includes terabytes of reserved address space).
constexpr unsigned long long kChildMemory = 2ull << 30;
unsigned long long g_addressLimit = 0;

// The address space the process has taken, in bytes.
unsigned long long AddressSpace()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    const int read = std::fscanf(f, "%llu", &pages);
    std::fclose(f);
    return read == 1 ? pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) : 0;
}

// The library's calls on the file, as the reading makes them: open,
// information, worksheet names, the first worksheet's every cell, close.
void LibraryCalls(const char* path)
{
    const void* xls = nullptr;
    if (freexl_open(path, &xls) != FREEXL_OK) return;
    unsigned int info = 0, count = 0;
    freexl_get_info(xls, FREEXL_BIFF_PASSWORD, &info);
    if (freexl_get_info(xls, FREEXL_BIFF_SHEET_COUNT, &count) == FREEXL_OK) {
        for (unsigned int i = 0; i < count && i < 65535; ++i) {
            const char* name = nullptr;
            freexl_get_worksheet_name(xls, static_cast<unsigned short>(i), &name);
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (count > 0 && freexl_select_active_worksheet(xls, 0) == FREEXL_OK &&
            freexl_worksheet_dimensions(xls, &rows, &columns) == FREEXL_OK)
            for (unsigned int r = 0; r < rows; ++r)
                for (unsigned short c = 0; c < columns; ++c) {
                    FreeXL_CellValue value;
                    if (freexl_get_cell_value(xls, r, c, &value) != FREEXL_OK) break;
                }
    }
    freexl_close(xls);
}

// A fault ends the child as it is; so does the sanitizer's finding,
// silently: both are the library's, not the run's. Its memory is bounded.
void BoundChild()
{
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) signal(sig, SIG_DFL);
    alarm(5);  // a hang ends the child too
    g_addressLimit = AddressSpace() + kChildMemory;
    const struct rlimit limit = {g_addressLimit, g_addressLimit};
    setrlimit(RLIMIT_AS, &limit);
    if (__sanitizer_set_report_fd) {
        const intptr_t nowhere = open("/dev/null", O_WRONLY);
        __sanitizer_set_report_fd(reinterpret_cast<void*>(nowhere));
    }
    // The sanitizer ends the process as well when an allocation fails: told
    // apart by how close to its limit the child came.
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(
            [] { _exit(AddressSpace() + (kChildMemory >> 4) >= g_addressLimit ? kMemoryExit : kMisuseExit); });
}

}  // namespace

int main()
{
    uint32_t length = 0;
    std::string path;
    while (Transfer(true, 0, &length, sizeof length) && length < 4096) {
        path.resize(length);
        if (!Transfer(true, 0, &path[0], length)) break;
        int status = -1;
        const pid_t child = fork();
        if (child == 0) {
            BoundChild();
            LibraryCalls(path.c_str());
            _exit(0);
        }
        if (child > 0)
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        if (!Transfer(false, 1, &status, sizeof status)) break;
    }
    return 0;
}
