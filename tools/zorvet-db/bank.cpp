/*
 * Turns question files of several formats into a Bank of questions and reports. readAny gives the
 * content to the first reader that recognises it, and mapQuestion converts one RawQuestion into a
 * Question of kind 1 to 5. What has no counterpart is reported as Skipped and conversion can go
 * on, while malformed input throws Error. The map functions share the Bank passed to them and
 * append a question as their last step, so a skipped one leaves only reports. The text helpers
 * reduce Markdown, HTML and category paths to plain text.
 */
#include "zorvet-db/bank.h"
#include "startup/textcodec.h"
#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace bank {

namespace {

// Fractions are per cents from 0 to 100. The small margin lets a rounded sum pass: three times
// 33.33333 is 99.99999 and counts as full, while 99.99 does not.
bool full(double fraction) { return fraction >= 99.999; }

// 50 is first 50.00000, then loses its zeros and its point. The loop stops once the point is gone,
// so the zeros of 100 stay. 33.33333 is left whole.
QString pct(double fraction) {
    QString s = QString::number(fraction, 'f', 5);
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.'))) s.chop(1);
    return s + QStringLiteral(" %");
}

QString quoted(const QString& s) { return QStringLiteral("«") + s + QStringLiteral("»"); }

// Only records; it does not stop the mapping. After a Skipped report the caller has to return by
// itself, before the question is appended.
void report(Bank& b, const RawQuestion& q, Report::Kind kind, const QString& text) {
    b.reports.append(Report{kind, q.number, q.line, q.name, text});
}

[[noreturn]] void wrong(const RawQuestion& q, const QString& text) { throw Error(q.number, q.name, q.line, text); }

// Copies what all kinds share. The kind, the items and the right column are left to the map
// function that calls it.
Question base(const RawQuestion& q) {
    Question out;
    out.number = q.number;
    out.line = q.line;
    out.name = q.name;
    out.category = q.category;
    out.text = q.text;
    out.picture = q.picture;
    out.pictureAlt = q.pictureAlt;
    return out;
}

void checkTexts(const RawQuestion& q) {
    if (q.answers.isEmpty()) wrong(q, QStringLiteral("the question has no answers"));
    for (int i = 0; i < q.answers.size(); ++i)
        if (q.answers[i].text.trimmed().isEmpty()) wrong(q, QStringLiteral("answer %1 has no text").arg(i + 1));
}

// A number as the examinee would type it: the shortest text, without an exponent.
QString numberText(double v) {
    // Ten decimals are written and the spare zeros cut: 0.1 goes from 0.1000000000 to 0.1. Digits
    // after the tenth are rounded away.
    QString s = QString::number(v, 'f', 10);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    // A negative zero, or a tiny value such as -1e-12, is rounded to -0 and would otherwise be an
    // answer nobody types.
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

void mapChoice(const RawQuestion& q, Bank& b) {
    checkTexts(q);
    int fulls = 0, positives = 0;
    double positiveSum = 0;
    for (const RawAnswer& a : q.answers) {
        if (full(a.fraction)) ++fulls;
        if (a.fraction > 0) {
            ++positives;
            positiveSum += a.fraction;
        }
    }
    Question out = base(q);
    // A question that allows several choices still becomes kind 1 when its only positive option
    // gives full marks: 100, 0 and -50 do so. With 100 and 50 there are two positive options and
    // it is kind 2.
    const bool one = q.single ? fulls == 1 : (positives == 1 && fulls == 1);
    if (q.single && fulls != 1) {
        report(b, q, Report::Skipped,
               fulls == 0 ? QStringLiteral("no answer gives full marks")
                          : QStringLiteral("%1 answers give full marks where only one is chosen").arg(fulls));
        return;
    }
    if (!q.single && positives == 0) {
        report(b, q, Report::Skipped, QStringLiteral("no answer gives marks"));
        return;
    }
    // With a single positive option of, say, 50 no set of ticks reaches full marks, so there is no
    // right answer to carry over.
    if (!q.single && positives == 1 && fulls == 0) {
        report(b, q, Report::Skipped, QStringLiteral("no choice gives full marks"));
        return;
    }
    out.kind = one ? 1 : 2;
    // The limit follows the kind just chosen, not q.single, since a question with several choices
    // may have become kind 1.
    const int cap = one ? kMaxKind1 : kMaxKind2;
    if (q.answers.size() > cap) {
        report(b, q, Report::Skipped,
               QStringLiteral("%1 options, the answer screen holds %2").arg(q.answers.size()).arg(cap));
        return;
    }
    // In kind 1 only a full option is right, so one with 50 becomes wrong. In kind 2 each positive
    // option is right. The third value keeps the fraction as a whole number; the last is the pair
    // number, used only for matching.
    for (const RawAnswer& a : q.answers)
        out.items.append(Item{a.text, one ? full(a.fraction) : a.fraction > 0, percentPoints(a.fraction), 0});
    if (out.kind == 2 && !q.exact) {
        // Half a per cent is allowed for rounding: 33.33333 three times gives no note, 50 and 25
        // give one with 75 %. These notes do not keep the question out, and q.exact turns them
        // off.
        if (std::fabs(positiveSum - 100) > 0.5)
            report(b, q, Report::Note,
                   QStringLiteral("the positive fractions add up to %1; here the answer is right when every option "
                                  "with a positive fraction is ticked and no other")
                       .arg(pct(positiveSum)));
        for (const RawAnswer& a : q.answers)
            if (a.fraction == 0)
                report(b, q, Report::Note,
                       QStringLiteral(
                           "option %1 has 0 %: ticking it as well is wrong here (the source does not lower the mark)")
                           .arg(quoted(a.text)));
    }
    b.questions.append(out);
}

// The two answers may come in either order and letter case. The items are always written with
// «Верно» first, whatever the order in the source.
void mapTrueFalse(const RawQuestion& q, Bank& b) {
    double fTrue = 0, fFalse = 0;
    bool seenTrue = false, seenFalse = false;
    for (const RawAnswer& a : q.answers) {
        const QString t = a.text.trimmed().toLower();
        if (t == u"true") {
            fTrue = a.fraction;
            seenTrue = true;
        } else if (t == u"false") {
            fFalse = a.fraction;
            seenFalse = true;
        } else {
            wrong(q, QStringLiteral("a true/false answer must be \"true\" or \"false\", not %1").arg(quoted(a.text)));
        }
    }
    if (!seenTrue || !seenFalse) wrong(q, QStringLiteral("a true/false question needs both answers"));
    // Equal means that both are full or neither is, as with 100 and 100 or 50 and 0. Past this
    // point exactly one item is right.
    if (full(fTrue) == full(fFalse)) {
        report(b, q, Report::Skipped, QStringLiteral("no single answer gives full marks"));
        return;
    }
    Question out = base(q);
    out.kind = 1;
    out.items.append(Item{QStringLiteral("Верно"), full(fTrue), percentPoints(fTrue), 0});
    out.items.append(Item{QStringLiteral("Неверно"), full(fFalse), percentPoints(fFalse), 0});
    b.questions.append(out);
}

// Builds the list of accepted texts first and the items at the very end, so a return halfway
// leaves nothing to undo. A partly credited answer is dropped alone; the question is lost only
// when no accepted text remains.
void mapTyped(const RawQuestion& q, Bank& b, bool numerical) {
    checkTexts(q);
    Question out = base(q);
    out.kind = 3;
    QStringList accepted;
    for (const RawAnswer& a : q.answers) {
        if (!full(a.fraction)) {
            report(b, q, Report::Dropped,
                   QStringLiteral("answer %1 (%2) is not an accepted text: only full-marks answers are")
                       .arg(quoted(a.text), pct(a.fraction)));
            continue;
        }
        const QString t = a.text.trimmed();
        // A lone * stands for any answer and must not reach the number parser. With q.patterns the
        // text is already a pattern and stays as it is; otherwise acceptedText makes it one.
        if (!numerical || t == u"*") {
            accepted << (q.patterns ? t : acceptedText(t));
            continue;
        }
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v)) wrong(q, QStringLiteral("answer %1 is not a number").arg(quoted(a.text)));
        // One full-marks answer with a tolerance skips the whole question, even if others were
        // accepted before it: a list of texts cannot stand for a range.
        if (a.tolerance != 0) {
            report(b, q, Report::Skipped,
                   QStringLiteral("answer %1 has a tolerance of %2").arg(quoted(a.text), numberText(a.tolerance)));
            return;
        }
        const QString n = numberText(v);
        // Each number is accepted in the ways it may be typed: 5 gives 5, 5.0 and 5,0, while 2.5
        // gives 2.5 and 2,5.
        QStringList forms{n};
        if (!n.contains(u'.')) forms << n + QStringLiteral(".0");
        // The loop runs over a copy because forms grows inside it; appending to the list being
        // walked would invalidate the iterators.
        for (const QString& f : QStringList(forms)) {
            if (f.contains(u'.')) forms << QString(f).replace(u'.', u',');
        }
        // Answers written 5 and 5.0 yield the same number and the same forms, so each text is
        // added once.
        for (const QString& f : forms)
            if (!accepted.contains(acceptedText(f))) accepted << acceptedText(f);
    }
    if (accepted.isEmpty()) {
        report(b, q, Report::Skipped, QStringLiteral("no answer gives full marks"));
        return;
    }
    if (q.usecase)
        report(b, q, Report::Note,
               QStringLiteral("the source compares letter case; here answers are compared without case"));
    for (const QString& t : accepted) out.items.append(Item{t, true, 0, 0});
    b.questions.append(out);
}

