// An effect that reaches the contract, declared by hand since its header is out of reach.
struct VideoBackend;
struct SoundBackend;
extern const VideoBackend* video;
extern const SoundBackend* sound;
bool effect_contract() { return video != nullptr || sound != nullptr; }
