/*
 * Maps declared column types to ColType and writes a Jet statement out as SQLite text. translate()
 * gets its tokens from commonPasses and joins them, with a blank where spaceBetween asks for one,
 * counting the parameters on the way. When some token carries a bare type, the same tokens are
 * joined a second time into plainSql, with plainTypes filled alongside.
 */
#include "store/dialect.h"
#include <QString>
#include <algorithm>

namespace store {

ColType colTypeFromDecl(const char* decl) {
    if (!decl) return ColType::Unknown;
    return colTypeFromDecl(QString::fromUtf8(decl));
}

ColType colTypeFromDecl(const QString& d) {
    const QString u = d.trimmed().toUpper();
    if (u == QLatin1String("INTEGER") || u == QLatin1String("INT") || u == QLatin1String("LONG"))
        return ColType::Integer;
    if (u == QLatin1String("YESNO")) return ColType::YesNo;
    if (u == QLatin1String("DATE")) return ColType::Date;
    if (u == QLatin1String("TIME")) return ColType::Time;
    if (u == QLatin1String("DATETIME")) return ColType::DateTime;
    // VARCHAR is matched by its beginning, so VARCHAR(50) is Text; the other names must match
    // whole, so TEXT(50) is Unknown.
    if (u == QLatin1String("TEXT") || u.startsWith(QLatin1String("VARCHAR")) || u == QLatin1String("MEMO"))
        return ColType::Text;
    if (u == QLatin1String("SINGLE")) return ColType::Single;
    if (u == QLatin1String("BLOB")) return ColType::Blob;
    return ColType::Unknown;
}

namespace {

using namespace dialect;

class SqliteTranslator final : public Translator {
public:
    Translation translate(const QString& jet, const SchemaInfo* schema) const override {
        Translation tr;
        Toks v = commonPasses(jet, schema, tr, false);
        QString out;
        out.reserve(jet.size() + 64);
        for (size_t k = 0; k < v.size(); ++k) {
            if (k > 0 && spaceBetween(v[k - 1], v[k])) out += QLatin1Char(' ');
            out += v[k].s;
            if (v[k].t == T::Param) ++tr.parameters;
        }
        tr.sql = out.toUtf8();
        const bool anyBare = std::any_of(v.begin(), v.end(), [](const Tok& t) { return t.bare != ColType::Unknown; });
        if (anyBare) {
            QString plain;
            plain.reserve(out.size());
            // Spacing is decided against the last token kept, not v's previous one, since skipped
            // tokens may lie between the two.
            const Tok* last = nullptr;
            for (const Tok& t : v) {
                if (t.bare != ColType::Unknown && t.t != T::Param) continue;  // the conversion's own
                if (last && spaceBetween(*last, t)) plain += QLatin1Char(' ');
                plain += t.s;
                // Unknown is appended as well, so the list keeps one entry for each "?" and stays
                // in step with them.
                if (t.t == T::Param) tr.plainTypes.append(t.bare);
                last = &t;
            }
            tr.plainSql = plain.toUtf8();
        }
        return tr;
    }
};

}  // namespace

const Translator& sqliteTranslator() {
    static const SqliteTranslator t;
    return t;
}

Translation translateJet(const QString& jet, const SchemaInfo* schema) {
    return sqliteTranslator().translate(jet, schema);
}

}  // namespace store
