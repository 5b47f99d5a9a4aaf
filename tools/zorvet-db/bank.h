#pragma once
// A question bank read from a teacher's file (Moodle XML, GIFT: readers()), in the terms of our answer
// kinds, before anything is written. The readers turn the file's questions into RawQuestions
// (the source system's own terms: type, answers with fractions, pairs); mapQuestion() turns
// each into a question of ours by the rules below, or skips it with the reason.
//
// How the source system's meaning maps onto ours (our verdict is right exactly where the source
// gives full marks):
//   multichoice  one full-marks answer (and, choosing one, no other way to full marks): kind 1;
//                several positive fractions (several may be chosen): kind 2, its right options
//                those with a positive fraction. Every option's points are its fraction in
//                whole percent (50 % -> 50, -100 % -> -100, others rounded to the nearest).
//   truefalse    kind 1 with the options "Верно" and "Неверно".
//   shortanswer  kind 3: the accepted texts are the full-marks answers, the source's "*"
//                wildcard kept and every other character of our pattern language escaped;
//                answers with less than full marks are dropped and reported; a case-sensitive
//                question is imported without case (our matching ignores it) and reported.
//   numerical    kind 3 when every full-marks answer is exact (no tolerance): accepted texts
//                are the number with a point and with a comma; with a tolerance it is skipped.
//   matching     kind 4 (pairs; a pair without a left text is a distractor of the right column).
//   ordering     kind 5 (the items in their right order), when every item is shown.
// Any other type is skipped and reported by name and number, and so is a question with more
// options, items or pairs than the answer screens hold.
#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

