#pragma once
// Text of the configuration files and of the scrambler's bytes. Files are read as UTF-8 and as
// Windows-1251 (the code page of existing installations) when they are not valid UTF-8; the
// scrambler works on Windows-1251 bytes so that passwords scrambled by existing installations
// read back.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace textcodec {

// Windows-1251 bytes of text. Characters the code page lacks become '?' and clear *ok.
QByteArray toCp1251(const QString& text, bool* ok = nullptr);
QString fromCp1251(const QByteArray& bytes);

// The scrambler's work string: one QChar per byte (0..255), and back.
QString bytesToWork(const QByteArray& bytes);
QByteArray workToBytes(const QString& work);

// File content as text: UTF-16 when it begins with a UTF-16 byte-order mark (what editors write
// as "Unicode"), else UTF-8 (a leading byte-order mark dropped) when valid, else Windows-1251.
// Content that is no text in any of these (UTF-16 cut short or without its mark, UTF-32, NUL
// characters, other binary data) gives no value.
std::optional<QString> decodeText(const QByteArray& content);
// The same, with content that is no text taken as UTF-8 (or Windows-1251) all the same.
QString decodeFile(const QByteArray& content);

// Text brought in from outside (rosters, question banks), where a file that is UTF-8 with a few
// bad bytes must not be read whole as Windows-1251: UTF-16 with its mark and valid UTF-8 as
// decodeText reads them; otherwise Windows-1251 when fewer than half of the non-ASCII bytes
// belong to valid UTF-8 sequences (ordinary Windows-1251 text has a few by chance: "МЁ" is
// cc a8). Else the file is mixed: no value, and *mixedLine (when given) is the line (1..) of its
// first byte that is not UTF-8.
std::optional<QString> decodeImport(const QByteArray& content, int* mixedLine = nullptr);

// Where the first byte of content that belongs to no valid UTF-8 sequence stands (-1 none).
qsizetype firstInvalidUtf8(const QByteArray& content);

// The message for a configuration file that decodeText cannot read.
QString unreadableText(const QString& path);

// Lines of a text, ended by CR LF, LF or a lone CR; the line ends are not part of the lines.
QStringList splitLines(const QString& text);

}  // namespace textcodec
