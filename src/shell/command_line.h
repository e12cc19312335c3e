// The show's command line: a few options of its own; for the rest, a lowercase 's' anywhere
// skips the stream part.
#pragma once
#include <string>

enum class ShowAction { run, help, version };

// Reads the arguments after the program's path. `-h`, `--help` and `--version` are options
// (the first one found wins); every other argument is joined, space-separated, into the
// command line the run sequence scans for a lowercase 's'.
ShowAction parse_show_arguments(int argc, const char* const* argv, std::string* command_line);

extern const char show_usage_text[];
