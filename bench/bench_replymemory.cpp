// Peak memory of one service reply, read as the client reads every reply: a
// group list of nested empty lists (groups whose member lists hold nothing
// but empty members, one byte each on the wire) against the same reply of
// flat lists (as many groups, the same bytes in their names, no members), in
// the same run, at 1 MB and at the 16 MB frame limit. Each reply is served
// by the stand-in service from a process of its own; the figure is how far
// this process's peak resident size (the kernel's high-water mark, reset
// before each call) rose above its resident size before the call.
//
//   bench_replymemory [MB ...]   (default: 1 16)
#include "Lum/session/ServiceConnection.h"
#include "tests/standin/StandinService.h"

#include <thrift/Thrift.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:").
long StatusKb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    long kb = -1;
    while (status >> word)
        if (word == key && status >> kb) return kb;
    return -1;
}

// Starts the peak resident size again from the resident size now.
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

struct Reading {
    size_t bytes = 0;    // the reply's frame
    double peakMb = 0;   // peak resident size above the size before the call
    size_t groups = 0;   // groups read, when the reply was read whole
    std::string refused; // why the reply was refused, when it was
};

// Serves one reply from a child process and reads it here.
Reading Measure(bool nested, size_t bytes)
{
    Reading r;
    int ports[2];
    if (pipe(ports) != 0) return r;
    const pid_t child = fork();
    if (child == 0) {
        close(ports[0]);
        standin::StandinService service;
        standin::Fault raw;
        raw.kind = standin::Fault::Raw;
        raw.text = nested ? standin::NestedGroupListReply(bytes) : standin::FlatGroupListReply(bytes);
        const uint64_t size = raw.text.size();
        service.SetFault("getGroupList", raw);
        const int port = service.Start(0);
        if (write(ports[1], &port, sizeof port) != sizeof port || write(ports[1], &size, sizeof size) != sizeof size)
            _exit(1);
        for (;;) pause();  // until the parent ends it
    }
    close(ports[1]);
    int port = -1;
    uint64_t size = 0;
    const bool told = read(ports[0], &port, sizeof port) == sizeof port && read(ports[0], &size, sizeof size) == sizeof size;
    close(ports[0]);
    if (told && port > 0) {
        r.bytes = size;
        malloc_trim(0);
        const long before = StatusKb("VmRSS:");
        ResetPeak();
        {
            lum_thrift::StructGroupListResp reply;
            try {
                CServiceConnection connection("127.0.0.1", port);
                connection.Open();
                connection.Client().getGroupList(reply, "bench-key");
                connection.Close();
                r.groups = reply.groupList.size();
            } catch (const apache::thrift::TException& e) {
                r.refused = e.what();
            }
            r.peakMb = (StatusKb("VmHWM:") - before) / 1024.0;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return r;
}

std::string Outcome(const Reading& r)
{
    return r.refused.empty() ? "read whole, " + std::to_string(r.groups) + " groups" : "refused: " + r.refused;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<double> sizes;
    for (int k = 1; k < argc; ++k)
        if (std::atof(argv[k]) > 0) sizes.push_back(std::atof(argv[k]));
    if (sizes.empty()) sizes = {1, 16};
    if (!ResetPeak()) {
        std::fprintf(stderr, "cannot reset the peak resident size (/proc/self/clear_refs)\n");
        return 1;
    }

    const ServiceLimits limits;
    std::printf("Peak memory of one getGroupList reply above the reader's own, nested empty lists vs. flat lists\n");
    bool ok = true;
    for (double mb : sizes) {
        const size_t bytes = static_cast<size_t>(mb * 1024 * 1024);
        const Reading nested = Measure(true, bytes);
        const Reading flat = Measure(false, bytes);
        if (!nested.bytes || !flat.bytes) {
            std::fprintf(stderr, "the stand-in service did not start\n");
            return 1;
        }
        const double bound =
            (limits.decodedBytesAllowance + static_cast<double>(limits.decodedBytesPerFrameByte) * nested.bytes) /
            (1024 * 1024);
        std::printf("  %5.1f MB reply (bound on what it may build: %.0f MB)\n", nested.bytes / (1024.0 * 1024.0), bound);
        std::printf("    nested empty lists: %8.1f MB  (%s)\n", nested.peakMb, Outcome(nested).c_str());
        std::printf("    flat lists        : %8.1f MB  (%s)\n", flat.peakMb, Outcome(flat).c_str());
        std::printf("    ratio nested/flat : %8.2f\n", flat.peakMb > 0 ? nested.peakMb / flat.peakMb : 0.0);
        ok = ok && flat.refused.empty();
    }
    return ok ? 0 : 1;
}
