#include "support/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "support/environment.h"

namespace testing_support {

namespace {
// Reads what is ready on the open pipes; closes a pipe at its end.
void drain(int fds[2], std::string* sinks[2], int waitMs) {
    pollfd p[2];
    int n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) {
            p[n] = {fds[i], POLLIN, 0};
            which[n++] = i;
        }
    if (n == 0 || ::poll(p, nfds_t(n), waitMs) <= 0) return;
    for (int k = 0; k < n; ++k) {
        if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        ssize_t got = ::read(p[k].fd, buf, sizeof buf);
        if (got > 0) sinks[which[k]]->append(buf, size_t(got));
        else {
            ::close(fds[which[k]]);
            fds[which[k]] = -1;
        }
    }
}
}  // namespace

ProcessResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                         int timeoutMs, const std::string& input) {
    ProcessResult r;
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe(inPipe) != 0) return r;
    if (::pipe(outPipe) != 0) {
        for (int fd : inPipe) ::close(fd);
        return r;
    }
    if (::pipe(errPipe) != 0) {
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]}) ::close(fd);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> args = argv, env = mergedEnvironment(extraEnv);
    std::vector<char*> argp = pointers(args), envp = pointers(env);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The test inputs are a few lines, well within what a pipe holds, so
    // they are written whole before the output is read. A program that
    // ends without reading them must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    for (size_t done = 0; rc == 0 && done < input.size();) {
        ssize_t n = ::write(inPipe[1], input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(inPipe[1]);
    int fds[2] = {outPipe[0], errPipe[0]};
    if (rc != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return r;
    }
    r.started = true;
    std::string* sinks[2] = {&r.out, &r.err};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        drain(fds, sinks, 20);
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
    }
    // Whatever is left in the pipes; a descendant that keeps them open is not waited for long.
    for (int i = 0; i < 100 && (fds[0] >= 0 || fds[1] >= 0); ++i) drain(fds, sinks, 50);
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    return r;
}

}  // namespace testing_support
