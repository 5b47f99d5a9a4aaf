/*
 * Keeps a 24-bit state that draws advance and reseeding partly or wholly replaces.
 */
#include "platform/rnd.h"
#include <cstring>

namespace platform {

namespace {
constexpr uint32_t kMul = 1140671485u;
constexpr uint32_t kAdd = 12820163u;
constexpr uint32_t kMask = 0xFFFFFFu;

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
}  // namespace

float Rnd::draw() {
    // The product stays below 2^55, so 64 bits hold it before masking.
    x_ = uint32_t((uint64_t(x_) * kMul + kAdd) & kMask);
    return float(x_) / 16777216.0f;
}

float Rnd::draw(float x) {
    if (x == 0.0f) return last();
    if (x < 0.0f) {
        const uint32_t b = bitsOf(x);
        // The old state is discarded, so equal negative arguments restart the same sequence: -1.0f
        // gives 0x8000BF.
        x_ = (b + (b >> 24)) & kMask;
    }
    return draw();
}

void Rnd::reseed(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t h = uint32_t(bits >> 32);
    const uint32_t mid = ((h & 0xFFFFu) ^ (h >> 16)) & 0xFFFFu;
    // The low byte survives; from the start state, 1.0 gives 0x3FF000.
    x_ = (x_ & 0xFFu) | (mid << 8);
}

void Rnd::reseedFromTimer(float timerSeconds) {
    const uint32_t h = bitsOf(timerSeconds);
    const uint32_t mid = ((h & 0xFFFFu) ^ (h >> 16)) & 0xFFFFu;
    x_ = (x_ & 0xFFu) | (mid << 8);
}

}  // namespace platform
