#include "platform/platform.h"

const VideoBackend* video = nullptr;
const SoundBackend* sound = nullptr;
