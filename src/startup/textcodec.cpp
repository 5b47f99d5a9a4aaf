/*
 * Converts between raw bytes and QString through stateless functions, with one Windows-1251 table
 * serving both directions. decodeText is the strict reader: it looks at the byte-order mark, then
 * tries UTF-8, then falls back to Windows-1251, and refuses text holding a NUL. decodeFile asks it
 * first and otherwise forces a reading, so its callers get text whatever the bytes are.
 * decodeImport measures the bytes with scanUtf8 before it chooses between decodeFile, Windows-1251
 * and refusal. The work-string pair uses no code page: it copies byte values to code units one to
 * one.
 */
#include "startup/textcodec.h"
#include <QStringDecoder>

namespace textcodec {

namespace {
// Unicode of the bytes 0x80..0xFF of Windows-1251 (0x98 is unassigned and kept as U+0098).
constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The Windows-1251 byte of one UTF-16 unit, or -1 when there is none. А..я lie in one unbroken run
// in both codes, so they are computed: U+0430 gives 0xC0 + 0x20 = 0xE0.
int cp1251Byte(char16_t u) {
    if (u < 0x80) return u;
    if (u >= 0x0410 && u <= 0x044F) return 0xC0 + (u - 0x0410);
    // Only 0x80..0xBF needs a search, as the upper 64 entries are the run handled above. Ё
    // (U+0401) is found at index 40 and gives 0xA8.
    for (int i = 0; i < 64; ++i)
        if (kHigh[i] == u) return 0x80 + i;
    return -1;
}
}  // namespace

QByteArray toCp1251(const QString& text, bool* ok) {
    QByteArray out;
    out.reserve(text.size());
    bool all = true;
    // Works per UTF-16 unit, so a character outside the basic plane, stored as a surrogate pair,
    // becomes two question marks.
    for (QChar c : text) {
        const int b = cp1251Byte(c.unicode());
        if (b < 0) {
            all = false;
            out.append('?');
        } else {
            out.append(char(b));
        }
    }
    // Written on success too, so the caller need not set it beforehand.
    if (ok) *ok = all;
    return out;
}

QString fromCp1251(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // char may be signed: without the cast, bytes from 0x80 up could be negative and pass for
        // ASCII in the test below.
        const auto b = static_cast<unsigned char>(ch);
        out.append(b < 0x80 ? QChar(b) : QChar(kHigh[b - 0x80]));
    }
    return out;
}

// Byte 0xC0 becomes U+00C0 here, not the letter А, so all 256 values survive the trip through
// workToBytes.
QString bytesToWork(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) out.append(QChar(static_cast<unsigned char>(ch)));
    return out;
}

// Keeps only the low byte of each unit. Real text would lose data (U+0410 would give 0x10), so
// pass work strings only.
QByteArray workToBytes(const QString& work) {
    QByteArray out;
    out.reserve(work.size());
    for (QChar c : work) out.append(char(c.unicode() & 0xFF));
    return out;
}

// Empty content is valid: it gives an empty string, not a missing value.
std::optional<QString> decodeText(const QByteArray& content) {
    // UTF-32 begins with a mark that looks like UTF-16's: it is no text of ours.
    if (content.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)) || content.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        return std::nullopt;
    QString text;
    const bool le = content.startsWith("\xFF\xFE"), be = content.startsWith("\xFE\xFF");
    if (le || be) {
        // Stateless makes the decoder report a sequence cut off at the end as an error instead of
        // keeping it for a next call.
        QStringDecoder utf16(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        text = utf16.decode(content.mid(2));
        if (utf16.hasError() || content.size() % 2 != 0) return std::nullopt;
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(content);
        if (utf8.hasError()) text = fromCp1251(content);
        // U+FEFF can only come from the UTF-8 reading, as the Windows-1251 table has no such
        // entry.
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    }
    // A NUL is in no text file: UTF-16 without its mark, or binary data.
    if (text.contains(QChar(0))) return std::nullopt;
    return text;
}

// The forced reading keeps NULs that are valid UTF-8. UTF-16 cut short fails as UTF-8 because of
// its mark, so FF FE 41 comes out as "яюA".
QString decodeFile(const QByteArray& content) {
    if (std::optional<QString> text = decodeText(content)) return *text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(content);
    if (utf8.hasError()) return fromCp1251(content);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

namespace {
// The non-ASCII bytes of content, how many of them belong to valid UTF-8 sequences (no overlong
// form, no surrogate, nothing past U+10FFFF), and where the first byte outside them stands.
struct Utf8Scan {
    qsizetype nonAscii = 0, inSequences = 0, firstBad = -1;
};

Utf8Scan scanUtf8(const QByteArray& content) {
    Utf8Scan s;
    const auto* p = reinterpret_cast<const unsigned char*>(content.constData());
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes the length. 0 marks a byte that can start no sequence: a stray
        // continuation byte, C0, C1 or F5..FF.
        const int len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        // Lead bytes whose second byte has a narrower range. E0 9F BF, for instance, would spell
        // U+07FF, which fits in two bytes.
        if (ok && len == 3) ok = !(c == 0xE0 && p[i + 1] < 0xA0) && !(c == 0xED && p[i + 1] >= 0xA0);
        if (ok && len == 4) ok = !(c == 0xF0 && p[i + 1] < 0x90) && !(c == 0xF4 && p[i + 1] >= 0x90);
        if (ok) {
            s.nonAscii += len;
            s.inSequences += len;
            i += len;
        } else {
            if (s.firstBad < 0) s.firstBad = i;
            ++s.nonAscii;
            // Advances one byte only, so a valid sequence right after a bad byte is still found.
            // The rejected E0 9F BF counts as three bad bytes.
            ++i;
        }
    }
    return s;
}
}  // namespace

qsizetype firstInvalidUtf8(const QByteArray& content) { return scanUtf8(content).firstBad; }

std::optional<QString> decodeImport(const QByteArray& content, int* mixedLine) {
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) return decodeFile(content);
    const Utf8Scan s = scanUtf8(content);
    if (s.firstBad < 0) return decodeFile(content);
    // With 10 non-ASCII bytes, 2 of them in sequences, 4 < 10 selects Windows-1251. Exactly half,
    // such as 2 of 4, counts as mixed.
    if (s.inSequences * 2 < s.nonAscii) return fromCp1251(content);
    if (mixedLine) *mixedLine = int(content.left(s.firstBad).count('\n')) + 1;
    return std::nullopt;
}

QString unreadableText(const QString& path) {
    return QStringLiteral("Файл ") + path +
           QStringLiteral(
               " не удалось прочитать: это не текст в кодировке UTF-8, UTF-16 или Windows-1251. "
               "Сохраните его в одной из этих кодировок или запишите заново командой zorvet-db install.");
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    QString cur;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << cur;
            cur.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        } else {
            cur.append(c);
        }
    }
    // A line end at the very end adds no empty last line: "a\n\nb\n" gives "a", "" and "b", and an
    // empty text gives no lines.
    if (!cur.isEmpty()) lines << cur;
    return lines;
}

}  // namespace textcodec
