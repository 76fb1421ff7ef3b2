// Process_Figures: what the table benchmarks read of a process while they
// measure (its CPU time and how often it was preempted, from /proc), and the
// descriptor limit a thousand players need. One copy for both programs.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench_table {

inline void raise_descriptor_limit()
{
    rlimit files;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// The server's user and system CPU seconds so far.
inline double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Fields after the name: state is field 3; utime and stime are 14, 15.
    const char* p = line.c_str() + close + 2;
    unsigned long long utime = 0, stime = 0;
    int field = 3;
    while (*p && field < 14) {
        if (*p++ == ' ')
            ++field;
    }
    std::sscanf(p, "%llu %llu", &utime, &stime);
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The process's involuntary context switches so far (it was runnable and
// another task took its core: on a shared machine the main cause of a long
// round trip).
inline unsigned long long preemptions(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 27, "nonvoluntary_ctxt_switches:") == 0)
            return std::strtoull(line.c_str() + 27, nullptr, 10);
    return 0;
}

} // namespace bench_table
