#include "platform/platform.h"

const VideoBackend* video = nullptr;
const SoundBackend* sound = nullptr;

static int (*probe_reader)(int field) = nullptr;

void run_probe_reader_install(int (*read)(int field)) { probe_reader = read; }
int run_probe_read(int field) { return probe_reader ? probe_reader(field) : 0; }
