#include "platform/frame_stats.h"

#include <chrono>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <dirent.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#endif

namespace {

bool enabled = false;
int64_t frames = 0;
int64_t work_ns = 0, present_ns = 0;
int64_t present_started = 0, last_present_end = -1;
int64_t first_wall = 0, last_wall = 0;
int64_t first_process = 0, last_process = 0;
// The X server's processor time from the first present to the statistics line, where it runs
// on this machine and its /proc entry can be read: the peer of one of our sockets whose program
// name starts with X.
#if defined(__linux__)
int x_server = 0;
#endif
int64_t first_server = -1, last_server = -1;

int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#ifdef _WIN32
int64_t filetime_ns(const FILETIME& f) {
    return int64_t((uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) * 100);
}
int64_t thread_cpu_ns() {
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
    return filetime_ns(kernel) + filetime_ns(user);
}
int64_t process_cpu_ns() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    return filetime_ns(kernel) + filetime_ns(user);
}
#else
int64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
int64_t process_cpu_ns() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    auto ns = [](const timeval& v) { return int64_t(v.tv_sec) * 1000000000 + int64_t(v.tv_usec) * 1000; };
    return ns(r.ru_utime) + ns(r.ru_stime);
}
#endif

#if defined(__linux__)
int find_x_server() {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return 0;
    int found = 0;
    while (dirent* e = readdir(fds)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;  // "." and ".."
        const int fd = std::atoi(e->d_name);
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) continue;
        char path[64], name[64] = {};
        std::snprintf(path, sizeof path, "/proc/%d/comm", int(peer.pid));
        if (std::FILE* f = std::fopen(path, "r")) {
            if (!std::fgets(name, sizeof name, f)) name[0] = 0;
            std::fclose(f);
        }
        if (name[0] == 'X') {
            found = int(peer.pid);
            break;
        }
    }
    closedir(fds);
    return found;
}

// User and system time of a process, -1 where it cannot be read.
int64_t process_cpu_ns_of(int pid) {
    char path[64], line[1024];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    std::FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* p = read ? std::strrchr(line, ')') : nullptr;  // the name may hold spaces
    unsigned long long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    const long tick = sysconf(_SC_CLK_TCK);
    return tick > 0 ? int64_t((utime + stime) * (1000000000ull / (unsigned long long)tick)) : -1;
}
#endif

// Peak resident memory in bytes, 0 where unknown.
int64_t peak_memory() {
#if defined(_WIN32)
    return 0;
#else
    rusage r{};
    if (getrusage(RUSAGE_SELF, &r) != 0) return 0;
#if defined(__APPLE__)
    return int64_t(r.ru_maxrss);
#else
    return int64_t(r.ru_maxrss) * 1024;
#endif
#endif
}

}  // namespace

void frame_stats_enable() { enabled = true; }

void frame_stats_present_begin() {
    if (!enabled) return;
    int64_t now = thread_cpu_ns();
    // The first present has no previous one: what ran before it (start-up, the pause) is no frame.
    if (last_present_end >= 0) {
        work_ns += now - last_present_end;
    } else {
        first_wall = wall_ns();
        first_process = process_cpu_ns();
#if defined(__linux__)
        x_server = find_x_server();
        if (x_server) first_server = process_cpu_ns_of(x_server);
#endif
    }
    present_started = now;
}

void frame_stats_present_end() {
    if (!enabled) return;
    int64_t now = thread_cpu_ns();
    present_ns += now - present_started;
    last_present_end = now;
    last_wall = wall_ns();
    last_process = process_cpu_ns();
    ++frames;
}

void frame_stats_print(std::FILE* out) {
    if (!enabled || frames == 0) return;
    double seconds = double(last_wall - first_wall) / 1e9;
    double per_second = seconds > 0 ? double(frames) / seconds : 0.0;
    auto ms_per_frame = [](int64_t ns, int64_t n) { return n > 0 ? double(ns) / 1e6 / double(n) : 0.0; };
    // Read once at the end, not after every present: a read of /proc costs the show's thread
    // tens of microseconds.
#if defined(__linux__)
    if (first_server >= 0) last_server = process_cpu_ns_of(x_server);
#endif
    char server[64] = "";
    if (first_server >= 0 && last_server >= first_server)
        std::snprintf(server, sizeof server, ", X server %.3f ms", ms_per_frame(last_server - first_server, frames));
    char peak[48] = "";
    if (int64_t bytes = peak_memory(); bytes > 0) std::snprintf(peak, sizeof peak, "; peak memory %.1f MB", double(bytes) / 1e6);
    std::fprintf(out,
                 "yulereel: %lld frames presented in %.2f s, %.1f per second; processor time per frame: "
                 "show %.3f ms, presentation %.3f ms, whole process %.3f ms%s%s\n",
                 static_cast<long long>(frames), seconds, per_second, ms_per_frame(work_ns, frames - 1),
                 ms_per_frame(present_ns, frames), ms_per_frame(last_process - first_process, frames), server, peak);
}
