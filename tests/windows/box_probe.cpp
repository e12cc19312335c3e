// A test helper run under Wine next to the show: waits for a top-level window with the caption
// given as its argument and prints the class and text of each of its controls, one a line
// (a message box's text is a control's, not something the X server can see). With --client it
// prints the window's client size instead, "WxH": under Wine the X window also holds the frame
// and title bar that Wine draws itself, so only Windows knows the size the program asked for.
// Exit code 0 when the window was found, 1 otherwise.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string utf8(const wchar_t* s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? size_t(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

BOOL CALLBACK print_control(HWND control, LPARAM) {
    wchar_t cls[64] = {}, text[1024] = {};
    GetClassNameW(control, cls, 64);
    GetWindowTextW(control, text, 1024);
    std::printf("%s\t%s\n", utf8(cls).c_str(), utf8(text).c_str());
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    bool client = argc == 3 && std::strcmp(argv[1], "--client") == 0;
    if (argc != 2 && !client) {
        std::fprintf(stderr, "usage: box-probe [--client] CAPTION\n");
        return 2;
    }
    const char* caption = argv[argc - 1];
    for (int tries = 0; tries < 300; ++tries) {  // up to 30 s
        if (HWND window = FindWindowA(nullptr, caption)) {
            if (client) {
                RECT r = {};
                GetClientRect(window, &r);
                std::printf("%ldx%ld\n", r.right - r.left, r.bottom - r.top);
            } else {
                EnumChildWindows(window, print_control, 0);
            }
            std::fflush(stdout);
            return 0;
        }
        Sleep(100);
    }
    return 1;
}