// Equal right-hand texts share one entry, and each left item holds its number counted from 1.
// Pairs a–X, b–Y, c–X give the column X, Y and the numbers 1, 2, 1. The size limits are checked
// after this merging.
void mapMatching(const RawQuestion& q, Bank& b) {
    Question out = base(q);
    out.kind = 4;
    for (int i = 0; i < q.pairs.size(); ++i) {
        const auto& [left, right] = q.pairs[i];
        if (right.trimmed().isEmpty()) wrong(q, QStringLiteral("pair %1 has no right-hand text").arg(i + 1));
        int n = int(out.rightColumn.indexOf(right)) + 1;
        if (n == 0) {
            out.rightColumn << right;
            n = int(out.rightColumn.size());
        }
        // A pair without a left text adds only its right text, as an extra choice that matches
        // nothing.
        if (!left.trimmed().isEmpty()) out.items.append(Item{left, true, 0, n});
    }
    if (out.items.isEmpty()) wrong(q, QStringLiteral("the matching question has no pairs"));
    if (out.items.size() > kMaxKind4Left || out.rightColumn.size() > kMaxKind4Right) {
        report(b, q, Report::Skipped,
               QStringLiteral("%1 left items and %2 right items, the answer screen holds %3 and %4")
                   .arg(out.items.size())
                   .arg(out.rightColumn.size())
                   .arg(kMaxKind4Left)
                   .arg(kMaxKind4Right));
        return;
    }
    b.questions.append(out);
}

