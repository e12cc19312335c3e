#include "shell/command_line.h"

#include <cstring>

const char show_usage_text[] =
    "usage: yulereel [-h | --help | --version] [ARGUMENT...]\n"
    "Plays the show full screen: a box first asks for the mode (Yes 640x480, No 320x240).\n"
    "Escape or closing the window ends it.\n"
    "\n"
    "Warning: this show contains flashing lights and fast-changing patterns, which may trigger\n"
    "seizures in people with photosensitive epilepsy. To watch a form with reduced flashing, set\n"
    "YULEREEL_REDUCE_FLASHING=1.\n"
    "\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Any other argument is not an option: if a lowercase 's' appears anywhere in the arguments,\n"
    "the show skips its first part and starts with the tracker-module part ('yulereel s').\n"
    "\n"
    "Environment:\n"
    "  YULEREEL_MODE=hi|lo        answers the mode question without showing it\n"
    "  YULEREEL_REDUCE_FLASHING=1 the reduced-flashing form: no more than three flashes a second\n"
    "  YULEREEL_WINDOW=1          runs in a resizable window instead of full screen\n"
    "  YULEREEL_VIDEO=offscreen   draws into memory only, with no window\n"
    "  YULEREEL_STATS=1           prints the frame rate and processor time per frame at the end\n"
    "  YULEREEL_AV_OFFSET_MS=N    shows the picture N ms later than the sound (negative: earlier)\n"
    "  SDL_AUDIODRIVER=dummy      plays silently, e.g. on a machine without a sound card\n"
    "\n"
    "Without a sound output the show plays silently. Exit code: 0 after the show, Escape or a\n"
    "termination request; 1 when this text cannot be written or the X server goes away; 255\n"
    "after a start-up failure (no display among them).\n";

ShowAction parse_show_arguments(int argc, const char* const* argv, std::string* command_line) {
    command_line->clear();
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) return ShowAction::help;
        if (!std::strcmp(argv[i], "--version")) return ShowAction::version;
    }
    for (int i = 1; i < argc; ++i) {
        if (i > 1) *command_line += ' ';
        *command_line += argv[i];
    }
    return ShowAction::run;
}
