// The reader of GIFT, the source system's text format: questions separated by blank lines,
// "//" comment lines, "::title::", "$CATEGORY:", an answer block in braces with "=" right and
// "~" other answers, "%n%" weights, "#" feedback, "->" matching pairs, "{#...}" numbers,
// "{T}"/"{F}" true or false, "{}" an essay, and "\" escaping ~ = # { } : and itself.
#include "startup/textcodec.h"
#include "zorvet-db/bank.h"
#include <QRegularExpression>
#include <cmath>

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

// An answer's own text: feedback ("#...") cut off, the weight and a text format of its own
// ("[plain]" and the like, after the weight) taken out.
struct Piece {
    QChar mark;  // '=' or '~'
    double weight = 0;
    bool weighted = false;
    QString format;  // "" the question's
    QString body;
};

const QRegularExpression& formatMark() {
    static const QRegularExpression re(QStringLiteral("^\\s*\\[(html|moodle|plain|markdown)\\]"));
    return re;
}

// The weight of an answer ("%50%") taken off its front.
bool takeWeight(const Ctx& c, QString& body, double& weight) {
    static const QRegularExpression re(QStringLiteral("^\\s*%(-?[0-9]+(?:[.,][0-9]+)?)%"));
    const auto m = re.match(body);
    if (m.hasMatch()) {
        weight = m.captured(1).replace(u',', u'.').toDouble();
        body = body.mid(m.capturedLength());
        return true;
    }
    if (body.trimmed().startsWith(u'%'))
        c.fail(QStringLiteral("the weight %1 is not a number between percent signs")
                   .arg(restore(body.trimmed().section(u' ', 0, 0))));
    return false;
}

QVector<Piece> pieces(const Ctx& c, const QString& block) {
    QVector<Piece> out;
    int i = 0;
    const int n = int(block.size());
    while (i < n && block[i].isSpace()) ++i;
    while (i < n) {
        if (block[i] != u'=' && block[i] != u'~')
            c.fail(QStringLiteral("an answer must begin with \"=\" or \"~\": %1").arg(restore(block.mid(i, 30))));
        Piece p;
        p.mark = block[i++];
        int j = i;
        while (j < n && block[j] != u'=' && block[j] != u'~') ++j;
        QString body = block.mid(i, j - i);
        i = j;
        p.weighted = takeWeight(c, body, p.weight);
        const qsizetype hash = body.indexOf(u'#');
        if (hash >= 0) body = body.left(hash);
        if (const auto m = formatMark().match(body); m.hasMatch()) {
            p.format = m.captured(1);
            body = body.mid(m.capturedLength());
        }
        p.body = body.trimmed();
        out << p;
    }
    return out;
}

QString plainOf(const QString& s, const QString& format) {
    const QString r = restore(s).trimmed();
    if (format == u"plain") return r;
    if (format == u"markdown") return markdownToText(r);
    if (format == u"moodle") return htmlToText(QString(r).replace(u'\n', QStringLiteral("<br>")));
    return htmlToText(r);
}

bool parseNumber(QString s, double& v) {
    s = s.trimmed();
    s.replace(u',', u'.');
    bool ok = false;
    v = s.toDouble(&ok);
    return ok && std::isfinite(v);
}

// "{#...}": answers "=" each ("=" may be left out before a single one), an answer "A:E" with a
// tolerance E, "A..B" a range; a "~" begins the feedback for every other number, which the
// source keeps as a catch-all "*" answer worth nothing.
void numerical(const Ctx& c, QString block, RawQuestion& q) {
    block = block.mid(1);  // the "#"
    bool catchAll = false;
    if (const qsizetype tilde = block.indexOf(u'~'); tilde >= 0) {
        catchAll = true;
        block = block.left(tilde);
    }
    QStringList parts = block.split(u'=');
    if (!parts.isEmpty() && parts.first().trimmed().isEmpty()) parts.removeFirst();
    if (parts.isEmpty()) c.fail(QStringLiteral("a numerical question without a number"));
    for (QString body : parts) {
        RawAnswer a;
        a.fraction = 100;
        takeWeight(c, body, a.fraction);
        if (const qsizetype hash = body.indexOf(u'#'); hash >= 0) body = body.left(hash);
        const QString b = restore(body).trimmed();
        double v = 0, tol = 0;
        if (b.contains(QStringLiteral(".."))) {
            const qsizetype dots = b.lastIndexOf(QStringLiteral(".."));
            double lo = 0, hi = 0;
            if (!parseNumber(b.left(dots), lo) || !parseNumber(b.mid(dots + 2), hi))
                c.fail(QStringLiteral("the range %1 is not two numbers").arg(b));
            v = (lo + hi) / 2;
            tol = hi - v;
        } else {
            if (!parseNumber(b.section(u':', 0, 0), v)) c.fail(QStringLiteral("the answer %1 is not a number").arg(b));
            if (b.contains(u':') && !parseNumber(b.section(u':', 1), tol))
                c.fail(QStringLiteral("the tolerance of %1 is not a number").arg(b));
        }
        a.text = QString::number(v, 'g', 15);
        a.tolerance = tol;
        q.answers << a;
    }
    if (catchAll) q.answers << RawAnswer{QStringLiteral("*"), 0, 0};
}

