#pragma once
// An input split into typed values, laid out as libFuzzer's own data provider lays them out (so
// that a corpus made with either reads the same), with no dependency on the compiler's headers:
// an integer is taken from the input's end, its last byte the lowest; a text of random length
// from the front, ended by a backslash and another character ("\\" stands for one backslash);
// the rest from the front.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace fuzz {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), left_(size) {}

    // Every value of T, from up to sizeof(T) bytes (0 when the input is spent).
    template <class T>
    T integral() {
        static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(uint64_t), "an integer type");
        uint64_t v = 0;
        for (size_t bits = 0; bits < sizeof(T) * CHAR_BIT && left_ != 0; bits += CHAR_BIT) {
            --left_;
            v = (v << CHAR_BIT) | data_[left_];
        }
        if constexpr (sizeof(T) < sizeof(uint64_t)) v %= uint64_t(1) << (sizeof(T) * CHAR_BIT);
        // The lowest value of T plus v, in T's width.
        using U = std::make_unsigned_t<T>;
        return T(U(U(std::numeric_limits<T>::min()) + U(v)));
    }

    std::string randomLengthString(size_t maxLength) {
        std::string out;
        for (size_t i = 0; i < maxLength && left_ != 0; ++i) {
            char c = char(take());
            if (c == '\\' && left_ != 0) {
                c = char(take());
                if (c != '\\') break;
            }
            out += c;
        }
        return out;
    }

    std::string remaining() {
        std::string out(reinterpret_cast<const char*>(data_), left_);
        data_ += left_;
        left_ = 0;
        return out;
    }

private:
    uint8_t take() {
        const uint8_t b = data_[0];
        ++data_;
        --left_;
        return b;
    }
    const uint8_t* data_;
    size_t left_;
};

}  // namespace fuzz
