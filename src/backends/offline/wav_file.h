// A 16-bit stereo WAV file written as the audio is rendered; the header's sizes are filled in at
// the end.
#pragma once

struct WavFile;

WavFile* wav_create(const char* path, int rate);
// Appends interleaved stereo float frames, clamped to -1..1 and rounded to 16 bits. 0, with
// errno as the first failed write left it, once a write has failed.
int wav_write(WavFile* wav, const float* samples, int frames);
// Completes the header and closes the file; 1 when every write succeeded, else 0 with errno as
// the first failed write left it.
int wav_finish(WavFile* wav);
