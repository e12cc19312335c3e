// An effect that reads the C++ clock and the C library's wall clock.
#include <chrono>
#include <ctime>
long long effect_clock() {
    return std::chrono::steady_clock::now().time_since_epoch().count() + std::time(nullptr);
}
