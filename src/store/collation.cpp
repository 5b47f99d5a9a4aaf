/*
 * Orders two texts by walking them in parallel, one code point at a time, and comparing weights of
 * three levels. The first primary difference decides at once; secondary and tertiary differences
 * are only remembered, and count when both texts end together. One template does this for UTF-8
 * and UTF-16 through two small readers, so SQLite's sorting and comparisons of Qt strings share
 * the same weights. The public functions settle what is still tied by comparing the raw text.
 */
#include "store/collation.h"
#include <QChar>
#include <cstring>
#include <sqlite3.h>

namespace store {

namespace {

struct Weight {
    char32_t primary;
    unsigned char secondary;  // 1 for Ё/ё
    unsigned char tertiary;   // 1 for upper case
};

// The place of a Cyrillic small letter а..я (U+0430..U+044F) in the alphabet; ё shares е's.
constexpr char32_t kCyrillicBase = 0x1000;

// The primary ranges do not overlap, and that alone sets the order of the groups: blanks 1,
// punctuation from 0x100, digits from 0x500, Latin from 0x600, Russian from 0x1000, the rest from
// 0x10000. An index built with this collation stores its order, so a changed weight calls for a
// REINDEX.
Weight weightOf(char32_t c) {
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z') return {0x600 + (c - 'a'), 0, 0};
        if (c >= 'A' && c <= 'Z') return {0x600 + (c - 'A'), 0, 1};
        if (c >= '0' && c <= '9') return {0x500 + (c - '0'), 0, 0};
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return {1, 0, 0};
        return {0x100 + c, 0, 0};  // punctuation and symbols
    }
    if (c >= 0x430 && c <= 0x44F) return {kCyrillicBase + (c - 0x430), 0, 0};
    if (c >= 0x410 && c <= 0x42F) return {kCyrillicBase + (c - 0x410), 0, 1};
    // Outside the а..я run, so it is placed by hand: 5 is the offset of е (U+0435 - U+0430).
    if (c == 0x451) return {kCyrillicBase + 5, 1, 0};  // ё
    if (c == 0x401) return {kCyrillicBase + 5, 1, 1};  // Ё
    if (c == 0xA0) return {1, 0, 0};                   // no-break space
    const char32_t lower = QChar::toLower(c);
    // Other letters after the Russian alphabet, by code point, case-insensitively.
    return {0x10000 + lower, 0, lower != c ? (unsigned char)1 : (unsigned char)0};
}

struct Utf8Reader {
    const unsigned char* p;
    const unsigned char* end;
    bool atEnd() const { return p >= end; }
    char32_t next() {
        const unsigned char c = *p++;
        if (c < 0x80) return c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t v = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : (c & 0x1F);
        if (extra == 0) return 0xFFFD;
        while (extra-- > 0) {
            // The offending byte is not consumed, so reading resumes with it; the lead byte is
            // already past, so each call still advances.
            if (p >= end || (*p & 0xC0) != 0x80) return 0xFFFD;
            v = (v << 6) | (*p++ & 0x3F);
        }
        return v;
    }
};

struct Utf16Reader {
    const QChar* p;
    const QChar* end;
    bool atEnd() const { return p >= end; }
    char32_t next() {
        const char16_t c = p++->unicode();
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(p->unicode()))
            return QChar::surrogateToUcs4(c, p++->unicode());
        return c;
    }
};

template <class R>
int compareWith(R a, R b) {
    int second = 0, third = 0;
    while (!a.atEnd() && !b.atEnd()) {
        const char32_t ca = a.next(), cb = b.next();
        if (ca == cb) continue;
        const Weight wa = weightOf(ca), wb = weightOf(cb);
        if (wa.primary != wb.primary) return wa.primary < wb.primary ? -1 : 1;
        // Only the first difference of a level is kept. "Еж" against "ёж" sets second to -1 and
        // third to 1, and second wins, so "Еж" comes first.
        if (!second && wa.secondary != wb.secondary) second = wa.secondary < wb.secondary ? -1 : 1;
        if (!third && wa.tertiary != wb.tertiary) third = wa.tertiary < wb.tertiary ? -1 : 1;
        // Tab and space, for example, share all their weights; the lower code point then goes
        // first.
        if (!third && ca != cb) third = ca < cb ? -1 : 1;  // same weights, other characters
    }
    // Length outranks the remembered differences: "ёж" sorts before "ежа" although ё follows е.
    if (!a.atEnd()) return 1;
    if (!b.atEnd()) return -1;
    if (second) return second;
    return third;
}

int collate(void*, int na, const void* a, int nb, const void* b) {
    return compareRussianUtf8(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
}

}  // namespace

int compareRussianUtf8(const char* a, int na, const char* b, int nb) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    const int r = compareWith(Utf8Reader{pa, pa + na}, Utf8Reader{pb, pb + nb});
    if (r) return r;
    // Different malformed bytes can all read as U+FFFD and tie above; comparing bytes, then
    // lengths, leaves 0 for identical input only.
    const int m = std::memcmp(a, b, size_t(na < nb ? na : nb));
    return m ? m : na - nb;
}

int compareRussian(QStringView a, QStringView b) {
    const int r = compareWith(Utf16Reader{a.data(), a.data() + a.size()}, Utf16Reader{b.data(), b.data() + b.size()});
    if (r) return r;
    return a.compare(b, Qt::CaseSensitive);
}

void registerRussianCollation(sqlite3* db) {
    // SQLite keeps collations per connection, so each one needs this call before it runs a
    // statement that names zv_ru.
    sqlite3_create_collation_v2(db, "zv_ru", SQLITE_UTF8, nullptr, collate, nullptr);
}

}  // namespace store
