#include "store/dialect.h"
#include "store/errors.h"
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace store {

using namespace dialect;

namespace {

// ---- the server emitter ---------------------------------------------------------------------

bool dialectCall(const Toks& v, size_t i) {
    return v[i].t == T::Ident && v[i].low.startsWith(QLatin1String("zv_")) && i + 1 < v.size() && v[i + 1].punct("(");
}

// The index of the ")" that closes the "(" at i (v.size() when none does).
size_t closing(const Toks& v, size_t i) {
    int depth = 0;
    for (size_t k = i; k < v.size(); ++k) {
        if (v[k].punct("("))
            ++depth;
        else if (v[k].punct(")") && --depth == 0)
            return k;
    }
    return v.size();
}

// The arguments of the call whose "(" is at open and ")" at close: [from, to) ranges.
std::vector<std::pair<size_t, size_t>> arguments(const Toks& v, size_t open, size_t close) {
    std::vector<std::pair<size_t, size_t>> args;
    size_t a = open + 1;
    int depth = 0;
    for (size_t k = open + 1; k < close; ++k) {
        if (v[k].punct("("))
            ++depth;
        else if (v[k].punct(")"))
            --depth;
        else if (depth == 0 && v[k].punct(",")) {
            args.emplace_back(a, k);
            a = k + 1;
        }
    }
    if (close > open + 1) args.emplace_back(a, close);
    return args;
}

const char* serverCast(const QString& fn) {
    static const QHash<QString, const char*> casts = {
        {QStringLiteral("zv_put_int"), "bigint"},
        {QStringLiteral("zv_put_bool"), "smallint"},
        {QStringLiteral("zv_put_date"), "date"},
        {QStringLiteral("zv_put_time"), "time"},
        {QStringLiteral("zv_put_datetime"), "timestamp"},
        {QStringLiteral("zv_put_text"), "text"},
        {QStringLiteral("zv_put_single"), "real"},
        {QStringLiteral("zv_csng"), "real"},
        {QStringLiteral("zv_cdbl"), "double precision"},
        {QStringLiteral("zv_clng"), "bigint"},
        {QStringLiteral("zv_cstr"), "text"},
        {QStringLiteral("zv_cdate"), "timestamp"},
        {QStringLiteral("zv_datevalue"), "date"},
        {QStringLiteral("zv_timevalue"), "time"},
    };
    return casts.value(fn, nullptr);
}

struct ServerEmitter {
    const SchemaInfo* schema;
    Translation& tr;
    const Toks& v;
    QStringList tables;
    QStringList clientValues;
    int param = 0;  // the next "?" of the original text

    // Tokens a value the engine works out may hold: no column, no other function.
    bool constant(size_t a, size_t b) const {
        for (size_t k = a; k < b; ++k) {
            const Tok& t = v[k];
            if (t.t == T::Ident) {
                if (!dialectCall(v, k)) return false;
            } else if (t.t == T::QIdent || t.punct(".")) {
                return false;
            }
        }
        return true;
    }

    // SQLite text of v[a, b) for the engine's own evaluation, "?" numbered as in the original.
    QString sqliteText(size_t a, size_t b, int& p) const {
        QString out;
        for (size_t k = a; k < b; ++k) {
            if (k > a && spaceBetween(v[k - 1], v[k])) out += QLatin1Char(' ');
            if (v[k].t == T::Param)
                out += QLatin1Char('?') + QString::number(++p);
            else
                out += v[k].s;
        }
        return out;
    }

    void addSlot(QString& out, int slot) {
        tr.binds.append(slot);
        out += QLatin1Char('$') + QString::number(tr.binds.size());
    }

    ColType plainColumnType(size_t a, size_t b) const {
        QString table, col;
        if (!schema || !plainColumn(v, a, b, table, col)) return ColType::Unknown;
        if (!table.isEmpty()) return schema->columnType(table, col);
        for (const QString& tb : tables) {
            const ColType t = schema->columnType(tb, col);
            if (t != ColType::Unknown) return t;
        }
        return ColType::Unknown;
    }

    // DateDiff(unit, a, b) as the number of unit boundaries between a and b.
    QString datediff(size_t open, size_t close) {
        const auto args = arguments(v, open, close);
        if (args.size() != 3 || args[0].second != args[0].first + 1 || v[args[0].first].t != T::String)
            syntax(tr.kind, QStringLiteral("DateDiff"));
        const QString unit = v[args[0].first].s.mid(1, v[args[0].first].s.size() - 2).toLower();
        const bool times = plainColumnType(args[1].first, args[1].second) == ColType::Time ||
                           plainColumnType(args[2].first, args[2].second) == ColType::Time;
        auto operand = [&](size_t a, size_t b) {
            return QStringLiteral("CAST((%1) AS %2)")
                .arg(render(a, b), times ? QStringLiteral("time") : QStringLiteral("timestamp"));
        };
        const QString from = operand(args[1].first, args[1].second);
        const QString to = operand(args[2].first, args[2].second);
        auto field = [](const QString& f, const QString& x) { return QStringLiteral("extract(%1 from %2)").arg(f, x); };
        int seconds = 0;
        if (unit == QLatin1String("s"))
            seconds = 1;
        else if (unit == QLatin1String("n"))
            seconds = 60;
        else if (unit == QLatin1String("h"))
            seconds = 3600;
        else if (unit == QLatin1String("d") || unit == QLatin1String("y") || unit == QLatin1String("w"))
            seconds = 86400;
        else if (unit == QLatin1String("ww"))
            seconds = 604800;
        if (seconds > 0)
            return QStringLiteral("CAST(floor(%1 / %3) - floor(%2 / %3) AS bigint)")
                .arg(field(QStringLiteral("epoch"), to), field(QStringLiteral("epoch"), from),
                     QString::number(seconds));
        if (unit == QLatin1String("m") || unit == QLatin1String("q")) {
            const QString months = QStringLiteral("(%1 * 12 + %2)");
            const QString a = months.arg(field(QStringLiteral("year"), from), field(QStringLiteral("month"), from));
            const QString b = months.arg(field(QStringLiteral("year"), to), field(QStringLiteral("month"), to));
            return unit == QLatin1String("m")
                       ? QStringLiteral("CAST(%1 - %2 AS bigint)").arg(b, a)
                       : QStringLiteral("CAST(floor((%1 - 1) / 3) - floor((%2 - 1) / 3) AS bigint)").arg(b, a);
        }
        if (unit == QLatin1String("yyyy"))
            return QStringLiteral("CAST(%1 - %2 AS bigint)")
                .arg(field(QStringLiteral("year"), to), field(QStringLiteral("year"), from));
        throw engineError(err::TypeMismatch);
    }

    QString render(size_t a, size_t b) {
        QString out;
        for (size_t k = a; k < b; ++k) {
            const Tok& t = v[k];
            if (k > a && spaceBetween(v[k - 1], t)) out += QLatin1Char(' ');
            if (dialectCall(v, k)) {
                const size_t close = closing(v, k + 1);
                if (close >= b) syntax(tr.kind, t.s);
                if (constant(k, close + 1)) {
                    // worked out by the engine, as on SQLite
                    int p = param;
                    clientValues << sqliteText(k, close + 1, p);
                    // the "?" it holds are the engine's: the numbering of the text moves past them
                    for (size_t q = k; q <= close; ++q)
                        if (v[q].t == T::Param) ++param;
                    addSlot(out, -int(clientValues.size()));
                } else if (t.low == QLatin1String("zv_datediff")) {
                    out += datediff(k + 1, close);
                } else if (const char* cast = serverCast(t.low)) {
                    out += QStringLiteral("CAST((%1) AS %2)").arg(render(k + 2, close), QLatin1String(cast));
                } else {
                    throw engineError(err::UndefinedFunction, t.s);
                }
                k = close;
                continue;
            }
            switch (t.t) {
            case T::Param: addSlot(out, param++); break;
            case T::QIdent: {
                QString n = t.low;
                n.replace(QLatin1Char('"'), QLatin1String("\"\""));
                out += QLatin1Char('"') + n + QLatin1Char('"');
                break;
            }
            case T::Ident:
                if (t.low == QLatin1String("zv_ru"))
                    out += QStringLiteral("\"ru-RU-x-icu\"");
                else if (t.low == QLatin1String("ifnull") && k + 1 < b && v[k + 1].punct("("))
                    out += QStringLiteral("coalesce");
                else
                    out += t.s;
                break;
            default: out += t.s; break;
            }
        }
        return out;
    }
};

class PostgresTranslator final : public Translator {
public:
    Translation translate(const QString& jet, const SchemaInfo* schema) const override {
        Translation tr;
        Toks v = commonPasses(jet, schema, tr, true);
        for (const Tok& t : v)
            if (t.t == T::Param) ++tr.parameters;
        ServerEmitter em{schema, tr, v, {}, {}};
        if (schema)
            for (const Tok& t : v)
                if (t.name() && !em.tables.contains(t.low) && !schema->columns(t.low).isEmpty()) em.tables << t.low;
        tr.sql = em.render(0, v.size()).toUtf8();
        if (!em.clientValues.isEmpty())
            tr.clientSelect = (QStringLiteral("SELECT ") + em.clientValues.join(QStringLiteral(", "))).toUtf8();
        if (tr.kind == StatementKind::Insert && schema && !tr.table.isEmpty()) {
            const QString key = schema->keyColumn(tr.table);
            if (!key.isEmpty()) {
                static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
                QString name = key;
                if (!plain.match(key).hasMatch())
                    name = QLatin1Char('"') + QString(key).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                           QLatin1Char('"');
                tr.sql += " RETURNING " + name.toUtf8();
                tr.returnsKey = true;
            }
        }
        return tr;
    }
};

}  // namespace

const Translator& postgresTranslator() {
    static const PostgresTranslator t;
    return t;
}

}  // namespace store
