// Stands for the platform: the contract's pointers live here.
struct VideoBackend;
struct SoundBackend;
const VideoBackend* video = nullptr;
const SoundBackend* sound = nullptr;
