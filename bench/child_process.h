#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

/// A process that the benchmark starts and ends; optionally pinned to one CPU.
class ChildProcess {
public:
    /// Runs `program` with `arguments`, the environment plus `environment` ("NAME=value").
    static ChildProcess run(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment, int cpu);
    /// Runs `body` in a forked copy of this process.
    static ChildProcess fork(const std::function<void()>& body, int cpu);

    ChildProcess(ChildProcess&& other) noexcept : m_pid(other.m_pid) { other.m_pid = -1; }
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    /// Ends the process (SIGTERM) and waits for it.
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    /// User plus system CPU time so far, in clock ticks (sysconf(_SC_CLK_TCK) a second).
    long cpuTicks() const;
    /// Resident set size now, in KiB.
    long residentKiB() const;

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}

    pid_t m_pid = -1;
};

/// Pins the calling process (and what it starts later) to one CPU.
void pinToCpu(int cpu);
