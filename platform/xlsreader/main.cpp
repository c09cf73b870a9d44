// XlsReader: reads one worksheet of an .xls workbook for ExcelFile, in a
// process of its own (see XlsRead.h), and writes the answer to its standard
// output.
//
//   XlsReader <path> <sheet> <rows> <values> <text bytes>
//
// <sheet> counts from 0; the other numbers are the limits of the sheet.
// Ends with 0 once the whole answer was written. Before it opens the file it
// bounds itself: its address space (so that a runaway allocation fails in
// here, not in the program that asks), its processor time (should the
// program that asks be gone), no core file, no file written, no descriptor
// but the three standard ones, and it ends with the program that started it.
#include "platform/xlsreader/XlsRead.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// AddressSanitizer reserves terabytes of address space for itself, so the
// sanitizer build leaves the address space unbounded. It also reports every
// fault signal as a finding; here a fault is what the library does on some
// damaged files, which ExcelFile refuses, so such signals end this program
// as they would without the sanitizer. Its checks of this program's own
// memory use stay on.
#if defined(__SANITIZE_ADDRESS__)
#define LUM_XLS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUM_XLS_ASAN 1
#endif
#endif

#ifdef LUM_XLS_ASAN
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
}
#endif

namespace {

#ifndef LUM_XLS_ASAN
// Address space: the largest grid the library lays out (65,536 rows of 256
// columns, some 260 MB) and the shared strings within the limits, with room.
constexpr rlim_t kAddressSpace = rlim_t(1) << 30;
#endif
// Processor seconds; ExcelFile stops waiting long before.
constexpr rlim_t kProcessorSeconds = 60;

void Limit(int resource, rlim_t value)
{
    const struct rlimit limit = {value, value};
    setrlimit(resource, &limit);
}

void BoundThisProcess()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_DUMPABLE, 0);
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_FSIZE, 0);
    Limit(RLIMIT_CPU, kProcessorSeconds);
#ifndef LUM_XLS_ASAN
    Limit(RLIMIT_AS, kAddressSpace);
#endif
    // Descriptors the starting program left open are none of this one's.
    close_range(3, ~0U, 0);
}

class StandardOutput : public xlsread::Output {
public:
    bool Write(const void* data, size_t size) override
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(1, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
};

bool Number(const char* text, uint64_t max, uint64_t& value)
{
    if (!text || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != 0 || n > max) return false;
    value = n;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    BoundThisProcess();
    uint64_t sheet = 0, rows = 0, values = 0, textBytes = 0;
    if (argc != 6 || !Number(argv[2], 65535, sheet) || !Number(argv[3], UINT32_MAX, rows) ||
        !Number(argv[4], UINT64_MAX, values) || !Number(argv[5], UINT64_MAX, textBytes))
        return 2;
    const xlsread::Limits limits{static_cast<uint32_t>(rows), values, textBytes};
    StandardOutput out;
    return xlsread::Read(argv[1], static_cast<unsigned>(sheet), limits, out) ? 0 : 1;
}
