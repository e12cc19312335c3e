// Standard input, output and error a program can rely on, however it was started.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so no file, socket or server
// connection opened later takes its number (a line meant for standard error would go into it),
// and ignores SIGPIPE, so a line written into a closed pipe is lost, not the program. Call first
// thing in main, before anything opens a file.
void standard_streams_make_safe();

// Flushes standard output; 0 (with a line on standard error) when what was written to it did not
// all arrive: a full disk, a closed pipe, or no standard output at all at start.
int standard_output_written(const char* program);
