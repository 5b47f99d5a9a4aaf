// The reader of GIFT, the source system's text format: questions separated by blank lines,
// "//" comment lines, "::title::", "$CATEGORY:", an answer block in braces with "=" right and
// "~" other answers, "%n%" weights, "#" feedback, "->" matching pairs, "{#...}" numbers,
// "{T}"/"{F}" true or false, "{}" an essay, and "\" escaping ~ = # { } : and itself.
#include "zorvet-db/bank.h"
#include <QRegularExpression>

namespace bank {

namespace {

// Escaped characters stand in the text as code points of a private-use block while the
// structure is read, so that they never count as structure; restore() puts them back.
constexpr char16_t kEscapeBase = 0xE000;
// A character's index here is its offset from kEscapeBase, so "~" becomes U+E000 and the backslash
// U+E006. protect() and restore() both read this string, which keeps the two mappings inverse.
const QString kSpecials = QStringLiteral("~=#{}:\\");

// Scans left to right and consumes an escape as a pair, so an escaped backslash followed by "n"
// stays a backslash and a letter instead of turning into a line break.
QString protect(const QString& s) {
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) {
            const qsizetype k = kSpecials.indexOf(s[i + 1]);
            if (k >= 0) {
                out += QChar(char16_t(kEscapeBase + k));
                ++i;
                continue;
            }
            if (s[i + 1] == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
        }
        // A backslash before any other character, or at the very end of the text, is kept as
        // written.
        out += s[i];
    }
    return out;
}

QString restore(const QString& s) {
    QString out = s;
    for (int k = 0; k < kSpecials.size(); ++k) out.replace(QChar(char16_t(kEscapeBase + k)), kSpecials[k]);
    return out;
}

// One run of non-blank lines; line is the 1-based position of its first line in the whole input,
// for error messages.
struct Chunk {
    QString text;
    int line = 0;
};

// Points at the question being built, so an error raised after the title has been read already
// carries the name. The line is that of the question's start, not of the failing answer.
struct Ctx {
    RawQuestion* q = nullptr;
    int line = 0;
    [[noreturn]] void fail(const QString& text) const { throw Error(q->number, q->name, line, text); }
};

// An answer's own text: feedback ("#...") cut off, the weight taken out.
struct Piece {
    QChar mark;  // '=' or '~'
    // Means something only when weighted is true; otherwise the caller picks the default from the
    // mark and the question type.
    double weight = 0;
    bool weighted = false;
    QString body;
};

// Cuts a protected block at each "=" or "~". For "=4 ~%50%5#close" it gives "=" with body "4" and
// no weight, then "~" with weight 50 and body "5".
QVector<Piece> pieces(const Ctx& c, const QString& block) {
    QVector<Piece> out;
    int i = 0;
    const int n = int(block.size());
    while (i < n && block[i].isSpace()) ++i;
    while (i < n) {
        // Can fail only for the first answer: later rounds start where the scan stopped, which is
        // on a mark.
        if (block[i] != u'=' && block[i] != u'~')
            c.fail(QStringLiteral("an answer must begin with \"=\" or \"~\": %1").arg(restore(block.mid(i, 30))));
        Piece p;
        p.mark = block[i++];
        int j = i;
        while (j < n && block[j] != u'=' && block[j] != u'~') ++j;
        // "->" of a matching pair is not the start of the next answer
        QString body = block.mid(i, j - i);
        i = j;
        // Accepts a minus sign and a decimal comma or point, so "%33,3%" is read as 33.3. A body
        // that begins with "%" but does not match is an error, not answer text.
        static const QRegularExpression weight(QStringLiteral("^\\s*%(-?[0-9]+(?:[.,][0-9]+)?)%"));
        const auto m = weight.match(body);
        if (m.hasMatch()) {
            p.weighted = true;
            p.weight = m.captured(1).replace(u',', u'.').toDouble();
            body = body.mid(m.capturedLength());
        } else if (body.trimmed().startsWith(u'%')) {
            c.fail(QStringLiteral("the weight %1 is not a number between percent signs")
                       .arg(restore(body.trimmed().section(u' ', 0, 0))));
        }
        // Runs after the weight is gone. An escaped "#" is a private-use character by now and does
        // not cut the answer.
        const qsizetype hash = body.indexOf(u'#');
        if (hash >= 0) body = body.left(hash);
        p.body = body.trimmed();
        out << p;
    }
    return out;
}

// Escapes are restored first, so the HTML conversion sees the real characters. "plain" and
// "markdown" skip the conversion.
QString plainOf(const QString& s, const QString& format) {
    const QString r = restore(s).trimmed();
    if (format == u"plain" || format == u"markdown") return r;
    return htmlToText(r);
}

// Takes a decimal comma as well as a point. Empty text counts as a failure, and v is overwritten
// even then.
bool parseNumber(QString s, double& v) {
    s = s.trimmed();
    s.replace(u',', u'.');
    bool ok = false;
    v = s.toDouble(&ok);
    return ok;
}

// Turns each answer into a value and a tolerance: "3.14:0.01" gives 3.14 and 0.01, the range
// "1..5" gives 3 and 2. A bare number has tolerance 0.
void numerical(const Ctx& c, QString block, RawQuestion& q) {
    block = block.mid(1);                   // the "#"
    QVector<QPair<double, QString>> parts;  // weight, body
    // With "=" there may be several weighted answers; without it the whole block is one answer
    // worth 100, feedback cut off.
    if (block.contains(u'=')) {
        for (const Piece& p : pieces(c, block.trimmed())) {
            if (p.mark != u'=') c.fail(QStringLiteral("a numerical answer must begin with \"=\""));
            parts.append({p.weighted ? p.weight : 100.0, p.body});
        }
    } else {
        const qsizetype hash = block.indexOf(u'#');
        parts.append({100.0, (hash >= 0 ? block.left(hash) : block).trimmed()});
    }
    for (const auto& [w, body] : parts) {
        RawAnswer a;
        a.fraction = w;
        double v = 0, tol = 0;
        const QString b = restore(body);
        if (b.contains(QStringLiteral(".."))) {
            double lo = 0, hi = 0;
            if (!parseNumber(b.section(QStringLiteral(".."), 0, 0), lo) ||
                !parseNumber(b.section(QStringLiteral(".."), 1), hi))
                c.fail(QStringLiteral("the range %1 is not two numbers").arg(b));
            v = (lo + hi) / 2;
            tol = (hi - lo) / 2;
        } else {
            if (!parseNumber(b.section(u':', 0, 0), v)) c.fail(QStringLiteral("the answer %1 is not a number").arg(b));
            if (b.contains(u':') && !parseNumber(b.section(u':', 1), tol))
                c.fail(QStringLiteral("the tolerance of %1 is not a number").arg(b));
        }
        // Fifteen significant digits hide binary rounding: the middle of 0.1..0.2 is written as
        // 0.15.
        a.text = QString::number(v, 'g', 15);
        a.tolerance = tol;
        q.answers << a;
    }
}

// Peels the text from the front (title, format tag, answer block), picks the type from the block
// and passes the result to mapQuestion().
void readQuestion(const Chunk& ch, const QString& category, int number, Bank& b) {
    RawQuestion q;
    q.number = number;
    q.line = ch.line;
    q.category = category;
    Ctx c{&q, ch.line};
    // Must precede every search below, so that the braces, colons and marks they find are
    // structure only.
    QString s = protect(ch.text).trimmed();
    if (s.startsWith(QStringLiteral("::"))) {
        const qsizetype end = s.indexOf(QStringLiteral("::"), 2);
        if (end < 0) c.fail(QStringLiteral("a title without its closing \"::\""));
        q.name = restore(s.mid(2, end - 2)).trimmed();
        s = s.mid(end + 2).trimmed();
    }
    QString format = QStringLiteral("moodle");
    static const QRegularExpression formatRe(QStringLiteral("^\\[(html|moodle|plain|markdown)\\]"));
    if (const auto m = formatRe.match(s); m.hasMatch()) {
        format = m.captured(1);
        s = s.mid(m.capturedLength()).trimmed();
    }
    const qsizetype open = s.indexOf(u'{');
    if (open < 0) {
        if (s.contains(u'}')) c.fail(QStringLiteral("a \"}\" without its \"{\""));
        q.type = QStringLiteral("description");
        q.text = plainOf(s, format);
        // An untitled question is named by the first 40 characters of its text.
        if (q.name.isEmpty()) q.name = q.text.left(40);
        mapQuestion(q, b);
        return;
    }
    const qsizetype close = s.indexOf(u'}', open + 1);
    if (close < 0) c.fail(QStringLiteral("an answer block without its closing \"}\""));
    if (s.indexOf(u'{', open + 1) >= 0 && s.indexOf(u'{', open + 1) < close)
        c.fail(QStringLiteral("a \"{\" inside an answer block (write \\{ for the character)"));
    const QString before = s.left(open).trimmed(), after = s.mid(close + 1).trimmed();
    if (after.contains(u'{') || after.contains(u'}')) c.fail(QStringLiteral("a question has one answer block"));
    QString text = before;
    // A block in mid-sentence leaves a gap: "The sky is {=blue} today." becomes "The sky is _____
    // today."
    if (!after.isEmpty()) text += QStringLiteral(" _____ ") + after;
    q.text = plainOf(text, format);
    if (q.name.isEmpty()) q.name = q.text.left(40);
    QString block = s.mid(open + 1, close - open - 1);
    // General feedback goes before the type is chosen, or marks inside it would be taken for
    // answers.
    const qsizetype general = block.indexOf(QStringLiteral("####"));
    if (general >= 0) block = block.left(general);
    const QString t = block.trimmed();
    // Only the part before the first "#" is compared, so "{T#feedback}" is still true or false.
    const QString head = t.section(u'#', 0, 0).trimmed().toUpper();
    // The order of these tests decides the type: "->" is looked for before "~", and a block that
    // reaches the last branch has neither and is a short answer.
    if (t.isEmpty()) {
        q.type = QStringLiteral("essay");
    } else if (head == u"T" || head == u"TRUE" || head == u"F" || head == u"FALSE") {
        q.type = QStringLiteral("truefalse");
        const bool yes = head.startsWith(u'T');
        q.answers = {RawAnswer{QStringLiteral("true"), yes ? 100.0 : 0.0, 0},
                     RawAnswer{QStringLiteral("false"), yes ? 0.0 : 100.0, 0}};
    } else if (t.startsWith(u'#')) {
        q.type = QStringLiteral("numerical");
        numerical(c, t, q);
    } else if (t.contains(QStringLiteral("->"))) {
        q.type = QStringLiteral("matching");
        for (const Piece& p : pieces(c, t)) {
            if (p.mark != u'=' || !p.body.contains(QStringLiteral("->")))
                c.fail(QStringLiteral("a matching pair must be written \"=left -> right\""));
            // The right side is all that follows the first arrow, so "a -> b -> c" pairs "a" with
            // "b -> c".
            q.pairs.append({plainOf(p.body.section(QStringLiteral("->"), 0, 0), format),
                            restore(p.body.section(QStringLiteral("->"), 1)).trimmed()});
        }
    } else if (t.contains(u'~')) {
        q.type = QStringLiteral("multichoice");
        // As the source reads it: an answer marked "=" makes a one-answer question.
        q.single = t.contains(u'=');
        for (const Piece& p : pieces(c, t)) {
            RawAnswer a;
            a.text = plainOf(p.body, format);
            // A written weight wins over the mark, so "~%50%" earns 50 and "=%80%" earns 80.
            a.fraction = p.weighted ? p.weight : (p.mark == u'=' ? 100.0 : 0.0);
            q.answers << a;
        }
    } else {
        q.type = QStringLiteral("shortanswer");
        for (const Piece& p : pieces(c, t)) {
            RawAnswer a;
            // Short answers keep any markup as written; they do not go through plainOf().
            a.text = restore(p.body).trimmed();
            a.fraction = p.weighted ? p.weight : 100.0;
            q.answers << a;
        }
    }
    mapQuestion(q, b);
}

}  // namespace

