#pragma once
// The Jet dialect's tokens and the passes both emitters share (internal to the translator):
// the tokenizer, the mapping of the dialect's words, the typed conversions on write, the
// booleans and the collation of ORDER BY. translator.cpp emits SQLite's SQL from them,
// serveremitter.cpp the server's; shape.cpp lifts the literals of a text before either runs.
#include "store/translator.h"
#include <QString>
#include <optional>
#include <vector>

namespace store::dialect {

enum class T {
    Ident,
    QIdent,
    Number,
    String,
    Param,
    Punct
};

struct Tok {
    T t;
    QString s;    // the text sent to the store
    QString low;  // Ident/QIdent: the name in lower case; "true"/"false" for the words True/False
    // A bound value alone written to a whole-number or text column: the value's token and the
    // tokens of its conversion on write carry the column's type (Unknown: none of these).
    ColType bare = ColType::Unknown;
    bool is(T k, const char* text) const {
        return t == k && (k == T::Ident ? low == QLatin1String(text) : s == QLatin1String(text));
    }
    bool punct(const char* text) const { return t == T::Punct && s == QLatin1String(text); }
    bool word(const char* text) const { return t == T::Ident && low == QLatin1String(text); }
    bool name() const { return t == T::Ident || t == T::QIdent; }
};

using Toks = std::vector<Tok>;

inline Tok ident(const QString& s) { return Tok{T::Ident, s, s.toLower()}; }
inline Tok punct(const QString& s) { return Tok{T::Punct, s, {}}; }

// Tokens [a, b) that are a plain column, "col" or "table.col": its table (empty when not named)

// Tokens [a, b) that are a plain column, "col" or "table.col": its table (empty when not named)
// and column, lower-cased.
bool plainColumn(const Toks& v, size_t a, size_t b, QString& table, QString& col);
// Throws the syntax error of a statement of kind k (3134, 3144 or 3075 naming what).
[[noreturn]] void syntax(StatementKind k, const QString& what);
StatementKind kindOfFirstWord(const QString& in);
// A date literal's text between the "#"s as the store writes it; nullopt when it is no date.
std::optional<QString> jetDateLiteral(const QString& in);
// The character at i (a surrogate pair counts as one) and how many code units it takes.
char32_t codeAt(const QString& in, int i, int& units);
bool identStart(char32_t c);
bool identChar(char32_t c);
bool digit(QChar c);
// The end of the number that starts at in[i] (of n characters): digits, a fraction, an
// exponent. *whole: no fraction; *exponent: an exponent was read.
int numberEnd(const QChar* in, int n, int i, bool* whole = nullptr, bool* exponent = nullptr);
bool spaceBetween(const Tok& a, const Tok& b);
// The passes both dialects share: tokens in the SQLite form of the dialect.
Toks commonPasses(const QString& jet, const SchemaInfo* schema, Translation& tr, bool server);

}  // namespace store::dialect
