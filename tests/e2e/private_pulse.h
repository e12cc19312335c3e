// A PulseAudio server of one test's own: its runtime directory and socket in a fresh temporary
// directory, a null sink that consumes the sound at the pace of a real card, no other client.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

struct PrivatePulse {
    pid_t pid = -1;
    std::string dir;

    PrivatePulse() {
        char name[] = "/tmp/yulereel-pulse-XXXXXX";
        if (!mkdtemp(name)) return;
        dir = name;
        // Clients that find no server must not start one of their own.
        if (FILE* f = std::fopen((dir + "/client.conf").c_str(), "w")) {
            std::fputs("autospawn = no\n", f);
            std::fclose(f);
        }
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            setenv("HOME", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            setenv("PULSE_RUNTIME_PATH", (dir + "/pulse").c_str(), 1);
            std::string socket = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_path();
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                   "--use-pid-file=no", "--load=module-null-sink", ("--load=" + socket).c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once its socket is there.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        struct stat st;
        while (stat(socket_path().c_str(), &st) != 0 && std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool running() const {
        struct stat st;
        return pid > 0 && stat(socket_path().c_str(), &st) == 0;
    }
    std::string socket_path() const { return dir + "/native"; }
    // The environment a client of this server needs, in a forked child.
    void use_in_child() const {
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        setenv("PULSE_SERVER", ("unix:" + socket_path()).c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (dir + "/pulse").c_str(), 1);
    }
    void stop() { kill(pid, SIGSTOP); }  // takes connections, never answers
    void resume() { kill(pid, SIGCONT); }
    void kill_now() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~PrivatePulse() {
        if (pid > 0) {
            kill(pid, SIGCONT);
            kill_now();
        }
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
};
