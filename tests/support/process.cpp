/*
 * Runs a child program through posix_spawnp with its standard input, output and error on pipes,
 * and collects its output until it ends or the deadline passes. runProgram is shorthand that fills
 * RunOptions. runProgramWith writes the input before the child starts, applies an optional
 * file-size limit just around the spawn, then loops: it polls the pipes, checks whether the child
 * has ended, sends the optional signal once the cue is seen, and kills the child at the deadline.
 * Afterwards it drains what is left and decodes the exit status. Any failure before the child
 * starts returns a result with started left false.
 */
#include "support/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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
    // which maps each poll entry back to its pipe index, because closed pipes are left out.
    int which[2];
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) {
            p[n] = {fds[i], POLLIN, 0};
            which[n++] = i;
        }
    // Returns when no pipe is open, nothing is ready within waitMs, or poll fails.
    if (n == 0 || ::poll(p, nfds_t(n), waitMs) <= 0) return;
    for (int k = 0; k < n; ++k) {
        if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        // A read of 0 (end of file) or an error closes the pipe and marks it -1, so later calls
        // skip it.
        ssize_t got = ::read(p[k].fd, buf, sizeof buf);
        if (got > 0) sinks[which[k]]->append(buf, size_t(got));
        else {
            ::close(fds[which[k]]);
            fds[which[k]] = -1;
        }
    }
}

// Whether the program has shown all that the cue asks for.
bool seen(const Cue& cue, const ProcessResult& r) {
    // An empty field counts as met, so a cue with all fields empty is met at once.
    return (cue.output.empty() || r.out.find(cue.output) != std::string::npos) &&
           (cue.errors.empty() || r.err.find(cue.errors) != std::string::npos) &&
           (cue.file.empty() || ::access(cue.file.c_str(), F_OK) == 0);
}
}  // namespace

ProcessResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                         int timeoutMs, const std::string& input) {
    RunOptions options;
    options.env = extraEnv;
    options.timeoutMs = timeoutMs;
    options.input = input;
    return runProgramWith(argv, options);
}

ProcessResult runProgramWith(const std::vector<std::string>& argv, const RunOptions& options) {
    ProcessResult r;
    int outPipe[2], errPipe[2], inPipe[2];
    if (::pipe(outPipe) != 0) return r;
    if (::pipe(errPipe) != 0) {
        // Each early return closes the pipes that were already made.
        for (int fd : outPipe) ::close(fd);
        return r;
    }
    if (::pipe(inPipe) != 0) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        return r;
    }
    // Small enough for the pipe's buffer: written before the program reads.
    // One that ends without reading must not end the test by SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    // The loop carries on after partial writes and stops on an error.
    for (size_t done = 0; done < options.input.size();) {
        const ssize_t n = ::write(inPipe[1], options.input.data() + done, options.input.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    // Closing the write end here lets the child read end of file after the input. With
    // inputStaysOpen it stays open until the child has ended.
    if (!options.inputStaysOpen) {
        ::close(inPipe[1]);
        inPipe[1] = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the pipe ends take the place of descriptors 0, 1 and 2, and every original
    // pipe descriptor is closed. Otherwise the child would hold write ends that keep its own
    // output pipes from ever ending.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
        if (fd >= 0) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> args = argv, env = mergedEnvironment(options.env);
    std::vector<char*> argp = pointers(args), envp = pointers(env);
    // The child takes this process's limit at its start; it is put back at once.
    rlimit oldLimit{};
    // The limit is applied only when fileSizeLimit is 0 or more and the current limit could be
    // read.
    const bool limited = options.fileSizeLimit >= 0 && ::getrlimit(RLIMIT_FSIZE, &oldLimit) == 0;
    if (limited) {
        rlimit limit = oldLimit;
        limit.rlim_cur = rlim_t(options.fileSizeLimit);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    if (limited) ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::close(inPipe[0]);
    // Once the parent's write ends are closed above, the read ends see end of file as soon as the
    // child and any descendants close theirs.
    int fds[2] = {outPipe[0], errPipe[0]};
    if (rc != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        if (inPipe[1] >= 0) ::close(inPipe[1]);
        return r;
    }
    r.started = true;
    std::string* sinks[2] = {&r.out, &r.err};
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(options.timeoutMs);
    int status = 0;
    // Each pass drains for up to 20 ms, reaps the child if it has ended, sends the signal at most
    // once, and at the deadline kills and reaps the child.
    for (;;) {
        drain(fds, sinks, 20);
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (options.signal != 0 && !r.signalled && seen(options.signalWhen, r)) {
            ::kill(pid, options.signal);
            r.signalled = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
    }
    // The input pipe is closed only after the child has ended when inputStaysOpen kept it open.
    if (inPipe[1] >= 0) ::close(inPipe[1]);
    // Whatever is left in the pipes; a descendant that keeps them open is not waited for long.
    for (int i = 0; i < 100 && (fds[0] >= 0 || fds[1] >= 0); ++i) drain(fds, sinks, 50);
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    // exitCode is set only on a normal exit. endSignal is set for a signal death other than the
    // timeout kill: a child ended by options.signal with SIGTERM gives endSignal 15 and signalled
    // true.
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status) && !r.timedOut) r.endSignal = WTERMSIG(status);
    return r;
}

}  // namespace testing_support
