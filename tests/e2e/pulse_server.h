// A private PulseAudio server for one test (its own runtime directory, a null sink "show"), and
// a helper that runs a program with extra environment variables.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Runs `argv` with `env` added; returns its pid. Its stdout and stderr go to `log`.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        FILE* f = std::fopen(log.c_str(), "a");
        if (f) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

inline int wait_exit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A PulseAudio server of its own in a temporary runtime directory, with a null sink "show". The
// null sink works in blocks as long as the latency its streams ask for, and with none it asks
// for two seconds: a stream's first two seconds there are not played in time (the show's pause
// covers them; a test waits them out).
struct PulseServer {
    std::string dir;
    pid_t pid = -1;
    bool ready = false;

    PulseServer() {
        char tmpl[] = "/tmp/yulereel-sync-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        std::filesystem::create_directories(dir + "/pulse");
        pid = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--log-target=stderr", "-L", "module-native-protocol-unix auth-anonymous=1", "-L",
                     "module-null-sink sink_name=show rate=44100 channels=2"},
                    env(), dir + "/pulseaudio.log");
        for (int i = 0; i < 100 && !ready; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ready = run("pactl info >/dev/null 2>&1") == 0;
        }
    }
    ~PulseServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            wait_exit(pid);
        }
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::vector<std::string> env() const {
        return {"XDG_RUNTIME_DIR=" + dir, "PULSE_RUNTIME_PATH=" + dir + "/pulse", "HOME=" + dir, "PULSE_SINK=show"};
    }
    int run(const std::string& cmd) const {
        std::string line;
        for (const std::string& e : env()) line += e + " ";
        return std::system((line + cmd).c_str());
    }
};