// The order of the answers in the source is the right one: each item gets its place, counted from
// 1, as its number.
void mapOrdering(const RawQuestion& q, Bank& b) {
    checkTexts(q);
    if (q.answers.size() < 2) wrong(q, QStringLiteral("an ordering question needs at least two items"));
    if (q.subset) {
        report(b, q, Report::Skipped, QStringLiteral("only a part of its items is shown at a time"));
        return;
    }
    if (q.answers.size() > kMaxKind5) {
        report(b, q, Report::Skipped,
               QStringLiteral("%1 items, the answer screen holds %2").arg(q.answers.size()).arg(kMaxKind5));
        return;
    }
    Question out = base(q);
    out.kind = 5;
    for (int i = 0; i < q.answers.size(); ++i) out.items.append(Item{q.answers[i].text, true, i + 1, 0});
    b.questions.append(out);
}

}  // namespace

QString Bank::summary() const {
    int skipped = 0, cloze = 0;
    for (const Report& r : reports) {
        if (r.kind != Report::Skipped) continue;
        ++skipped;
        // Cloze questions are told only by the start of their report text, which mapQuestion
        // writes. If that wording changes, this one must change with it.
        if (r.text.startsWith(QStringLiteral("a cloze question"))) ++cloze;
    }
    QString s = QStringLiteral("%1 questions taken, %2 skipped").arg(questions.size()).arg(skipped);
    if (cloze > 0) s += QStringLiteral(" (of them cloze: %1)").arg(cloze);
    return s;
}

