// The capture tool's files when a write fails. The first failure ends the run: one line names
// the file and the system's reason, nothing more is written, and every file a failure left half
// written is removed at the end, so what remains is whole. A full disk fails every write after
// the first; only the first is said.
#pragma once
#include <cstdio>
#include <string>

// Writing `path` failed with `error` (an errno value). The first time, says so on stderr.
void output_failed(const std::string& path, int error);
// After writes to `f`: true while it has taken everything; else records the failure of `path`.
bool output_stream_ok(std::FILE* f, const std::string& path);
bool output_has_failed();
// Removes the files that failures left behind; call once they are closed.
void output_remove_failed();
