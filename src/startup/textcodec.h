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

// The message for a configuration file that decodeText cannot read.
QString unreadableText(const QString& path);

// Lines of a text, ended by CR LF, LF or a lone CR; the line ends are not part of the lines.
QStringList splitLines(const QString& text);

}  // namespace textcodec