QString Report::line_() const {
    static const char* words[] = {"skipped", "dropped", "note"};
    QString where = QStringLiteral("question %1").arg(number);
    if (!name.isEmpty()) where += QStringLiteral(" ") + quoted(name);
    if (line > 0) where += QStringLiteral(" (line %1)").arg(line);
    return QString::fromLatin1(words[kind]) + u'\t' + where + QStringLiteral(": ") + text;
}

// The base class gets an empty string, so what() says nothing; whoever catches this has to use
// message().
Error::Error(int number_, const QString& name_, int line_, const QString& text_)
    : std::runtime_error(std::string()), number(number_), line(line_), name(name_), text(text_) {}

QString Error::message() const {
    QString where;
    if (number > 0) where = QStringLiteral("question %1").arg(number);
    if (!name.isEmpty()) where += QStringLiteral(" ") + quoted(name);
    if (line > 0) where += (where.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("line %1").arg(line);
    return where.isEmpty() ? text : where + QStringLiteral(": ") + text;
}

// Reports the notes just as mapQuestion does, so a question should go through one of the two;
// otherwise its notes appear twice.
void skipQuestion(const RawQuestion& q, Bank& b, const QString& reason) {
    for (const QString& n : q.notes) report(b, q, Report::Note, n);
    report(b, q, Report::Skipped, reason);
}

QString markdownToText(const QString& markdown) {
    // Backslash escapes stand as private-use code points while the marks are taken out.
    constexpr char16_t kBase = 0xE100;
    const QString escapable = QStringLiteral("\\`*_{}[]()#+-.!>");
    QString md;
    for (qsizetype i = 0; i < markdown.size(); ++i) {
        // The character's index in escapable is its code: an escaped * has index 2 and becomes
        // U+E102, which no pattern below matches. A backslash before another character, or at the
        // very end, stays as it is.
        const qsizetype k = i + 1 < markdown.size() ? escapable.indexOf(markdown[i + 1]) : -1;
        if (markdown[i] == u'\\' && k >= 0) {
            md += QChar(char16_t(kBase + k));
            ++i;
        } else {
            md += markdown[i];
        }
    }
    // Emphasis marks count only when they touch the text inside. For single underscores no word
    // character may stand outside them either, so snake_case_name is kept.
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+")), headingEnd(QStringLiteral("\\s+#+$")),
        quote(QStringLiteral("^(>\\s?)+")), bullet(QStringLiteral("^[-*+]\\s+")),
        numbered(QStringLiteral("^[0-9]+[.)]\\s+")), rule(QStringLiteral("^([-*_])(\\s*\\1){2,}$")),
        image(QStringLiteral("!\\[([^\\]]*)\\]\\([^)]*\\)")), link(QStringLiteral("\\[([^\\]]*)\\]\\([^)]*\\)")),
        code(QStringLiteral("`+([^`]*)`+")), strong(QStringLiteral("(\\*\\*|__)(?=\\S)(.+?)(?<=\\S)\\1")),
        starEm(QStringLiteral("\\*(?=\\S)(.+?)(?<=\\S)\\*")),
        lineEm(QStringLiteral("(?<![\\w])_(?=\\S)(.+?)(?<=\\S)_(?![\\w])"));
    QStringList lines;
    QString para;
    auto flush = [&] {
        if (!para.isEmpty()) lines << para;
        para.clear();
    };
    for (const QString& raw : md.split(u'\n')) {
        // Two blanks at the end mean a line break, so they are looked for before the line is
        // trimmed.
        const bool hardBreak = raw.endsWith(QStringLiteral("  "));
        QString t = raw.trimmed();
        // Tested before the bullets, because a rule such as * * * also looks like a list item.
        if (t.isEmpty() || rule.match(t).hasMatch()) {
            flush();
            continue;
        }
        t.remove(quote);
        // own starts a new paragraph with this line, ends closes it after the line. A heading does
        // both. A list item only starts one, so the lines that follow are joined to it. A numbered
        // item keeps its number.
        bool own = false, ends = hardBreak;
        if (heading.match(t).hasMatch()) {
            t.remove(heading).remove(headingEnd);
            own = ends = true;
        } else if (bullet.match(t).hasMatch()) {
            t.remove(bullet);
            own = true;
        } else if (numbered.match(t).hasMatch()) {
            own = true;
        }
        // Images go before links: the link pattern also fits the inside of ![a](b) and would leave
        // !a.
        t.replace(image, QStringLiteral("\\1"))
            .replace(link, QStringLiteral("\\1"))
            .replace(code, QStringLiteral("\\1"));
        // Double marks go before single ones; otherwise the star pattern would take one star of
        // each pair and leave the rest.
        t.replace(strong, QStringLiteral("\\2"))
            .replace(starEm, QStringLiteral("\\1"))
            .replace(lineEm, QStringLiteral("\\1"));
        if (own) flush();
        para = para.isEmpty() ? t : para + u' ' + t;
        if (ends) flush();
    }
    flush();
    // Markdown may hold HTML too: each line as HTML.
    QStringList plain;
    for (const QString& l : std::as_const(lines))
        if (const QString h = htmlToText(l); !h.isEmpty()) plain << h;
    QString out = plain.join(u'\n');
    // Done last, so that htmlToText does not take an escaped > for the end of a tag or an escaped
    // # for part of an entity.
    for (qsizetype k = 0; k < escapable.size(); ++k) out.replace(QChar(char16_t(kBase + k)), escapable[k]);
    return out;
}

// A question may lack text if it has a picture. A description may lack both, since it ends in the
// last branch as Skipped anyway. Notes are reported before the outcome is known and so also stand
// for skipped questions.
void mapQuestion(const RawQuestion& q, Bank& b) {
    if (q.text.trimmed().isEmpty() && q.picture.isEmpty() && q.type != u"description")
        wrong(q, QStringLiteral("the question has no text"));
    for (const QString& n : q.notes) report(b, q, Report::Note, n);
    if (q.type == u"multichoice")
        mapChoice(q, b);
    else if (q.type == u"truefalse")
        mapTrueFalse(q, b);
    else if (q.type == u"shortanswer")
        mapTyped(q, b, false);
    else if (q.type == u"numerical")
        mapTyped(q, b, true);
    else if (q.type == u"matching")
        mapMatching(q, b);
    else if (q.type == u"ordering")
        mapOrdering(q, b);
    else if (q.type == u"multianswer")
        report(b, q, Report::Skipped,
               QStringLiteral("a cloze question (multianswer): answers embedded in the text have no counterpart here"));
    else
        report(b, q, Report::Skipped, QStringLiteral("the type %1 has no counterpart here").arg(q.type));
}

// Makes a pattern in which only a bare * is a wildcard. The other special signs are put in
// brackets to stand for themselves: what? becomes what[?], and 2\*3 becomes 2[*]3.
QString acceptedText(const QString& s) {
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\\' && i + 1 < s.size() && s[i + 1] == u'*') {
            out += QStringLiteral("[*]");
            ++i;
        } else if (c == u'*') {
            out += c;
        } else if (c == u'?' || c == u'#' || c == u'[') {
            out += u'[';
            out += c;
            out += u']';
        } else {
            out += c;
        }
    }
    return out;
}

