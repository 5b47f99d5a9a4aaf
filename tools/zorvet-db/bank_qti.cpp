// The reader of IMS QTI 2.1 and 3.0: a content package (a zip with imsmanifest.xml, read with
// libzip) or a single assessment item file. QTI 3.0 spells the elements and attributes of 2.1 in
// kebab case with a "qti-" prefix (qti-choice-interaction, response-identifier); both are read
// as 2.1's names. Each item's one interaction becomes a question of the source's terms
// (RawQuestion) and goes through mapQuestion like the other formats' questions.
#include "startup/textcodec.h"
#include "zorvet-db/bank.h"
#include <QDir>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <zip.h>

namespace bank {

namespace {

// The deepest element an item may hold (its body's HTML included).
constexpr int kMaxDepth = 128;
// A package may expand to at most this many times its own size, and never past 1 GB; an item
// file (or its picture) larger than kMaxEntry is skipped.
constexpr qint64 kMaxRatio = 100;
constexpr qint64 kMaxExpanded = qint64(1) << 30;
constexpr qint64 kMaxEntry = qint64(16) << 20;
// The count is compared with this before any entry is looked at, so a package of countless tiny
// files is refused before its index is built.
constexpr qint64 kMaxEntries = 100000;

// 2.1's spelling of a 3.0 name: "qti-choice-interaction" -> "choiceInteraction".
QString canonical(QStringView name) {
    // The prefix goes first, then each hyphen is dropped and the letter after it raised, so
    // "response-identifier" gives "responseIdentifier". A name without hyphens comes back as it
    // is, which lets 2.1 files and plain HTML names pass through the same call. Every name
    // comparison below relies on this having run.
    QString n = name.toString();
    if (n.startsWith(QStringLiteral("qti-"))) n = n.mid(4);
    if (!n.contains(u'-')) return n;
    QString out;
    bool up = false;
    for (QChar c : n) {
        if (c == u'-') {
            up = true;
            continue;
        }
        out += up ? c.toUpper() : c;
        up = false;
    }
    return out;
}

// An element with its content in order: parts are text (child -1) or a child's index.
struct XNode {
    // A node owns its children by value. The pointers that child() and find() return point into
    // this tree, so they hold only while the tree lives and is not changed; readers therefore keep
    // the root in a const local.
    QString name;
    QHash<QString, QString> attrs;
    QVector<XNode> kids;
    QVector<QPair<int, QString>> parts;
    int line = 0;
    // An absent attribute reads as an empty string, so callers cannot tell it from one written
    // empty.
    QString attr(const QString& n) const { return attrs.value(n); }
    // Looks at direct children only and returns the first match, or null; use find() for deeper
    // elements.
    const XNode* child(const QString& n) const {
        for (const XNode& k : kids)
            if (k.name == n) return &k;
        return nullptr;
    }
    // Joins the text of the whole subtree by recursion. The depth is bounded because parseXml
    // refuses anything deeper than kMaxDepth; html() recurses under the same bound.
    QString text() const {
        QString s;
        for (const auto& [k, t] : parts) s += k < 0 ? t : kids[k].text();
        return s;
    }
    // Every element of the subtree named n, in document order (no recursion on the stack).
    QVector<const XNode*> find(const QString& n) const {
        QVector<const XNode*> out, todo{this};
        while (!todo.isEmpty()) {
            const XNode* x = todo.takeLast();
            if (x->name == n) out << x;
            for (auto it = x->kids.crbegin(); it != x->kids.crend(); ++it) todo << &*it;
        }
        return out;
    }
};

// The place an error or report refers to: the item's number and title, and its path in the
// package. The path stays empty for a single item file, and refuse() then leaves out the prefix.
struct Where {
    int number = 0;
    QString name, file;
};

[[noreturn]] void refuse(const Where& w, int line, const QString& text) {
    // Nothing in readQti catches this, so one refused item ends the reading of the whole package.
    // A question that merely cannot be represented goes to skipQuestion instead, and reading goes
    // on.
    throw Error(w.number, w.name, line, w.file.isEmpty() ? text : w.file + QStringLiteral(": ") + text);
}

XNode parseXml(const QByteArray& content, const Where& w) {
    // A byte that is not UTF-8 in a document that says nothing else is named at its line.
    static const QRegularExpression declared(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // Latin-1 maps each byte to one character, so the declaration can be searched before it is
    // known whether the bytes are valid UTF-8.
    const auto decl = declared.match(QString::fromLatin1(content.left(200)));
    // The check is left out for a UTF-16 byte order mark and for a declared encoding other than
    // UTF-8, since those bytes need not be UTF-8. With hyphens removed and letters lowered,
    // "UTF-8" and "utf8" compare equal.
    if (!content.startsWith("\xFF\xFE") && !content.startsWith("\xFE\xFF") &&
        (!decl.hasMatch() || decl.captured(1).toLower().remove(u'-') == u"utf8")) {
        const qsizetype bad = textcodec::firstInvalidUtf8(content);
        if (bad >= 0)
            refuse(w, int(content.left(bad).count('\n')) + 1,
                   QStringLiteral("the byte 0x%1 is not UTF-8 (the file says it is UTF-8)")
                       .arg(QString::number(uchar(content[bad]), 16).toUpper().rightJustified(2, u'0')));
    }
    QXmlStreamReader r(content);
    QVector<XNode> stack;
    XNode root;
    // atEnd() also becomes true on a parse error, so the loop stops there and the error is looked
    // at only after it.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // Tested before the push: with 128 elements open, the 129th is refused. This is what
            // bounds the recursive walks of the finished tree.
            if (stack.size() >= kMaxDepth)
                refuse(w, int(r.lineNumber()),
                       QStringLiteral("the XML is nested deeper than %1 levels").arg(kMaxDepth));
            XNode n;
            n.name = canonical(r.name());
            n.line = int(r.lineNumber());
            // Attributes are keyed by local name without a namespace prefix, and insert()
            // replaces, so of two that end up with the same name the later one stays.
            for (const auto& a : r.attributes()) n.attrs.insert(canonical(a.name()), a.value().toString());
            stack.append(std::move(n));
        } else if (r.isCharacters() && !stack.isEmpty()) {
            // The reader may deliver one run of text in several pieces, for instance around a
            // CDATA section or a comment. Joining them keeps a single text part between two child
            // elements.
            auto& parts = stack.last().parts;
            if (!parts.isEmpty() && parts.last().first < 0)
                parts.last().second += r.text();
            else
                parts.append({-1, r.text().toString()});
        } else if (r.isEndElement()) {
            // An element is handed to its parent only when it closes, by which time its own
            // content is complete.
            XNode n = stack.takeLast();
            if (stack.isEmpty()) {
                root = std::move(n);
            } else {
                // The index is the number of children before the append, so this line must come
                // before the next one; swapped, each part would point one child too far.
                stack.last().parts.append({int(stack.last().kids.size()), QString()});
                stack.last().kids.append(std::move(n));
            }
        }
    }
    // Must come before root is returned: after an error the root element may never have closed,
    // and root would then be an empty node.
    if (r.hasError()) refuse(w, int(r.lineNumber()), QStringLiteral("the XML is not well-formed: ") + r.errorString());
    return root;
}

const QStringList& interactions() {
    // Used twice: html() leaves these elements out of the question's text, and readItem counts
    // them to make sure that an item has exactly one. A name missing here would have its choices
    // run into the text.
    static const QStringList names{
        "choiceInteraction",          "textEntryInteraction",    "matchInteraction",
        "orderInteraction",           "associateInteraction",    "extendedTextInteraction",
        "hotspotInteraction",         "graphicOrderInteraction", "graphicAssociateInteraction",
        "graphicGapMatchInteraction", "gapMatchInteraction",     "hottextInteraction",
        "inlineChoiceInteraction",    "selectPointInteraction",  "positionObjectInteraction",
        "sliderInteraction",          "uploadInteraction",       "drawingInteraction",
        "mediaInteraction",           "customInteraction",       "endAttemptInteraction",
        "portableCustomInteraction",
    };
    return names;
}

// The HTML of a body's content for htmlToText: interactions left out (an inline text entry is
// the blank), their prompts kept as lines.
void html(const XNode& n, QString& out) {
    for (const auto& [k, t] : n.parts) {
        if (k < 0) {
            // The parser has already resolved entities, so "a &lt; b" arrives as "a < b" and has
            // to be escaped again before htmlToText reads it as markup.
            out += t.toHtmlEscaped();
            continue;
        }
        const XNode& c = n.kids[k];
        // Tested before the general case, because textEntryInteraction is in interactions() too
        // and would otherwise vanish instead of leaving its blank.
        if (c.name == u"textEntryInteraction") {
            out += QStringLiteral("_____");
        } else if (interactions().contains(c.name)) {
            if (const XNode* p = c.child(QStringLiteral("prompt"))) {
                out += QStringLiteral("<p>");
                html(*p, out);
                out += QStringLiteral("</p>");
            }
        } else if (c.name == u"img" || c.name == u"object" || c.name == u"rubricBlock" || c.name == u"modalFeedback" ||
                   c.name == u"feedbackBlock" || c.name == u"feedbackInline") {
        } else {
            // Attributes are not carried over; only the element's name goes on to htmlToText. The
            // empty branch above drops pictures, whose reference pictureRef collects separately,
            // along with rubrics and feedback, which are not part of the question's text.
            out += u'<' + c.name + u'>';
            html(c, out);
            out += QStringLiteral("</") + c.name + u'>';
        }
    }
}

QString plain(const XNode& n) {
    QString h;
    html(n, h);
    return htmlToText(h);
}

struct Declaration {
    // The bounds start at plus and minus 1e300, which stands for no limit: std::min(v, upper) then
    // returns v. mapped records that a mapping element exists, even one without entries.
    QString cardinality, baseType;
    QStringList correct;
    bool mapped = false;
    double defaultValue = 0, lower = -1e300, upper = 1e300;
    QVector<std::tuple<QString, double, bool>> entries;  // key, value, case-sensitive
};

double number(const QString& s, double fallback) {
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

Declaration declaration(const XNode& item, const QString& id) {
    // If no declaration has this identifier, the defaults come back: no correct values and mapped
    // false. readItem tests for both before it uses the result.
    Declaration d;
    for (const XNode* rd : item.find(QStringLiteral("responseDeclaration"))) {
        if (rd->attr(QStringLiteral("identifier")) != id) continue;
        d.cardinality = rd->attr(QStringLiteral("cardinality"));
        d.baseType = rd->attr(QStringLiteral("baseType"));
        // The values keep their document order, which is the right sequence itself for an ordering
        // question.
        if (const XNode* cr = rd->child(QStringLiteral("correctResponse")))
            for (const XNode* v : cr->find(QStringLiteral("value"))) d.correct << v->text().trimmed();
        if (const XNode* m = rd->child(QStringLiteral("mapping"))) {
            d.mapped = true;
            d.defaultValue = number(m->attr(QStringLiteral("defaultValue")), 0);
            d.lower = number(m->attr(QStringLiteral("lowerBound")), d.lower);
            d.upper = number(m->attr(QStringLiteral("upperBound")), d.upper);
            for (const XNode* e : m->find(QStringLiteral("mapEntry")))
                d.entries.append({e->attr(QStringLiteral("mapKey")).trimmed(),
                                  number(e->attr(QStringLiteral("mappedValue")), 0),
                                  e->attr(QStringLiteral("caseSensitive")) == u"true"});
        }
    }
    return d;
}

// How the item is scored: "match_correct", "map_response", or "" (its own rules, or none).
QString processing(const XNode& item) {
    // Only the last path segment of the template counts, less a ".xml" ending:
    // "rptemplates/map_response.xml" gives "map_response". The comparison is exact, so
    // "map_response_point" ends up as "" like any other rule.
    const XNode* rp = item.child(QStringLiteral("responseProcessing"));
    if (!rp) return {};
    QString t = rp->attr(QStringLiteral("template"));
    if (t.isEmpty()) t = rp->attr(QStringLiteral("templateLocation"));
    t = t.section(u'/', -1);
    if (t.endsWith(QStringLiteral(".xml"))) t.chop(4);
    if (t == u"match_correct" || t == u"map_response") return t;
    return {};
}

// A response's mapped value, no more than the item's upper bound (the lower bound limits the
// total only, which decides no verdict).
double valueOf(const Declaration& d, const QString& key) {
    // The first entry with exactly this key wins, and a key without an entry scores the mapping's
    // default. With a default of -1, a choice the mapping does not name costs a point.
    for (const auto& [k, v, cs] : d.entries)
        if (k == key) return std::min(v, d.upper);
    return std::min(d.defaultValue, d.upper);
}

// The identifiers' texts of a set of choices.
QVector<QPair<QString, QString>> choices(const XNode& set, const QString& element) {
    QVector<QPair<QString, QString>> out;
    for (const XNode* c : set.find(element)) out.append({c->attr(QStringLiteral("identifier")), plain(*c)});
    return out;
}

// A pattern of the source (an XML Schema regular expression, matching the whole text) as accepted
// texts of ours, one per top-level alternative; empty when it does not translate exactly (groups,
// quantifiers other than ".*", classes like \s or \w).
QStringList translatePattern(const QString& re) {
    // For example, "\d\d|[^a]x.*" becomes the two texts "##" and "[!a]x*". Giving up returns an
    // empty list at once, so a pattern is translated whole or not at all.
    QStringList out;
    QString cur;
    // Puts a character that is special in our patterns into brackets, so that it matches only
    // itself. A plain "#" of the source becomes "[#]", since a bare "#" here stands for a digit.
    auto literal = [&](QChar c) {
        if (c == u'?' || c == u'*' || c == u'#' || c == u'[')
            cur += u'[' + QString(c) + u']';
        else
            cur += c;
    };
    const QString quantifiers = QStringLiteral("?*+{");
    const int n = int(re.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = re[i];
        // Looks one character ahead, because a quantifier changes the meaning of what stands
        // before it: "colou?r" is given up at the "u", before that letter is written out.
        const bool quantified = i + 1 < n && quantifiers.contains(re[i + 1]);
        if (c == u'|') {
            out << cur;
            cur.clear();
        } else if (c == u'.') {
            // ".*" is the one repetition with a counterpart, "*"; the extra step skips the star. A
            // lone "." becomes "?", and ".+" or ".{2}" is given up.
            if (i + 1 < n && re[i + 1] == u'*') {
                cur += u'*';
                ++i;
            } else if (quantified) {
                return {};
            } else {
                cur += u'?';
            }
        } else if (c == u'\\') {
            if (i + 1 >= n || quantified || (i + 2 < n && quantifiers.contains(re[i + 2]))) return {};
            const QChar e = re[++i];
            if (e == u'd')
                cur += u'#';
            else if (QStringLiteral("\\.?*+()[]{}|-^$").contains(e))
                literal(e);
            else
                return {};
        } else if (c == u'[') {
            // Finds the first closing bracket after the opening one. An empty set, an escape or a
            // nested bracket inside, or a quantifier after the set makes the pattern
            // untranslatable; otherwise the set is copied, with a leading "^" turned into "!".
            const int close = int(re.indexOf(u']', i + 1));
            if (close < 0) return {};
            QString set = re.mid(i + 1, close - i - 1);
            if (set.isEmpty() || set.contains(u'\\') || set.contains(u'[') ||
                (close + 1 < n && quantifiers.contains(re[close + 1])))
                return {};
            if (set.startsWith(u'^')) set[0] = u'!';
            cur += u'[' + set + u']';
            // The loop's own increment then moves on to the character after the bracket.
            i = close;
        } else if (QStringLiteral("()+?*{}^$").contains(c) || quantified) {
            return {};
        } else {
            literal(c);
        }
    }
    // The last alternative has no "|" after it to store it. An empty one, as in "a|", then makes
    // the whole pattern untranslatable rather than being dropped, which would change what is
    // accepted.
    out << cur;
    for (const QString& a : out)
        if (a.isEmpty()) return {};
    return out;
}

// The one custom processing that translates: a condition whose first branch sets a positive
// score when the response matches a pattern. The pattern, or "" when it is not that.
QString scoringPattern(const XNode& item, const QString& response) {
    const XNode* rp = item.child(QStringLiteral("responseProcessing"));
    // The child counts are compared exactly, here and below, so that any additional rule or action
    // leads to "" instead of being ignored.
    if (!rp || rp->kids.size() != 1 || rp->kids[0].name != u"responseCondition") return {};
    const XNode* branch = rp->kids[0].child(QStringLiteral("responseIf"));
    if (!branch || branch->kids.size() != 2 || branch->kids[0].name != u"patternMatch") return {};
    const XNode& match = branch->kids[0];
    const XNode* v = match.child(QStringLiteral("variable"));
    // The pattern must test this very response and nothing else; a match on another variable says
    // nothing about the text the learner enters.
    if (match.kids.size() != 1 || !v || v->attr(QStringLiteral("identifier")) != response) return {};
    const XNode& set = branch->kids[1];
    const XNode* value = set.child(QStringLiteral("baseValue"));
    if (set.name != u"setOutcomeValue" || !value || number(value->text(), 0) <= 0) return {};
    return match.attr(QStringLiteral("pattern"));
}

// One item as a question of the source's terms, or skipped with its reason.
void readItem(const XNode& item, const Where& w, const QString& category, const QByteArray& picture,
              const QString& pictureAlt, Bank& b) {
    // Filled with the descriptive fields first, so that skipQuestion can be handed an identified
    // question from any of the exits below.
    RawQuestion q;
    q.number = w.number;
    q.line = item.line;
    q.name = item.attr(QStringLiteral("title"));
    q.category = category;
    q.picture = picture;
    q.pictureAlt = pictureAlt;
    const XNode* body = item.child(QStringLiteral("itemBody"));
    if (!body) refuse(w, item.line, QStringLiteral("the item has no body"));
    q.text = plain(*body);
    // An item without a title is named by the first 40 characters of its text.
    if (q.name.isEmpty()) q.name = q.text.left(40);
    QVector<const XNode*> found;
    // Collects by kind of interaction, so found is not in document order. That does no harm, as
    // only its size and a sole element are used.
    for (const QString& n : interactions())
        for (const XNode* x : body->find(n)) found << x;
    if (found.isEmpty()) return skipQuestion(q, b, QStringLiteral("the item has no interaction"));
    if (found.size() > 1)
        return skipQuestion(q, b,
                            QStringLiteral("the item has %1 interactions; a question here has one").arg(found.size()));
    const XNode& x = *found.first();
    const QString kind = x.name;
    static const QHash<QString, QString> why{
        {"associateInteraction", "its pairs are undirected"},
        {"extendedTextInteraction", "an extended text is marked by hand"},
        {"uploadInteraction", "a file upload is marked by hand"},
        {"drawingInteraction", "a drawing is marked by hand"},
        {"sliderInteraction", "a slider has no counterpart here"},
    };
    if (kind != u"choiceInteraction" && kind != u"textEntryInteraction" && kind != u"matchInteraction" &&
        kind != u"orderInteraction")
        return skipQuestion(q, b,
                            QStringLiteral("the interaction %1 has no counterpart here%2")
                                .arg(kind, why.contains(kind) ? QStringLiteral(" (") + why[kind] + u')' : QString()));
    const QString rule = processing(item);
    // Only a text entry can still be read without a known template, through its pattern. This has
    // to come before the general skip for an empty rule.
    if (rule.isEmpty() && kind == u"textEntryInteraction") {
        const QString pattern = scoringPattern(item, x.attr(QStringLiteral("responseIdentifier")));
        if (!pattern.isEmpty()) {
            const QStringList ours = translatePattern(pattern);
            if (ours.isEmpty())
                return skipQuestion(q, b, QStringLiteral("the pattern %1 has no exact counterpart here").arg(pattern));
            q.type = QStringLiteral("shortanswer");
            q.patterns = true;
            q.usecase = true;  // a pattern compares letter case
            // The alternatives are equal ways to be right, so each one earns the full 100 percent.
            for (const QString& t : ours) q.answers << RawAnswer{t, 100, 0};
            mapQuestion(q, b);
            return;
        }
    }
    if (rule.isEmpty())
        return skipQuestion(q, b,
                            QStringLiteral("its response processing is its own (not match_correct or map_response)"));
    // The two checks that follow settle what the branches rely on: a mapped item has a mapping,
    // and any other has at least one correct value.
    const Declaration d = declaration(item, x.attr(QStringLiteral("responseIdentifier")));
    const bool mapped = rule == u"map_response";
    if (mapped && !d.mapped) return skipQuestion(q, b, QStringLiteral("map_response without a mapping"));
    if (!mapped && d.correct.isEmpty()) refuse(w, x.line, QStringLiteral("the response has no correct value"));

    if (kind == u"choiceInteraction") {
        q.type = QStringLiteral("multichoice");
        // Any other cardinality, a missing one included, is read as a question with several
        // answers.
        q.single = d.cardinality == u"single";
        q.exact = !mapped;
        const auto cs = choices(x, QStringLiteral("simpleChoice"));
        if (mapped) {
            // The mapped values as fractions of the most a response can score.
            double most = 0;
            // With one choice allowed, the most is the best single value; with several, it is the
            // sum of the positive values, capped at the upper bound. Values 1, 2 and -1 with an
            // upper bound of 2 give min(3, 2) = 2, hence 50, 100 and -50 percent.
            if (q.single) {
                for (const auto& c : cs) most = std::max(most, valueOf(d, c.first));
            } else {
                for (const auto& c : cs) most += std::max(0.0, valueOf(d, c.first));
                most = std::min(most, d.upper);
            }
            // Also keeps the division below from dividing by zero.
            if (most <= 0) return skipQuestion(q, b, QStringLiteral("no response scores above 0"));
            for (const auto& c : cs) q.answers << RawAnswer{c.second, valueOf(d, c.first) / most * 100, 0};
        } else {
            // At least 1, as an empty list was refused above. With several answers allowed, two
            // right ones get 50 percent each and wrong ones 0.
            const int right = int(d.correct.size());
            for (const auto& c : cs)
                q.answers << RawAnswer{c.second, d.correct.contains(c.first) ? (q.single ? 100.0 : 100.0 / right) : 0,
                                       0};
        }
    } else if (kind == u"textEntryInteraction") {
        q.type = QStringLiteral("shortanswer");
        if (mapped) {
            double most = 0;
            // Entries worth 2 and 1 become 100 and 50 percent. If no entry is above 0, most stays
            // 0 and every answer gets 0 instead of a division by zero.
            for (const auto& [k, v, cs] : d.entries) most = std::max(most, std::min(v, d.upper));
            for (const auto& [k, v, cs] : d.entries) {
                q.answers << RawAnswer{k, most > 0 ? std::min(v, d.upper) / most * 100 : 0, 0};
                // Case sensitivity belongs to the whole question here, so a single case-sensitive
                // entry turns it on for all of them.
                q.usecase = q.usecase || cs;
            }
        } else {
            for (const QString& c : d.correct) q.answers << RawAnswer{c, 100, 0};
            q.usecase = true;  // match_correct compares the text exactly
        }
        // Our wildcard is the source's literal star.
        for (RawAnswer& a : q.answers) a.text.replace(u'*', QStringLiteral("\\*"));
    } else if (kind == u"matchInteraction") {
        q.type = QStringLiteral("matching");
        // The order of the two sets matters: the first gives the left side of the pairs, the
        // second the right.
        const auto sets = x.find(QStringLiteral("simpleMatchSet"));
        if (sets.size() != 2) refuse(w, x.line, QStringLiteral("a match interaction needs two sets"));
        const auto left = choices(*sets[0], QStringLiteral("simpleAssociableChoice"));
        const auto right = choices(*sets[1], QStringLiteral("simpleAssociableChoice"));
        QStringList pairs = d.correct;
        if (mapped) {
            // Under map_response the pairs come from the mapping's keys rather than from the
            // correct response, and every key with a positive value counts as a right pair.
            pairs.clear();
            double most = 0;
            for (const auto& [k, v, cs] : d.entries) most = std::max(most, v);
            for (const auto& [k, v, cs] : d.entries)
                if (v > 0) pairs << k;
        }
        QHash<QString, QString> target;
        for (const QString& p : pairs) {
            // simplified() trims the ends and folds runs of whitespace into one space, so "A  B"
            // still splits into exactly two identifiers.
            const QStringList ab = p.simplified().split(u' ');
            if (ab.size() != 2) refuse(w, x.line, QStringLiteral("the pair \"%1\" is not two identifiers").arg(p));
            // Two items on the left may share one partner, but an item on the left can have only
            // one.
            if (target.contains(ab[0]))
                return skipQuestion(q, b, QStringLiteral("an item of the first set has two partners"));
            target.insert(ab[0], ab[1]);
        }
        // Holds the texts, not the identifiers, so a second right-hand choice that reads the same
        // as a used one is not added again.
        QSet<QString> used;
        for (const auto& l : left) {
            if (!target.contains(l.first))
                return skipQuestion(q, b, QStringLiteral("an item of the first set has no partner: %1").arg(l.second));
            QString text;
            for (const auto& r : right)
                if (r.first == target[l.first]) text = r.second;
            q.pairs.append({l.second, text});
            used.insert(text);
        }
        // Right-hand choices nobody uses stay as pairs with an empty left side. With A-X and B-Y
        // right and a third choice Z, the pairs are (A, X), (B, Y) and ("", Z).
        for (const auto& r : right)
            if (!used.contains(r.second)) q.pairs.append({QString(), r.second});
    } else {
        q.type = QStringLiteral("ordering");
        const auto cs = choices(x, QStringLiteral("simpleChoice"));
        // A right order that names fewer choices than are shown would leave the place of the
        // others undefined.
        if (d.correct.size() != cs.size())
            return skipQuestion(q, b, QStringLiteral("the right order does not hold every item"));
        // The outer loop runs over the right order, not the order of display, because the sequence
        // of the answers is what carries the solution.
        for (const QString& id : d.correct)
            for (const auto& c : cs)
                if (c.first == id) q.answers << RawAnswer{c.second, 100, 0};
        if (mapped) return skipQuestion(q, b, QStringLiteral("an order scored by map_response"));
    }
    // Matching is left out of this test because it fills pairs and not answers.
    if (q.type != u"matching" && q.answers.isEmpty()) refuse(w, x.line, QStringLiteral("the item has no choices"));
    mapQuestion(q, b);
}

// The first picture of an item's body: an <img src> or <object data> that is an image.
QPair<QString, QString> pictureRef(const XNode& item) {
    const XNode* body = item.child(QStringLiteral("itemBody"));
    if (!body) return {};
    // Taken from the front and added at the back, so the search goes level by level: a picture
    // nearer the body is found before a deeper one that stands earlier in the text.
    QVector<const XNode*> todo{body};
    while (!todo.isEmpty()) {
        const XNode* x = todo.takeFirst();
        if (x->name == u"img" && !x->attr(QStringLiteral("src")).isEmpty())
            return {x->attr(QStringLiteral("src")), x->attr(QStringLiteral("alt"))};
        // An object's own content is what is shown in its place, so its text serves as the
        // alternative text.
        if (x->name == u"object" && x->attr(QStringLiteral("type")).startsWith(QStringLiteral("image/")))
            return {x->attr(QStringLiteral("data")), x->text().trimmed()};
        for (const XNode& k : x->kids) todo << &k;
    }
    return {};
}

bool isItem(const XNode& root) { return root.name == u"assessmentItem"; }

// A zip package opened from memory: its entries by name, every name checked to stay inside.
class Zip {
public:
    // libzip is told not to free the buffer and reads from it for as long as the archive is open,
    // so the bytes are held in content_. This is also why the class cannot be copied.
    explicit Zip(const QByteArray& content) : content_(content) {
        zip_error_t ze;
        zip_error_init(&ze);
        zip_source_t* src = zip_source_buffer_create(content_.constData(), zip_uint64_t(content_.size()), 0, &ze);
        if (src) za_ = zip_open_from_source(src, ZIP_RDONLY, &ze);
        if (!za_) {
            // A successful open takes over the source; after a failed one it is still ours to
            // free. The message is fetched before the error object is finished.
            if (src) zip_source_free(src);
            const QString why = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            throw Error(0, QString(), 0, QStringLiteral("the package is not a zip file it can read: ") + why);
        }
        zip_error_fini(&ze);
        const zip_int64_t n = zip_get_num_entries(za_, 0);
        if (n > kMaxEntries)
            throw Error(0, QString(), 0,
                        QStringLiteral("the package holds %1 entries, more than %2").arg(n).arg(kMaxEntries));
        qint64 expanded = 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            // An entry without readable data about it never enters the index, so has() reports it
            // as absent.
            if (zip_stat_index(za_, zip_uint64_t(i), 0, &st) != 0 || !st.name) continue;
            const QString name = QString::fromUtf8(st.name);
            // Both the raw and the cleaned name are tested, with either kind of slash; the colon
            // rules out drive letters. One such name refuses the whole package.
            if (name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u':') ||
                QDir::cleanPath(name).startsWith(QStringLiteral("..")) || name.contains(QStringLiteral("../")) ||
                name.contains(QStringLiteral("..\\")))
                throw Error(0, QString(), 0, QStringLiteral("the package's entry %1 points outside it").arg(name));
            expanded += qint64(st.size);
            // Names are stored cleaned, and the lookups clean theirs too, so "./a.xml" and "a.xml"
            // meet. Of two entries with the same name the later one stays.
            index_.insert(QDir::cleanPath(name), {i, qint64(st.size)});
        }
        // A package of 1,000,000 bytes may expand to 100,000,000; from about 10.7 million bytes
        // upwards the fixed cap is the smaller limit. The sum uses declared sizes, which read()
        // later holds each entry to.
        const qint64 most = std::min(kMaxExpanded, kMaxRatio * qint64(content_.size()));
        if (expanded > most)
            throw Error(0, QString(), 0,
                        QStringLiteral("the package expands to %1 bytes, more than %2 (%3 times its size, at most 1 "
                                       "GB): refused as a zip bomb")
                            .arg(expanded)
                            .arg(most)
                            .arg(kMaxRatio));
    }
    ~Zip() {
        // Closes the archive without writing anything back. A constructor that throws does not get
        // here, so it frees the source itself when the open fails.
        if (za_) zip_discard(za_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool has(const QString& path) const { return index_.contains(QDir::cleanPath(path)); }
    // Gives 0 for an entry that does not exist, so ask has() first where the difference matters.
    qint64 size(const QString& path) const { return index_.value(QDir::cleanPath(path)).second; }

    // An entry's bytes, read no further than its declared size (a larger one is refused).
    QByteArray read(const QString& path) const {
        const auto e = index_.value(QDir::cleanPath(path), {-1, 0});
        if (e.first < 0) return {};
        zip_file_t* f = zip_fopen_index(za_, zip_uint64_t(e.first), 0);
        if (!f) throw Error(0, QString(), 0, QStringLiteral("the package's entry %1 cannot be read").arg(path));
        QByteArray out;
        // The one spare byte is what exposes an entry longer than declared. It also means that a
        // read in the loop never asks for 0 bytes, so a result of 0 is the real end of the data.
        out.resize(qsizetype(e.second) + 1);
        qint64 got = 0;
        for (;;) {
            const zip_int64_t r = zip_fread(f, out.data() + got, zip_uint64_t(out.size() - got));
            if (r < 0) {
                zip_fclose(f);
                throw Error(0, QString(), 0, QStringLiteral("the package's entry %1 is damaged").arg(path));
            }
            if (r == 0) break;
            got += r;
            if (got > e.second) {
                // The file handle has no owner object, so it is closed by hand before each throw.
                zip_fclose(f);
                throw Error(0, QString(), 0,
                            QStringLiteral("the package's entry %1 holds more than its declared size").arg(path));
            }
        }
        zip_fclose(f);
        out.truncate(qsizetype(got));
        return out;
    }

private:
    QByteArray content_;
    zip_t* za_ = nullptr;
    QHash<QString, QPair<zip_int64_t, qint64>> index_;
};

// A path of the package relative to the file that names it; "" when it leaves the package.
QString resolve(const QString& baseFile, const QString& href) {
    // Addresses with a scheme and paths from the root are turned away, as a package's files refer
    // to each other by relative paths.
    if (href.isEmpty() || href.contains(QStringLiteral("://")) || href.startsWith(u'/')) return {};
    const QString dir = baseFile.contains(u'/') ? baseFile.section(u'/', 0, -2) + u'/' : QString();
    // Percent codes are decoded before the path is cleaned, so an encoded ".." is resolved like a
    // plain one. From "tests/t1.xml", "../items/q%201.xml" leads to "items/q 1.xml"; a ".." still
    // in front afterwards has left the package.
    const QString p = QDir::cleanPath(dir + QUrl::fromPercentEncoding(href.toUtf8()));
    if (p.startsWith(QStringLiteral(".."))) return {};
    return p;
}

}  // namespace

bool looksLikeQtiItem(const QByteArray& content) {
    // Only the root's start tag is needed, so the first 64 KB do, and the cut does not matter: the
    // loop returns at the first element, before the missing end could be reported.
    QXmlStreamReader r(content.left(65536));
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) return canonical(r.name()) == u"assessmentItem";
    }
    return false;
}

