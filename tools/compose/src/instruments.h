// Our synthesised instruments. Each renders one mono note; `sr` is the sample rate.
#pragma once
#include <cstdint>
#include <vector>

namespace inst {

using Wave = std::vector<float>;

Wave bell(double sr, double midi, double vel, double length = 1.0);   // church bell, inharmonic partials
Wave glock(double sr, double midi, double vel);                       // glockenspiel bar modes
Wave musicbox(double sr, double midi, double vel);                    // comb tine
Wave sleigh(double sr, double vel, uint64_t seed, double spread_s = 0.035);
Wave bass(double sr, double midi, double dur, double vel, double bright = 1.0);
Wave lead(double sr, double midi, double dur, double vel);            // the sung tune of the drops
Wave sparkle(double sr, double vel, uint64_t seed, double f0 = 6000, double f1 = 6000, double length = 0.4);
                                                                      // unpitched shimmer: a tick, a shaken band, bright metal
Wave pad(double sr, double midi, double dur, double vel, uint64_t seed, int vowel,
         double attack, double release);                              // choir-like pad; vowel 0 ah, 1 oo
Wave pluck(double sr, double midi, double vel, double decay = 0.45);
Wave kick(double sr, double vel);
Wave snare(double sr, double vel, uint64_t seed);
Wave hat(double sr, double vel, uint64_t seed, bool open);
Wave crash(double sr, double vel, uint64_t seed, double length = 2.2);
Wave ho(double sr, double midi, double vel, uint64_t seed);            // Santa's "Ho!" by formants
Wave brass(double sr, double midi, double dur, double vel, uint64_t seed);
Wave timpani(double sr, double midi, double vel, uint64_t seed);
Wave riser(double sr, double dur, double vel, uint64_t seed, double f0, double f1);
Wave noise(double sr, double dur, double vel, uint64_t seed);          // full-band burst, 1 ms edges
Wave whistle(double sr, double dur, double vel, double f0, double f1);  // slide whistle (elf rises)
Wave pop(double sr, double vel, uint64_t seed);                        // elf bursts
Wave sub_boom(double sr, double vel);                                  // low drop impact

}  // namespace inst
