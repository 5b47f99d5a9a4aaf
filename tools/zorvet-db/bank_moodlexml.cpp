// The reader of Moodle XML question banks: <quiz> with <question type=...> elements.
#include "startup/textcodec.h"
#include "zorvet-db/bank.h"
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>

namespace bank {

namespace {

// An element with its subtree, held by value. Pointers from child() and all() point into kids, so
// they last only while the tree stays alive and unchanged.
struct Node {
    QString name;
    QHash<QString, QString> attrs;
    // Character data directly inside this element, joined across its children; the children's own
    // text is not included.
    QString text;
    QVector<Node> kids;
    int line = 0;
    const Node* child(const QString& n) const {
        for (const Node& k : kids)
            if (k.name == n) return &k;
        return nullptr;
    }
    QVector<const Node*> all(const QString& n) const {
        QVector<const Node*> out;
        for (const Node& k : kids)
            if (k.name == n) out << &k;
        return out;
    }
    // The <text> of child n ("" when missing).
    QString textOf(const QString& n) const {
        // A child without a <text> element gives its own character data instead, so both ways of
        // writing a value are read.
        const Node* c = child(n);
        if (!c) return {};
        const Node* t = c->child(QStringLiteral("text"));
        return t ? t->text : c->text;
    }
    QString value(const QString& n) const {
        const Node* c = child(n);
        return c ? c->text.trimmed() : QString();
    }
};

// The deepest element a question bank may hold (a real one goes six deep); deeper is refused
// before it is read, so that no reading depends on the depth of the document.
constexpr int kMaxDepth = 64;

// Reads the element the reader stands on (a start element) whole, without recursion.
Node readElement(QXmlStreamReader& r, int depth, int question, const QString& name) {
    QVector<Node> stack;
    Node done;
    do {
        if (r.isStartElement()) {
            if (depth + int(stack.size()) > kMaxDepth)
                throw Error(question, name, int(r.lineNumber()),
                            QStringLiteral("the XML is nested deeper than %1 levels").arg(kMaxDepth));
            Node n;
            n.name = r.name().toString();
            n.line = int(r.lineNumber());
            for (const auto& a : r.attributes()) n.attrs.insert(a.name().toString(), a.value().toString());
            stack.append(std::move(n));
        } else if (r.isCharacters() && !stack.isEmpty()) {
            stack.last().text += r.text();
        } else if (r.isEndElement()) {
            Node n = stack.takeLast();
            if (stack.isEmpty()) {
                done = std::move(n);
                break;
            }
            stack.last().kids.append(std::move(n));
        }
        r.readNext();
    } while (!r.atEnd() && !r.hasError());
    return done;
}

// The question a byte offset stands in (its number, categories not counted, and name) and its
// line, found from the raw text: for a byte that stops the XML reader.
Error errorAt(const QByteArray& content, qsizetype offset, const QString& text) {
    const QByteArray before = content.left(offset);
    static const QRegularExpression start(QStringLiteral("<question\\b[^>]*>"));
    static const QRegularExpression category(QStringLiteral("type\\s*=\\s*[\"']category[\"']"));
    const QString head = QString::fromUtf8(before);
    int number = 0;
    qsizetype last = -1;
    bool inCategory = false;
    for (auto it = start.globalMatch(head); it.hasNext();) {
        const auto m = it.next();
        inCategory = category.match(m.captured(0)).hasMatch();
        if (!inCategory) ++number;
        last = m.capturedEnd();
    }
    QString name;
    if (last >= 0 && !inCategory) {
        static const QRegularExpression nameRe(QStringLiteral("<name>\\s*<text>([^<]*)</text>"));
        if (const auto m = nameRe.match(head, last); m.hasMatch()) name = htmlToText(m.captured(1));
    } else if (inCategory) {
        number = 0;
    }
    return Error(number, name, int(before.count('\n')) + 1, text);
}

// Case matters here; a caller that wants "TRUE" accepted lowers the text first.
bool truthy(const QString& v) { return v == u"true" || v == u"1"; }

// Text of an element by its format attribute.
QString formatted(const Node* n) {
    if (!n) return {};
    const Node* t = n->child(QStringLiteral("text"));
    const QString raw = t ? t->text : n->text;
    const QString format = n->attrs.value(QStringLiteral("format"), QStringLiteral("html"));
    if (format == u"plain_text") return raw.trimmed();
    if (format == u"markdown") return markdownToText(raw.trimmed());
    if (format == u"moodle_auto_format") {
        QString s = raw;
        s.replace(u'\n', QStringLiteral("<br>"));
        return htmlToText(s);
    }
    return htmlToText(raw);
}

// A missing fraction is 0, but one that is present and not a number stops the import with the
// answer's own line.
double fractionOf(const RawQuestion& q, const Node& answer) {
    const QString f = answer.attrs.value(QStringLiteral("fraction"), QStringLiteral("0")).trimmed();
    bool ok = false;
    const double v = f.toDouble(&ok);
    if (!ok) throw Error(q.number, q.name, answer.line, QStringLiteral("the fraction \"%1\" is not a number").arg(f));
    return v;
}

// A picture file's bytes from base64 text ("" when it is no image).
QByteArray pictureBytes(const QString& base64) {
    QByteArray t = base64.toLatin1();
    t.replace('\n', "").replace('\r', "").replace(' ', "").replace('\t', "");
    const auto decoded = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || QImage::fromData(decoded.decoded).isNull()) return {};
    return decoded.decoded;
}

// The question's pictures, in the order met: those of its text (an <img> of one of its
// embedded <file>s), the old export's <image> with <image_base64>, those of its answers. The
// first is the question's; the others, and a picture that is not in the file or no image, are
// reported as left out.
struct Pictures {
    RawQuestion& q;
    int more = 0;
    void take(const QByteArray& bytes, const QString& name, const QString& alt = QString()) {
        if (bytes.isEmpty()) {
            q.notes << QStringLiteral("the picture %1 is not in the file or is no image: left out").arg(name);
        } else if (q.picture.isEmpty()) {
            q.picture = bytes;
            q.pictureAlt = alt;
        } else {
            ++more;
        }
    }
    // The images of an element's text that name its own embedded files.
    void of(const Node& owner) {
        const Node* t = owner.child(QStringLiteral("text"));
        const QString html = t ? t->text : QString();
        static const QRegularExpression img(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression src(QStringLiteral("\\bsrc\\s*=\\s*[\"']@@PLUGINFILE@@/([^\"']+)[\"']"),
                                            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression altRe(QStringLiteral("\\balt\\s*=\\s*(\"[^\"]*\"|'[^']*')"),
                                              QRegularExpression::CaseInsensitiveOption);
        for (auto it = img.globalMatch(html); it.hasNext();) {
            const QString tag = it.next().captured(0);
            const auto m = src.match(tag);
            if (!m.hasMatch()) continue;
            const QString wanted = QUrl::fromPercentEncoding(m.captured(1).toUtf8()).section(u'/', -1);
            const auto a = altRe.match(tag);
            const QString alt = a.hasMatch() ? htmlToText(a.captured(1).mid(1).chopped(1)) : QString();
            const Node* file = nullptr;
            for (const Node* f : owner.all(QStringLiteral("file")))
                if (f->attrs.value(QStringLiteral("name")) == wanted) file = f;
            const bool base64 =
                file && file->attrs.value(QStringLiteral("encoding"), QStringLiteral("base64")) == u"base64";
            take(base64 ? pictureBytes(file->text) : QByteArray(), wanted, alt);
        }
    }
    void old(const Node& question) {
        const Node* data = question.child(QStringLiteral("image_base64"));
        if (!data || data->text.trimmed().isEmpty()) return;
        take(pictureBytes(data->text), question.value(QStringLiteral("image")));
    }
    void done() {
        if (more > 0) q.notes << QStringLiteral("only the first picture is shown; %1 more left out").arg(more);
    }
};

}  // namespace

namespace {

void readQuestion(const Node* qn, QString& category, int& number, Bank& b) {
    {
        const QString type = qn->attrs.value(QStringLiteral("type"));
        if (type == u"category") {
            category = qn->textOf(QStringLiteral("category")).trimmed();
            if (!b.categories.contains(category)) b.categories << category;
            return;
        }
        RawQuestion q;
        q.type = type;
        q.number = ++number;
        q.line = qn->line;
        q.category = category;
        q.name = htmlToText(qn->textOf(QStringLiteral("name")));
        Pictures pictures{q};
        if (const Node* qt = qn->child(QStringLiteral("questiontext"))) {
            q.text = formatted(qt);
            pictures.of(*qt);
        }
        pictures.old(*qn);
        const bool plainAnswers = type == u"shortanswer" || type == u"numerical";
        for (const Node* a : qn->all(QStringLiteral("answer"))) {
            RawAnswer ra;
            ra.fraction = fractionOf(q, *a);
            const Node* t = a->child(QStringLiteral("text"));
            ra.text = plainAnswers ? (t ? t->text : a->text).trimmed() : formatted(a);
            const QString tol = a->value(QStringLiteral("tolerance"));
            if (!tol.isEmpty()) {
                bool ok = false;
                ra.tolerance = tol.toDouble(&ok);
                if (!ok)
                    throw Error(q.number, q.name, a->line,
                                QStringLiteral("the tolerance \"%1\" is not a number").arg(tol));
            }
            pictures.of(*a);
            q.answers << ra;
        }
        pictures.done();
        if (type == u"multichoice")
            q.single =
                truthy(qn->value(QStringLiteral("single")).toLower()) || qn->value(QStringLiteral("single")).isEmpty();
        if (type == u"shortanswer") q.usecase = truthy(qn->value(QStringLiteral("usecase")));
        if (type == u"matching")
            for (const Node* s : qn->all(QStringLiteral("subquestion")))
                q.pairs.append({formatted(s), qn ? s->textOf(QStringLiteral("answer")).trimmed() : QString()});
        if (type == u"ordering") {
            // The right order is the items' order (their fraction where the file numbers them).
            std::stable_sort(q.answers.begin(), q.answers.end(),
                             [](const RawAnswer& x, const RawAnswer& y) { return x.fraction < y.fraction; });
            const QString sel = qn->value(QStringLiteral("selecttype")).toUpper();
            const int count = qn->value(QStringLiteral("selectcount")).toInt();
            q.subset = sel != u"ALL" && sel != u"0" && !sel.isEmpty() && count > 0 && count < q.answers.size();
        }
        mapQuestion(q, b);
    }
}

}  // namespace

Bank readMoodleXml(const QByteArray& content) {
    // A byte that is not UTF-8 in a document that is UTF-8 (no declaration of another encoding)
    // is named at its own line and question.
    static const QRegularExpression declared(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const auto decl = declared.match(QString::fromLatin1(content.left(200)));
    const bool utf16 = content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF");
    if (!utf16 && (!decl.hasMatch() || decl.captured(1).toLower().remove(u'-') == u"utf8")) {
        const qsizetype bad = textcodec::firstInvalidUtf8(content);
        if (bad >= 0)
            throw errorAt(content, bad,
                          QStringLiteral("the byte 0x%1 is not UTF-8 (the file says it is UTF-8)")
                              .arg(QString::number(uchar(content[bad]), 16).toUpper().rightJustified(2, u'0')));
    }
    // The questions are read one at a time from a stream, so that memory holds one question's
    // elements at a time, not the document's.
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader r(&buffer);
    Bank b;
    b.format = QStringLiteral("moodle-xml");
    QString category;
    int number = 0, depth = 0, reading = 0;
    bool root = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 1) {
                if (r.name() != u"quiz")
                    throw Error(0, QString(), int(r.lineNumber()), QStringLiteral("the document is not a <quiz>"));
                root = true;
            } else if (depth == 2 && r.name() == u"question") {
                reading = number + 1;
                const Node qn = readElement(r, depth, reading, QString());
                --depth;
                if (r.hasError()) break;
                readQuestion(&qn, category, number, b);
                reading = 0;
            } else if (depth > kMaxDepth) {
                throw Error(number, QString(), int(r.lineNumber()),
                            QStringLiteral("the XML is nested deeper than %1 levels").arg(kMaxDepth));
            }
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    if (r.hasError())
        throw Error(reading > 0 ? reading : number, QString(), int(r.lineNumber()),
                    QStringLiteral("the XML is not well-formed: ") + r.errorString());
    if (!root) throw Error(0, QString(), 1, QStringLiteral("the document is not a <quiz>"));
    return b;
}

bool looksLikeMoodleXml(const QByteArray& content) {
    // Skip a byte-order mark, blanks, an XML declaration and comments to the first element.
    QByteArray head = content.left(4096);
    if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3);
    static const QRegularExpression firstElement(
        QStringLiteral("^\\s*(<\\?xml[^>]*\\?>\\s*)?(<!--.*?-->\\s*)*<quiz[\\s>/]"),
        QRegularExpression::DotMatchesEverythingOption);
    return firstElement.match(QString::fromUtf8(head)).hasMatch();
}

}  // namespace bank