bool looksLikeQtiPackage(const QByteArray& content) {
    // A zip stores its entries' names uncompressed, so a search of the raw bytes finds the
    // manifest without opening the archive. It is only a hint; readQti still looks for the file at
    // the top level.
    return content.startsWith("PK\x03\x04") && content.contains("imsmanifest.xml");
}

Bank readQti(const QByteArray& content) {
    Bank b;
    b.format = QStringLiteral("qti");
    // Anything that does not begin like a zip is read as one item. It has no package to take a
    // picture or a category from, so both are passed on empty.
    if (!content.startsWith("PK")) {
        const XNode root = parseXml(content, Where{1, QString(), QString()});
        if (!isItem(root)) throw Error(0, QString(), 1, QStringLiteral("the document is not an assessment item"));
        readItem(root, Where{1, root.attr(QStringLiteral("title")), QString()}, QString(), {}, {}, b);
        return b;
    }
    const Zip zip(content);
    if (!zip.has(QStringLiteral("imsmanifest.xml")))
        throw Error(0, QString(), 0, QStringLiteral("the package has no imsmanifest.xml"));
    const XNode manifest =
        parseXml(zip.read(QStringLiteral("imsmanifest.xml")), Where{0, QString(), QStringLiteral("imsmanifest.xml")});
    // The package's title: the manifest's first title.
    QString packageTitle;
    // Titles that are empty are passed over, so this takes the first one with text.
    for (const XNode* t : manifest.find(QStringLiteral("title")))
        if (packageTitle.isEmpty()) packageTitle = t->text().simplified();
    QStringList items;  // in the manifest's order
    QStringList tests;
    for (const XNode* r : manifest.find(QStringLiteral("resource"))) {
        // Only the beginning of the type is compared, because the rest names the QTI version.
        // Resources of other types are ignored.
        const QString type = r->attr(QStringLiteral("type"));
        const QString href = r->attr(QStringLiteral("href"));
        if (!type.startsWith(QStringLiteral("imsqti_item")) && !type.startsWith(QStringLiteral("imsqti_test")))
            continue;
        const QString path = resolve(QStringLiteral("imsmanifest.xml"), href);
        if (path.isEmpty())
            throw Error(0, QString(), r->line,
                        QStringLiteral("imsmanifest.xml: the resource %1 points outside the package").arg(href));
        (type.startsWith(QStringLiteral("imsqti_item")) ? items : tests) << path;
    }
    // The tests' titles and their items' order.
    QHash<QString, QString> testOf;
    QStringList order;
    for (const QString& t : tests) {
        // A test that is too large is passed over, but the items it names still arrive through the
        // manifest's list, filed under the package's title.
        if (zip.size(t) > kMaxEntry) continue;
        const XNode test = parseXml(zip.read(t), Where{0, QString(), t});
        const QString title = test.attr(QStringLiteral("title")).simplified();
        for (const XNode* ref : test.find(QStringLiteral("assessmentItemRef"))) {
            const QString path = resolve(t, ref->attr(QStringLiteral("href")));
            // Unlike a resource of the manifest, a reference that leads outside the package is
            // dropped without ending the import.
            if (path.isEmpty() || testOf.contains(path)) continue;
            testOf.insert(path, title.isEmpty() ? packageTitle : title);
            order << path;
        }
    }
    // Items that no test refers to follow those of the tests. The check also removes items the
    // manifest lists twice.
    for (const QString& i : items)
        if (!order.contains(i)) order << i;
    int number = 0;
    for (const QString& path : order) {
        // The number is the place in this order and counts skipped files too, so the numbers in
        // reports stay in step with the list of items.
        Where w{++number, QString(), path};
        // A "/" of a title is a character of it, not a level of categories.
        const QString category = QString(testOf.value(path, packageTitle)).replace(u'/', QStringLiteral("//"));
        // Comes before the size check, since size() gives 0 for a missing entry and would let it
        // through.
        if (!zip.has(path)) {
            b.reports.append(
                Report{Report::Skipped, w.number, 0, path, QStringLiteral("the item's file is not in the package")});
            continue;
        }
        if (zip.size(path) > kMaxEntry) {
            b.reports.append(Report{
                Report::Skipped, w.number, 0, path,
                QStringLiteral("the item's file holds %1 bytes, more than %2").arg(zip.size(path)).arg(kMaxEntry)});
            continue;
        }
        const XNode item = parseXml(zip.read(path), w);
        if (!isItem(item)) {
            b.reports.append(
                Report{Report::Skipped, w.number, 0, path, QStringLiteral("the file is not an assessment item")});
            continue;
        }
        // The title is known only now, which is why the reports above name the item by its path.
        w.name = item.attr(QStringLiteral("title"));
        QByteArray picture;
        const auto [src, alt] = pictureRef(item);
        QString missing;
        if (!src.isEmpty()) {
            // The picture's path is relative to the item's file, not to the manifest.
            const QString p = resolve(path, src);
            if (!p.isEmpty() && zip.has(p) && zip.size(p) <= kMaxEntry) picture = zip.read(p);
            // The bytes must decode as an image to be kept, but they are passed on as they were
            // stored. Otherwise the question is still read, without its picture.
            if (picture.isEmpty() || QImage::fromData(picture).isNull()) {
                picture.clear();
                missing = src;
            }
        }
        // Both sizes are noted before readItem, which may add to either list. The note about a
        // lost picture then goes ahead of the item's other reports, and only if the item really
        // became a question.
        const qsizetype before = b.reports.size(), taken = b.questions.size();
        readItem(item, w, category, picture, alt, b);
        if (!missing.isEmpty() && b.questions.size() > taken)
            b.reports.insert(
                before,
                Report{Report::Note, w.number, item.line, w.name,
                       QStringLiteral("the picture %1 is not in the package or is no image: left out").arg(missing)});
    }
    return b;
}

}  // namespace bank
