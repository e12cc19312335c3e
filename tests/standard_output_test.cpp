// --help and --version of both programs, when their output cannot be written: exit code 1 and a
// line on stderr, never 0 for text nobody got.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

enum class Out { terminal_like, full, closed, broken_pipe };

// The program's exit code and what it wrote on stderr.
std::pair<int, std::string> run(const std::string& program, const char* option, Out out) {
    int err[2], broken[2] = {-1, -1};
    if (pipe(err) != 0 || (out == Out::broken_pipe && pipe(broken) != 0)) return {-1, ""};
    if (broken[0] >= 0) close(broken[0]);  // nobody reads
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        signal(SIGPIPE, SIG_DFL);  // as a shell leaves it
        if (out == Out::full) dup2(open("/dev/full", O_WRONLY), 1);
        if (out == Out::closed) close(1);
        if (out == Out::broken_pipe) dup2(broken[1], 1);
        if (out == Out::terminal_like) dup2(open("/dev/null", O_WRONLY), 1);
        execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    if (broken[1] >= 0) close(broken[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
}

}  // namespace

TEST(StandardOutput, HelpAndVersionFailWhenTheirTextCannotBeWritten) {
    struct Case {
        Out out;
        const char* name;
        int code;
        const char* reason;
    } cases[] = {
        {Out::terminal_like, "written", 0, nullptr},
        {Out::full, "a full disk", 1, "No space left on device"},
        {Out::closed, "closed", 1, "Bad file descriptor"},
        {Out::broken_pipe, "a pipe nobody reads", 1, "Broken pipe"},
    };
    for (const char* program : {"yulereel", "yulereel-capture"})
        for (const char* option : {"--help", "--version"})
            for (const Case& c : cases) {
                auto [code, err] = run(std::string(YULEREEL_BINARY_DIR "/") + program, option, c.out);
                EXPECT_EQ(code, c.code) << program << " " << option << " to " << c.name << ": " << err;
                if (c.reason) {
                    EXPECT_EQ(err, std::string(program) + ": cannot write to standard output: " + c.reason + "\n")
                        << program << " " << option << " to " << c.name;
                } else {
                    EXPECT_EQ(err, "");
                }
            }
}
