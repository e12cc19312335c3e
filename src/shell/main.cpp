// The show's entry: reads its options, picks the platform backends and runs the show.
#include <cstdio>
#include <string>

#include "platform/backends.h"
#include "platform/standard_streams.h"
#include "shell/command_line.h"
#include "shell/run.h"

int main(int argc, char** argv) {
    standard_streams_make_safe();
    std::string command_line;
    switch (parse_show_arguments(argc, argv, &command_line)) {
        case ShowAction::help:
            std::fputs(show_usage_text, stdout);
            return standard_output_written("yulereel") ? 0 : 1;
        case ShowAction::version:
            std::puts("yulereel " YULEREEL_VERSION);
            return standard_output_written("yulereel") ? 0 : 1;
        case ShowAction::run:
            break;
    }
    run_probe_reader_install(run_probe_field);
    if (!use_show_backends()) return 255;
    int code = run_show(command_line.c_str(), reduce_flashing_requested());
    release_show_backends();
    return code == -1 ? 255 : code;
}