void readQuestion(const Chunk& ch, const QString& category, int number, Bank& b) {
    RawQuestion q;
    q.number = number;
    q.line = ch.line;
    q.category = category;
    Ctx c{&q, ch.line};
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
        q.type = QStringLiteral("description");
        q.text = plainOf(s, format);
        if (q.name.isEmpty()) q.name = q.text.left(40);
        mapQuestion(q, b);
        return;
    }
    const qsizetype close = s.indexOf(u'}', open + 1);
    if (close < 0) c.fail(QStringLiteral("an answer block without its closing \"}\""));
    // The missing-word form: the blank stands where the braces stood, unless they end the text.
    const QString rest = s.mid(close + 1);
    QString text = s.left(open);
    if (!rest.trimmed().isEmpty()) text += QStringLiteral("_____") + rest;
    q.text = plainOf(text, format);
    if (q.name.isEmpty()) q.name = q.text.left(40);
    QString block = s.mid(open + 1, close - open - 1);
    if (block.contains(u'{') || rest.contains(u'{')) {
        // The source keeps such braces as text; no answer of ours can be made of it.
        skipQuestion(q, b,
                     QStringLiteral("more than one answer block or a \"{\" inside one (write \\{ for the character)"));
        return;
    }
    const qsizetype general = block.indexOf(QStringLiteral("####"));
    if (general >= 0) block = block.left(general);
    const QString t = block.trimmed();
    const QString head = t.section(u'#', 0, 0).trimmed();
    auto formatOf = [&](const Piece& p) { return p.format.isEmpty() ? format : p.format; };
    if (t.isEmpty()) {
        q.type = QStringLiteral("essay");
    } else if (t.startsWith(u'#')) {
        q.type = QStringLiteral("numerical");
        numerical(c, t, q);
    } else if (t.contains(u'~')) {
        q.type = QStringLiteral("multichoice");
        // As the source reads it: an answer marked "=" makes a one-answer question.
        q.single = t.contains(u'=');
        for (const Piece& p : pieces(c, t)) {
            RawAnswer a;
            a.text = plainOf(p.body, formatOf(p));
            a.fraction = p.weighted ? p.weight : (p.mark == u'=' ? 100.0 : 0.0);
            q.answers << a;
        }
    } else if (t.contains(u'=') && t.contains(QStringLiteral("->"))) {
        q.type = QStringLiteral("matching");
        for (const Piece& p : pieces(c, t)) {
            if (!p.body.contains(QStringLiteral("->")))
                c.fail(QStringLiteral("a matching pair must be written \"=left -> right\""));
            q.pairs.append({plainOf(p.body.section(QStringLiteral("->"), 0, 0), formatOf(p)),
                            restore(p.body.section(QStringLiteral("->"), 1)).trimmed()});
        }
    } else if (head == u"T" || head == u"TRUE" || head == u"F" || head == u"FALSE") {
        // Upper case only, as the source reads it ("{true}" is a typed answer there).
        q.type = QStringLiteral("truefalse");
        const bool yes = head.startsWith(u'T');
        q.answers = {RawAnswer{QStringLiteral("true"), yes ? 100.0 : 0.0, 0},
                     RawAnswer{QStringLiteral("false"), yes ? 0.0 : 100.0, 0}};
    } else {
        q.type = QStringLiteral("shortanswer");
        // The "=" of a single answer may be left out.
        for (const Piece& p : pieces(c, t.startsWith(u'=') ? t : QStringLiteral("=") + t)) {
            RawAnswer a;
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
    const QStringList lines =
        QString(content).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString& l = lines[i];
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
    if (!cur.text.isEmpty()) chunks << cur;

    QString category;
    int number = 0;
    for (const Chunk& ch : chunks) {
        Chunk q = ch;
        if (q.text.trimmed().startsWith(QStringLiteral("$CATEGORY:"))) {
            // The category's line; its id number ("[id:...]") is the source's own. A question may
            // follow on the next lines.
            const QString first = q.text.trimmed().section(u'\n', 0, 0);
            static const QRegularExpression idnumber(QStringLiteral("\\s*\\[id:[^\\]]*\\]\\s*$"));
            category = first.mid(10).remove(idnumber).trimmed();
            if (!b.categories.contains(category)) b.categories << category;
            q.text = q.text.trimmed().section(u'\n', 1);
            ++q.line;
            if (q.text.trimmed().isEmpty()) continue;
        }
        readQuestion(q, category, ++number, b);
    }
    return b;
}

bool looksLikeGift(const QByteArray& content) {
    const std::optional<QString> text = textcodec::decodeText(content);
    if (!text || text->trimmed().startsWith(u'<')) return false;
    for (const QString& line : protect(*text).split(u'\n')) {
        const QString l = line.trimmed();
        if (l.startsWith(QStringLiteral("//"))) continue;
        if (l.startsWith(QStringLiteral("$CATEGORY:")) || l.contains(u'{')) return true;
    }
    return false;
}

}  // namespace bank
