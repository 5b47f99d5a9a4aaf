// The reader of Moodle XML question banks: <quiz> with <question type=...> elements.
#include "zorvet-db/bank.h"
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

// Keeps the open elements on a stack and moves each one into its parent at its end tag; the
// element that empties the stack becomes the root.
Node parseTree(const QByteArray& content) {
    QXmlStreamReader r(content);
    QVector<Node> stack;
    Node root;
    int questions = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            Node n;
            n.name = r.name().toString();
            n.line = int(r.lineNumber());
            for (const auto& a : r.attributes()) n.attrs.insert(a.name().toString(), a.value().toString());
            // Counted the way readMoodleXml() numbers questions, without categories, so a syntax
            // error names the question being read.
            if (n.name == u"question" && n.attrs.value(QStringLiteral("type")) != u"category") ++questions;
            stack.append(std::move(n));
        } else if (r.isCharacters() && !stack.isEmpty()) {
            // Appended, because the reader may deliver one text in several pieces, for example
            // around CDATA sections.
            stack.last().text += r.text();
        } else if (r.isEndElement()) {
            Node n = stack.takeLast();
            if (stack.isEmpty())
                root = std::move(n);
            else
                stack.last().kids.append(std::move(n));
        }
    }
    // atEnd() is also true after an error, so the loop ends quietly and the error has to be asked
    // for before the tree is used.
    if (r.hasError())
        throw Error(questions, QString(), int(r.lineNumber()),
                    QStringLiteral("the XML is not well-formed: ") + r.errorString());
    if (root.name != u"quiz") throw Error(0, QString(), 1, QStringLiteral("the document is not a <quiz>"));
    return root;
}

// Case matters here; a caller that wants "TRUE" accepted lowers the text first.
bool truthy(const QString& v) { return v == u"true" || v == u"1"; }

