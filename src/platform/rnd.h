#pragma once
// The program's pseudo-random generator. It reproduces the runtime generator that stored
// scrambled passwords were made with, bit for bit:
//   x <- (x * 1140671485 + 12820163) mod 2^24, value x / 2^24 as a single, start state 327680.
// There is one generator state for the whole program: the program makes one and hands it to
// every user (the services' rnd).

#include <cstdint>

namespace platform {

class Rnd {
public:
    static constexpr uint32_t kStartState = 327680;

    // Draw without argument (or with a positive one): advance and return the new value.
    float draw();
    // Draw with an argument: negative reseeds from the single's bits first, zero repeats the
    // last value, positive behaves like draw().
    float draw(float x);
    // Reseed from a number: bits 8-23 of the state from the high 32 bits of the double.
    void reseed(double v);
    // Reseed from the system timer (seconds since midnight, as a single).
    void reseedFromTimer(float timerSeconds);

    uint32_t state() const { return x_; }
    void setState(uint32_t x) { x_ = x & 0xFFFFFFu; }
    float last() const { return float(x_) / 16777216.0f; }

private:
    uint32_t x_ = kStartState;
};

}  // namespace platform