// Halves go away from zero: 12.5 gives 13, -12.5 gives -13, and 33.33333 gives 33.
int percentPoints(double fraction) { return int(std::lround(fraction)); }

namespace {

const QHash<QString, QString>& entities() {
    static const QHash<QString, QString> e{
        {"amp", "&"},    {"lt", "<"},     {"gt", ">"},     {"quot", "\""},  {"apos", "'"},   {"nbsp", " "},
        {"laquo", "«"},  {"raquo", "»"},  {"mdash", "—"},  {"ndash", "–"},  {"hellip", "…"}, {"copy", "©"},
        {"reg", "®"},    {"deg", "°"},    {"times", "×"},  {"divide", "÷"}, {"minus", "−"},  {"plusmn", "±"},
        {"le", "≤"},     {"ge", "≥"},     {"ne", "≠"},     {"asymp", "≈"},  {"middot", "·"}, {"bull", "•"},
        {"lsquo", "‘"},  {"rsquo", "’"},  {"ldquo", "“"},  {"rdquo", "”"},  {"bdquo", "„"},  {"sup2", "²"},
        {"sup3", "³"},   {"frac12", "½"}, {"frac14", "¼"}, {"frac34", "¾"}, {"micro", "µ"},  {"pi", "π"},
        {"alpha", "α"},  {"beta", "β"},   {"gamma", "γ"},  {"delta", "δ"},  {"sect", "§"},   {"euro", "€"},
        {"larr", "←"},   {"rarr", "→"},   {"infin", "∞"},  {"sum", "∑"},    {"radic", "√"},  {"shy", ""},
        {"thinsp", " "}, {"ensp", " "},   {"emsp", " "},   {"numero", "№"},
    };
    return e;
}

}  // namespace