// Text of an element by its format attribute.
QString formatted(const Node* n) {
    // A missing element reads as empty text. A missing format attribute counts as "html".
    if (!n) return {};
    const Node* t = n->child(QStringLiteral("text"));
    const QString raw = t ? t->text : n->text;
    const QString format = n->attrs.value(QStringLiteral("format"), QStringLiteral("html"));
    if (format == u"plain_text" || format == u"markdown") return raw.trimmed();
    // Line ends are significant in this format, so they become <br> before the HTML conversion.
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

// The question's picture: the first image of its text that is one of its embedded files.
void takePicture(RawQuestion& q, const Node& questiontext) {
    // Does nothing when the text shows no embedded image; once it names one, a missing, badly
    // encoded or unreadable file is an error.
    const Node* t = questiontext.child(QStringLiteral("text"));
    const QString html = t ? t->text : QString();
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*\\bsrc\\s*=\\s*[\"']@@PLUGINFILE@@/([^\"']+)[\"']"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    // The link is percent-encoded while the file's name attribute is compared as it stands:
    // "my%20map.png" must become "my map.png" to match.
    for (auto it = img.globalMatch(html); it.hasNext();)
        names << QUrl::fromPercentEncoding(it.next().captured(1).toUtf8());
    if (names.isEmpty()) return;
    // Folders in the link are dropped; only the last part is compared.
    const QString wanted = names.first().section(u'/', -1);
    const Node* file = nullptr;
    // The search runs to the end, so of two files with the same name the last is used.
    for (const Node* f : questiontext.all(QStringLiteral("file")))
        if (f->attrs.value(QStringLiteral("name")) == wanted) file = f;
    if (!file)
        throw Error(q.number, q.name, questiontext.line,
                    QStringLiteral("the picture %1 is not in the file").arg(wanted));
    if (file->attrs.value(QStringLiteral("encoding"), QStringLiteral("base64")) != u"base64")
        throw Error(q.number, q.name, file->line, QStringLiteral("the picture %1 is not base64").arg(wanted));
    // The strict decoder rejects any foreign character, so the line breaks and spaces that wrap
    // the data are removed first.
    const auto decoded = QByteArray::fromBase64Encoding(
        file->text.trimmed().toLatin1().replace('\n', "").replace('\r', "").replace(' ', ""),
        QByteArray::AbortOnBase64DecodingErrors);
    // The bytes are decoded as an image only as a test; what is kept is the original data, not a
    // re-encoded copy.
    if (!decoded || decoded.decoded.isEmpty() || QImage::fromData(decoded.decoded).isNull())
        throw Error(q.number, q.name, file->line, QStringLiteral("the picture %1 is not an image").arg(wanted));
    q.picture = decoded.decoded;
    if (names.size() > 1)
        q.notes << QStringLiteral("only the first picture is shown; %1 more left out").arg(names.size() - 1);
}

}  // namespace

// Walks the questions in document order, since a category entry applies to those after it. The qn
// pointers refer into root, which therefore has to live through the loop.
Bank readMoodleXml(const QByteArray& content) {
    const Node root = parseTree(content);
    Bank b;
    b.format = QStringLiteral("moodle-xml");
    QString category;
    int number = 0;
    for (const Node* qn : root.all(QStringLiteral("question"))) {
        const QString type = qn->attrs.value(QStringLiteral("type"));
        if (type == u"category") {
            category = qn->textOf(QStringLiteral("category")).trimmed();
            if (!b.categories.contains(category)) b.categories << category;
            continue;
        }
        RawQuestion q;
        q.type = type;
        q.number = ++number;
        q.line = qn->line;
        q.category = category;
        q.name = htmlToText(qn->textOf(QStringLiteral("name")));
        if (const Node* qt = qn->child(QStringLiteral("questiontext"))) {
            q.text = formatted(qt);
            takePicture(q, *qt);
        }
        // Answers of these two types are taken literally, while the others are converted by their
        // format.
        const bool plainAnswers = type == u"shortanswer" || type == u"numerical";
        for (const Node* a : qn->all(QStringLiteral("answer"))) {
            RawAnswer ra;
            ra.fraction = fractionOf(q, *a);
            const Node* t = a->child(QStringLiteral("text"));
            ra.text = plainAnswers ? (t ? t->text : a->text).trimmed() : formatted(a);
            const QString tol = a->value(QStringLiteral("tolerance"));
            // Without a tolerance element the answer keeps its default tolerance.
            if (!tol.isEmpty()) {
                bool ok = false;
                ra.tolerance = tol.toDouble(&ok);
                if (!ok)
                    throw Error(q.number, q.name, a->line,
                                QStringLiteral("the tolerance \"%1\" is not a number").arg(tol));
            }
            q.answers << ra;
        }
        // A question that does not say counts as single-answer; only a value other than "true" or
        // "1" makes it multiple.
        if (type == u"multichoice")
            q.single =
                truthy(qn->value(QStringLiteral("single")).toLower()) || qn->value(QStringLiteral("single")).isEmpty();
        if (type == u"shortanswer") q.usecase = truthy(qn->value(QStringLiteral("usecase")));
        if (type == u"matching")
            for (const Node* s : qn->all(QStringLiteral("subquestion")))
                q.pairs.append({formatted(s), qn ? s->textOf(QStringLiteral("answer")).trimmed() : QString()});
        // The sort is stable, so when no item has a fraction they all compare equal at 0 and stay
        // in file order.
        if (type == u"ordering") {
            // The right order is the items' order (their fraction where the file numbers them).
            std::stable_sort(q.answers.begin(), q.answers.end(),
                             [](const RawAnswer& x, const RawAnswer& y) { return x.fraction < y.fraction; });
            const QString sel = qn->value(QStringLiteral("selecttype")).toUpper();
            const int count = qn->value(QStringLiteral("selectcount")).toInt();
            // True only for a real part of the items: of five items a count of 3 is a subset,
            // while 5 or a missing count, read as 0, is not.
            q.subset = sel != u"ALL" && sel != u"0" && !sel.isEmpty() && count > 0 && count < q.answers.size();
        }
        mapQuestion(q, b);
    }
    return b;
}

}  // namespace bank
