/*
 * Starts child processes by fork, with or without execve, then follows them through waitpid and
 * the kernel's per-process data. Both ways of starting go through forkPinned, and the parent gets
 * an object that holds the pid. m_ending stays empty until the child has been reaped; ending() and
 * end() both fill it, and once it is set neither touches the pid again. The measuring methods look
 * the process up by pid, so they need a child that has not been reaped yet.
 */
#include "child_process.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// Returns twice, like fork: 0 in the child, the child's pid in the parent. A negative `cpu` leaves
// the child on the CPUs its parent may use.
pid_t forkPinned(int cpu) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0 && cpu >= 0) {
        pinToCpu(cpu);
    }
    return pid;
}

}  // namespace

void pinToCpu(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Pid 0 means the calling thread; the mask is inherited by later forks and kept across execve,
    // so pinning before the program starts is enough.
    if (::sched_setaffinity(0, sizeof set, &set) != 0) {
        throw std::runtime_error("cannot pin to CPU " + std::to_string(cpu) + ": " +
                                 std::strerror(errno));
    }
}

ChildProcess ChildProcess::run(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment, int cpu,
                               const std::function<void()>& beforeExec) {
    // The given entries come before the inherited ones, because getenv takes the first match: with
    // "A=1" given and "A=2" inherited, both are passed and the program sees 1.
    std::vector<std::string> variables(environment);
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    // These pointers lead into the strings of `variables`, which must not change or go away before
    // execve; the same holds for `argv` and `words`.
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // By convention the first argument is the program itself. execve searches no PATH, so
    // `program` has to be a path.
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = forkPinned(cpu);
    if (pid == 0) {
        if (beforeExec) {
            beforeExec();
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _Exit runs no exit handlers and no static destructors,
        // which belong to the parent this process was copied from. The parent later reads "exit
        // status 127".
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        std::_Exit(127);
    }
    return ChildProcess(pid);
}

ChildProcess ChildProcess::fork(const std::function<void()>& body, int cpu) {
    const pid_t pid = forkPinned(cpu);
    if (pid == 0) {
        try {
            body();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "child %d: %s\n", static_cast<int>(::getpid()), failure.what());
            std::_Exit(1);
        }
        // The child must not return into the caller's code, which the parent is running too; a
        // `body` that returns normally counts as exit status 0.
        std::_Exit(0);
    }
    return ChildProcess(pid);
}

void ChildProcess::end() {
    // After a move m_pid is -1, and kill(-1) would signal every process the user may signal.
    // Calling ending() first reaps a child that has already finished, so no signal goes to a pid
    // the system may have given to another process.
    if (m_pid <= 0 || !ending().empty()) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    // A process stuck in a loop that ignores SIGTERM must not hold up its starter.
    bool reaped = false;
    for (int tries = 0; tries < 500 && !reaped; ++tries) {
        // waitpid gives 0 while the child runs; its pid, or -1 when there is nothing to wait for,
        // ends the loop. 500 tries of 10 ms give the child about 5 seconds.
        reaped = ::waitpid(m_pid, nullptr, WNOHANG) != 0;
        if (!reaped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // SIGKILL cannot be caught or ignored, so this wait may block.
    if (!reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_ending = "ended by its starter";
}

std::string ChildProcess::ending() {
    int status = 0;
    // An exit status can be collected only once, so it is turned into text here and kept; later
    // calls return the stored text.
    if (m_ending.empty() && m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        if (WIFSIGNALED(status)) {
            m_ending = "signal " + std::to_string(WTERMSIG(status)) + " (" +
                       ::strsignal(WTERMSIG(status)) + ")";
        } else {
            m_ending = "exit status " + std::to_string(WEXITSTATUS(status));
        }
    }
    return m_ending;
}

long ChildProcess::cpuTicks() const {
    std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may hold blanks: count fields from its end.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long user = 0;
    long system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            user = std::stol(field);
        } else if (index == 15) {
            system = std::stol(field);
            break;
        }
    }
    return user + system;
}

// Finer than cpuTicks(), which counts in whole clock ticks.
std::chrono::nanoseconds ChildProcess::cpuTime() const {
    clockid_t clock{};
    // This call returns its error number and leaves errno alone, unlike clock_gettime below.
    if (const int error = ::clock_getcpuclockid(m_pid, &clock); error != 0) {
        throw std::runtime_error("no CPU clock for process " + std::to_string(m_pid) + ": " +
                                 std::strerror(error));
    }
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) {
        throw std::runtime_error("cannot read the CPU clock of process " + std::to_string(m_pid) +
                                 ": " + std::strerror(errno));
    }
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Each entry of the folder is one open descriptor; the iterator leaves out "." and "..".
long ChildProcess::descriptorCount() const {
    const std::filesystem::directory_iterator entries("/proc/" + std::to_string(m_pid) + "/fd");
    return static_cast<long>(
        std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)));
}

// `key` includes the colon, as the first word of the line does: "VmRSS:   1234 kB" gives 1234 for
// "VmRSS:". A process that has exited but is not yet reaped has no Vm lines, so asking for one
// throws.
long ChildProcess::statusKiB(const std::string& key) const {
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    for (std::string name; status >> name;) {
        if (name == key) {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    throw std::runtime_error("no " + key + " for process " + std::to_string(m_pid));
}

long ChildProcess::residentKiB() const {
    return statusKiB("VmRSS:");
}

long ChildProcess::stackKiB() const {
    return statusKiB("VmStk:");
}