// One pass copies text and turns tags and entities into characters; a second tidies the blanks.
// Only tags make line breaks, since line ends in the source are mere blanks in HTML.
QString htmlToText(const QString& html) {
    QString out;
    out.reserve(html.size());
    const int n = int(html.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            const int close = int(html.indexOf(u'>', i + 1));
            // A < with no > after it is ordinary text, as in "a < b".
            if (close < 0) {
                out += c;
                continue;
            }
            const QString tag = html.mid(i + 1, close - i - 1).trimmed().toLower();
            static const QRegularExpression nameRe(QStringLiteral("^/?([a-z0-9]+)"));
            const auto m = nameRe.match(tag);
            const QString name = m.hasMatch() ? m.captured(1) : QString();
            // Opening and closing tags both break the line, as nameRe allows a leading slash. The
            // doubled breaks do no harm, because empty lines are dropped at the end:
            // <p>a</p><p>b</p> gives two lines.
            static const QStringList breaks{"br", "p",  "div", "li", "tr", "h1",    "h2",         "h3",
                                            "h4", "h5", "h6",  "ul", "ol", "table", "blockquote", "pre"};
            if (breaks.contains(name))
                out += u'\n';
            else if (name == u"td" || name == u"th")
                out += u' ';
            // Scripts and styles carry no text for the examinee.
            if ((name == u"script" || name == u"style") && !tag.startsWith(u'/')) {
                // Jumps past the closing tag, so that signs inside a script are not read as
                // markup. With no closing tag, or one without its >, i becomes n and the rest is
                // dropped.
                const int end = int(html.indexOf(QStringLiteral("</") + name, close, Qt::CaseInsensitive));
                i = end < 0 ? n : int(html.indexOf(u'>', end));
                if (i < 0) i = n;
                continue;
            }
            i = close;
        } else if (c == u'&') {
            const int semi = int(html.indexOf(u';', i + 1));
            // The semicolon must be near, at most ten places on, so a plain & in a sentence does
            // not swallow the text up to a distant one. In "A & B; C" it is near enough, but " B"
            // is no entity and the & stays.
            if (semi > i + 1 && semi - i <= 10) {
                const QString ent = html.mid(i + 1, semi - i - 1);
                QString rep;
                bool ok = false;
                if (ent.startsWith(u'#')) {
                    uint code = ent.size() > 1 && (ent[1] == u'x' || ent[1] == u'X') ? ent.mid(2).toUInt(&ok, 16)
                                                                                     : ent.mid(1).toUInt(&ok, 10);
                    // Zero and values above the last Unicode code point are refused, and the text
                    // stays as written. &#1071; and &#x42F; both give Я.
                    if (ok && code > 0 && code <= 0x10FFFF) {
                        const char32_t cp = char32_t(code);
                        rep = QString::fromUcs4(&cp, 1);
                        if (code == 0xA0) rep = QStringLiteral(" ");
                    } else {
                        ok = false;
                    }
                } else if (entities().contains(ent)) {
                    rep = entities().value(ent);
                    ok = true;
                }
                // Going on after the semicolon means that the result is not read again: &lt;b&gt;
                // stays as the text <b>, and &amp;lt; gives &lt;.
                if (ok) {
                    out += rep;
                    i = semi;
                    continue;
                }
            }
            out += c;
        } else if (c == u'\r') {
            continue;
        } else if (c == u'\n' || c == u'\t' || c == QChar(0xA0)) {
            out += u' ';
        } else {
            out += c;
        }
    }
    // Blanks made one on each line, lines trimmed, empty lines dropped.
    QStringList lines;
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    for (QString l : out.split(u'\n')) {
        l.replace(blanks, QStringLiteral(" "));
        l = l.trimmed();
        if (!l.isEmpty()) lines << l;
    }
    return lines.join(u'\n');
}

