#pragma once
// The pattern language of accepted texts of typed-answer questions, and the text helpers of
// judging. A pattern matches the whole text, character by character by character code:
//   ?  any one character        *  any run of characters, the empty run included
//   #  any one digit 0-9        [..] any one character listed; "a-z" a range of codes (either
//   way round); "!" right after "[" turns the group into its opposite; "[", "?", "*", "#" and
//   a "-" first or last stand for themselves inside brackets; "[]" matches no character, "[!]"
//   any one. A "[" without its "]" is an ordinary character.
// Every other character matches only itself. Matching time is at most proportional to
// text length x pattern length (no exponential backtracking).
#include <QString>

namespace exam {

// True when text matches pattern as a whole. Letter case is compared as given: the caller
// upper-cases both sides (upperRu).
bool likeMatch(const QString& text, const QString& pattern);

// Upper- and lower-casing that cover Cyrillic (ё and Ё included).
QString upperRu(const QString& s);
QString lowerRu(const QString& s);

// Removes space characters (only U+0020; not tabs or others) at both ends.
QString trimBlanks(const QString& s);

}  // namespace exam