Bank readGift(const QString& content) {
    Bank b;
    b.format = QStringLiteral("gift");
    QVector<Chunk> chunks;
    Chunk cur;
    // The pair is replaced before the lone carriage return; the other way round each line end
    // would become two and every line would look like a separate question.
    const QStringList lines =
        QString(content).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString& l = lines[i];
        // Skipped before the blank test, so a comment line inside a question does not split it.
        // The index still counts it, which keeps line numbers true to the input.
        if (l.trimmed().startsWith(QStringLiteral("//"))) continue;
        if (l.trimmed().isEmpty()) {
            if (!cur.text.isEmpty()) chunks << cur;
            cur = Chunk();
            continue;
        }
        if (cur.text.isEmpty())
            cur.line = i + 1;
        else
            cur.text += u'\n';
        cur.text += l;
    }
    // The last question may have no blank line after it.
    if (!cur.text.isEmpty()) chunks << cur;

    QString category;
    int number = 0;
    for (const Chunk& ch : chunks) {
        const QString t = ch.text.trimmed();
        // The category holds for the questions that follow until the next one; 10 is the length of
        // the marker. Category chunks do not use up a question number.
        if (t.startsWith(QStringLiteral("$CATEGORY:"))) {
            category = t.mid(10).trimmed();
            if (!b.categories.contains(category)) b.categories << category;
            continue;
        }
        readQuestion(ch, category, ++number, b);
    }
    return b;
}

}  // namespace bank
