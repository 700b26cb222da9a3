#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

/// A process that a test or benchmark starts and ends; optionally pinned to one CPU.
class ChildProcess {
public:
    /// Runs `program` with `arguments`, the environment plus `environment` ("NAME=value");
    /// `beforeExec` runs in the child just before the program starts (limits, redirections).
    static ChildProcess run(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment, int cpu,
                            const std::function<void()>& beforeExec = {});
    /// Runs `body` in a forked copy of this process.
    static ChildProcess fork(const std::function<void()>& body, int cpu);

    ChildProcess(ChildProcess&& other) noexcept
        : m_pid(other.m_pid), m_ending(std::move(other.m_ending)) {
        other.m_pid = -1;
    }
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { end(); }

    /// Ends the process (SIGTERM, then SIGKILL after a few seconds) and waits for it.
    void end();
    /// How the process ended ("signal 11 (Segmentation fault)", "exit status 1", or ended by
    /// its starter after end()); empty while it runs.
    std::string ending();

    pid_t pid() const { return m_pid; }
    /// User plus system CPU time so far, in clock ticks (sysconf(_SC_CLK_TCK) a second).
    long cpuTicks() const;
    /// Resident set size now, in KiB.
    long residentKiB() const;
    /// Size of the main thread's stack mapping now, in KiB; it only grows, so it is also
    /// the most the stack has needed so far.
    long stackKiB() const;
    /// Open file descriptors now.
    long descriptorCount() const;

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    /// A "Name:" line of /proc/PID/status given in kB.
    long statusKiB(const std::string& key) const;

    pid_t m_pid = -1;
    std::string m_ending;
};

/// Pins the calling process (and what it starts later) to one CPU.
void pinToCpu(int cpu);
