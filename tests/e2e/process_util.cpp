// Process_Util: what the end-to-end tests and the benchmarks do with the
// world outside: run a command and collect what it prints, read a file,
// find a free loopback port.
#include "process_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// Starts a child process with its standard output caught in a pipe, reads files whole and asks the
// kernel for an unused port. Running a command goes in a fixed order: spawn, drain the pipe to its
// end, then reap the child. The functions share no state.
extern char** environ;

namespace e2e {

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string run_command(const std::vector<std::string>& argv, int* code)
{
    int out[2];
    if (::pipe(out) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    // The parent's write end is closed by now, so read can reach end of file. Draining comes
    // before waitpid because a child blocks on a full pipe and would never exit.
    while (rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (rc == 0)
        ::waitpid(pid, &status, 0);
    // An exit status of 3 gives 3; a failed spawn or a child ended by a signal gives -1.
    if (code)
        *code = rc != 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // Port 0, left by the zeroed address, makes bind choose one; getsockname writes that choice
    // back into a.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0;
    ::close(fd);
    return ok ? ntohs(a.sin_port) : 0;
}

} // namespace e2e