// Keeps the last levels names of a path. For $course$/top/Math//Physics/Optics one level gives
// Optics and two give Math/Physics/Optics; the doubled slash is hidden during the split and put
// back as a single one.
QString categoryTitle(const QString& path, int levels) {
    // A "/" inside a category's name is written "//".
    constexpr char16_t kSlash = 0xE1FF;
    QStringList parts;
    for (const QString& p :
         QString(path).replace(QStringLiteral("//"), QChar(kSlash)).split(u'/', Qt::SkipEmptyParts)) {
        const QString t = QString(p).replace(QChar(kSlash), u'/').trimmed();
        if (t.isEmpty()) continue;
        if (t.startsWith(u'$') && t.endsWith(u'$')) continue;
        // "top" is dropped only before the first name that is kept, so a category called top
        // further down remains. Names between dollar signs are dropped at any depth.
        if (parts.isEmpty() && t == u"top") continue;
        parts << t;
    }
    if (parts.isEmpty()) return {};
    return parts.mid(qMax(0, int(parts.size()) - levels)).join(u'/');
}

QString mixedEncoding() {
    return QStringLiteral(
        "the file mixes encodings: this line holds a byte that is not UTF-8, and most of the file's other "
        "non-ASCII bytes are UTF-8 (save the file as UTF-8 or as Windows-1251 whole)");
}

namespace {

// The reader table needs a function that takes bytes, while readGift takes text. On a failed
// decoding, mixed holds the line number for the message.
Bank readGiftFile(const QByteArray& content) {
    int mixed = 0;
    const std::optional<QString> text = textcodec::decodeImport(content, &mixed);
    if (!text) throw Error(0, QString(), mixed, mixedEncoding());
    return readGift(*text);
}

}  // namespace

// The order matters, as readAny stops at the first match. Two rows share the name qti and the
// function readQti but recognise different content, so a search by name alone finds the package
// row.
const QVector<Reader>& readers() {
    static const QVector<Reader> table{
        {QStringLiteral("qti"), QStringLiteral("IMS QTI content package"), looksLikeQtiPackage, readQti},
        {QStringLiteral("moodle-xml"), QStringLiteral("Moodle XML"), looksLikeMoodleXml, readMoodleXml},
        {QStringLiteral("qti"), QStringLiteral("IMS QTI item"), looksLikeQtiItem, readQti},
        {QStringLiteral("gift"), QStringLiteral("GIFT"), looksLikeGift, readGiftFile},
    };
    return table;
}

// Once a reader recognises the content, its errors go straight to the caller and no other reader
// is tried. The list of titles is built only when none does.
Bank readAny(const QByteArray& content) {
    for (const Reader& r : readers())
        if (r.recognises(content)) return r.read(content);
    QStringList known;
    for (const Reader& r : readers()) known << r.title;
    throw Error(
        0, QString(), 0,
        QStringLiteral("the file's format is unknown (it is none of %1)").arg(known.join(QStringLiteral(", "))));
}

}  // namespace bank
