#pragma once
#include <string>
#include <vector>

namespace wav {
// 16-bit stereo PCM with deterministic triangular dither.
bool write16(const std::string& path, const std::vector<float>& L, const std::vector<float>& R, int rate);
// Reads 16-bit PCM (mono or stereo) as floats in -1..1.
// 16-bit PCM or 32-bit float.
bool read16(const std::string& path, std::vector<float>& L, std::vector<float>& R, int& rate);
}