namespace bank {

// Capacities of the answer screens.
constexpr int kMaxKind1 = 8;
constexpr int kMaxKind2 = 9;
constexpr int kMaxKind4Left = 5;
constexpr int kMaxKind4Right = 6;
constexpr int kMaxKind5 = 9;

struct Item {
    QString text;  // option; accepted text (kind 3); left item (kind 4); item (kind 5)
    bool right = false;
    int points = 0;  // kinds 1, 2: the option's points
    int match = 0;   // kind 4: the number (1..) of its right-column item
};

struct Question {
    int number = 0;  // its place among the file's questions (1..), categories not counted
    int line = 0;    // the line where it begins
    QString name;
    QString category;  // the category path it was found under ("" none)
    QString text;      // plain text
    int kind = 0;      // 1..5
    QVector<Item> items;
    QStringList rightColumn;  // kind 4: the right-column texts, numbered from 1
    QByteArray picture;       // the bytes of its picture file ("" none)
    QString pictureAlt;       // the picture's alternative text as the bank gave it ("" none)
};

// A question left out (skipped) or an answer dropped, or a rule the import changed (note).
struct Report {
    enum Kind {
        Skipped,
        Dropped,
        Note
    } kind = Note;
    int number = 0;
    int line = 0;
    QString name;
    QString text;
    QString line_() const;  // "skipped\tquestion 3 «Name» (line 40): text"
};

struct Bank {
    QString format;  // the reader's name: "moodle-xml", "gift"
    QVector<Question> questions;
    QVector<Report> reports;
    QStringList categories;  // every category path met, in order
    // "8 questions taken, 4 skipped (of them cloze: 1)": what the file gave, for the summary.
    QString summary() const;
};

// A file that cannot be imported: what is wrong and where.
class Error : public std::runtime_error {
public:
    Error(int number, const QString& name, int line, const QString& text);
    int number, line;
    QString name, text;
    QString message() const;  // "question 3 «Name», line 40: text" (or "line 40: text")
};

// The source system's terms, as a reader found them.
struct RawAnswer {
    QString text;          // plain text
    double fraction = 0;   // percent: 100 full marks, -50 a penalty
    double tolerance = 0;  // numerical
};
struct RawQuestion {
    QString type;  // multichoice, truefalse, shortanswer, numerical, matching, ordering, ...
    int number = 0, line = 0;
    QString name, category, text;
    QByteArray picture;
    QString pictureAlt;
    bool single = true;     // multichoice: one answer may be chosen
    bool usecase = false;   // shortanswer: case-sensitive
    bool subset = false;    // ordering: only some of the items are shown
    bool exact = false;     // multichoice scored all or nothing (no notes about fractions)
    bool patterns = false;  // shortanswer: the answers are accepted texts of ours already
    QVector<RawAnswer> answers;
    QVector<QPair<QString, QString>> pairs;  // matching: left text ("" a distractor), right text
    QStringList notes;                       // what the reader itself left out (extra pictures, ...)
};

// Maps one question onto ours (appended to b.questions) or skips it (a report); reports dropped
// answers and changed rules. Throws Error for a question that is wrong in itself (no options,
// an option without text).
void mapQuestion(const RawQuestion& q, Bank& b);
// Leaves a question out with the reason (a report of its own).
void skipQuestion(const RawQuestion& q, Bank& b, const QString& reason);

// Markdown as the plain text a question shows: emphasis, code and link marks go, headings and
// list items become lines of their own, a line ending in two blanks breaks, a blank line ends
// a paragraph; the other lines of a paragraph are joined with a blank.
QString markdownToText(const QString& markdown);

// A shortanswer answer as an accepted text of ours: "*" stays a wildcard ("\*" a literal
// star); "?", "#", "[" and a literal "*" are put in brackets so they match themselves.
QString acceptedText(const QString& sourceAnswer);

// A fraction in percent as whole points: rounded to the nearest whole number (halves away
// from zero).
int percentPoints(double fraction);

// HTML as the plain text a question shows: tags removed, <br>, </p>, </div>, <li> and the like
// end lines, entities (named, decimal and hexadecimal) decoded, runs of blanks made one and
// blank lines dropped.
QString htmlToText(const QString& html);

// The last part of a category path ("$course$/Iota/Kappa" -> "Kappa"); with levels > 1 that
// many parts from the end ("Iota/Kappa"). The source's context markers and "top" are left out.
QString categoryTitle(const QString& path, int levels = 1);

// The readers. Throw Error.
Bank readMoodleXml(const QByteArray& content);
Bank readGift(const QString& content);
// IMS QTI 2.1 and 3.0: a content package (a zip with imsmanifest.xml) or a single assessment
// item file. Mapped: choiceInteraction (cardinality single: kind 1, multiple: kind 2; the
// map_response values, clamped to the item's upper bound, become the options' points),
// textEntryInteraction (kind 3: the texts worth the full score), matchInteraction with directed
// pairs (kind 4), orderInteraction (kind 5), scored by the match_correct or map_response template
// of either version. Every other interaction and response processing of its own are skipped
// with the reason. A package's item is put in the test of its assessmentTest (its title), else
// in the package's title; its first img or object image, from the package, is its picture.
// A package that expands past 100 times its size or 1 GB, or holds an entry that points outside
// it, is refused; an item file of more than 16 MB is skipped.
Bank readQti(const QByteArray& content);
bool looksLikeQtiItem(const QByteArray& content);
bool looksLikeQtiPackage(const QByteArray& content);

// The text of a file that textcodec::decodeImport finds mixed (the line goes with it).
QString mixedEncoding();

// Whether a file's content is of a reader's format, from the content alone: Moodle XML is a
// document whose first element is <quiz>; GIFT is text (no control characters but blanks and
// line ends) whose first character is no "<" and that holds an answer block "{" or a
// "$CATEGORY:" line outside its "//" comments.
bool looksLikeMoodleXml(const QByteArray& content);
bool looksLikeGift(const QByteArray& content);

// A format that import reads: its name (Bank::format), how it is recognised, how it is read
// (the content as the file holds it: a reader of text decodes it itself).
struct Reader {
    QString format;
    QString title;  // for the help and the message about an unknown file ("Moodle XML")
    bool (*recognises)(const QByteArray& content) = nullptr;
    Bank (*read)(const QByteArray& content) = nullptr;
};
// The readers in the order they are tried: the first that recognises a file reads it.
const QVector<Reader>& readers();

// The file read by the first reader that recognises it. Throws Error (number 0, line 0) for a
// file that no reader recognises, naming the formats known.
Bank readAny(const QByteArray& content);

}  // namespace bank
