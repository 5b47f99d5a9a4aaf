#pragma once
// The Jet-dialect translator: turns one SQL text as the screens build it into the SQL of the
// store, plus what the engine needs to know about it. It works on tokens, never on the values
// bound to "?", so nothing an examinee types can reach the statement text.
//
//   #m/d/yyyy#, #m/d/yyyy h:mm:ss#, #h:mm:ss#  -> 'yyyy-mm-dd', 'yyyy-mm-dd hh:mm:ss', 'hh:mm:ss'
//   True / False                               -> 1 / 0; a yes/no column = True -> <> 0 (any
//                                                 non-zero value is true, as Jet's -1)
//   Now, Now()                                 -> the engine's clock (zv_now())
//   DateDiff, datevalue, timevalue, csng, ...  -> registered functions (values.h)
//   count (*), sum (, max (, min (             -> the blank before "(" dropped
//   "text"                                     -> 'text' (a string in the Jet dialect)
//   [name]                                     -> "name" (an identifier)
//   &                                          -> ||
//   update t set t.col = ...                   -> update t set col = ...
//   INSERT ... VALUES / UPDATE ... SET values  -> wrapped in the conversion function of the
//                                                 column's declared type (Jet's typed conversion)
//   ORDER BY terms on text                     -> COLLATE zv_ru (Russian alphabetical order)
//
// The translation is a pure function of the text and the column types; the engine caches it
// per SQL text.
//
// The server emitter (postgresTranslator) makes PostgreSQL SQL of the same texts: "?" become
// $1, $2, ...; a call of the dialect's functions whose arguments hold no column (a conversion on
// write of a literal or a bound value, csng( '66,66667'), datevalue(#12/22/2026#), Now) is worked
// out by the engine before sending, by the same functions as on SQLite, and sent as a bound
// value; a call over columns becomes a cast; DateDiff counts boundaries with extract(epoch);
// ORDER BY on text takes the ICU collation "ru-RU-x-icu"; an INSERT into a table whose key the
// server fills in (an identity column) ends in RETURNING that key.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace store {

// The column types of the store format (declared types in the DDL).
enum class ColType {
    Unknown,
    Integer,
    YesNo,
    Date,
    Time,
    DateTime,
    Text,
    Single,
    Blob
};

// INTEGER, YESNO, DATE, TIME, DATETIME, TEXT, SINGLE, BLOB (case-insensitive); others Unknown.
ColType colTypeFromDecl(const char* decl);
ColType colTypeFromDecl(const QString& decl);

// What the translator may ask about the schema. Names are compared case-insensitively.
class SchemaInfo {
public:
    virtual ~SchemaInfo() = default;
    // The declared type of table.column; Unknown when either is not known.
    virtual ColType columnType(const QString& table, const QString& column) const = 0;
    // The columns of a table in their order; empty when the table is not known.
    virtual QStringList columns(const QString& table) const = 0;
    // The column whose values the store gives new rows itself (an identity column on the
    // server); empty when the table has none or is not known.
    virtual QString keyColumn(const QString& table) const {
        (void)table;
        return {};
    }
};

// One table as a backend reads it from its store, for its SchemaInfo.
struct TableColumns {
    QStringList columns;            // lower case, in order
    QHash<QString, ColType> types;  // lower-case name -> type
    QString key;                    // the key column the store fills in itself (keyColumn)
};

enum class StatementKind {
    Select,
    Insert,
    Update,
    Delete,
    Other
};

struct Translation {
    QByteArray sql;  // UTF-8 text for the store
    StatementKind kind = StatementKind::Other;
    int parameters = 0;         // number of "?" in the text
    QString table;              // INSERT/UPDATE/DELETE: the target table
    bool unknownTypes = false;  // a written column whose type was not known (no conversion applied)
    // SQLite dialect only: the statement without the conversions on write of its bound values
    // that stand alone for a whole-number or text column (empty when it has none), and for each
    // "?" in order the type its value must have for that statement (Unknown: any). A value of
    // that type, or an empty one, would come out of its conversion as it went in.
    QByteArray plainSql;
    QVector<ColType> plainTypes;
    // Server dialect only. What each $k of the text (in order) takes: the 0-based index of a "?"
    // of the original text, or -1 - j for the engine's own value number j.
    QVector<int> binds;
    // Server dialect only: the engine's own values, as one SQLite SELECT over the original
    // "?" (numbered ?1, ?2, ...) with the dialect's functions; empty when there are none.
    QByteArray clientSelect;
    // Server dialect only: an INSERT into a table with a key column (SchemaInfo::keyColumn)
    // gives the new row's key back (RETURNING), as SQLite tells the last row's id.
    bool returnsKey = false;
};

// The translator's one interface.
class Translator {
public:
    virtual ~Translator() = default;
    // Throws platform::Error (3075, 3134, 3144) for a text that cannot be translated: an
    // unterminated string or date literal, a bad date literal, more than one statement.
    virtual Translation translate(const QString& jet, const SchemaInfo* schema) const = 0;
};

// A statement's shape: its text with the literals (numbers, quoted texts, date literals) taken
// out as "?", and the values they stood for. Every statement of one shape translates, and is
// prepared, once; the values are bound. The step is the dialect's own, before any emitter:
//   update otveti set itog=1 where otveti.oprosid=5   -> update otveti set itog=? where otveti.oprosid=?  [1, 5]
//   insert into t (a, b) values ('0:01:23', ?)        -> insert into t (a, b) values (?, ?)  ['00:01:23' lifted, then the caller's]
// Left as they stand: the select list (its terms name the result's columns), ORDER BY and
// GROUP BY terms (a number there is a column's position), True/False/Now, and every statement
// that is not a SELECT, INSERT, UPDATE or DELETE. A text the lifting is not sure of (an
// unterminated string, a bad date literal, a character the translator refuses) is left whole,
// so that the translator reports it as it did.
struct Shape {
    QString text;           // the shape; the statement itself when nothing was lifted
    QVariantList literals;  // the lifted values in order: qlonglong, double or QString (a date
                            // literal as the store's text, as the translator writes it)
    // One byte for each "?" of text in order: 'p' for a caller's value, 'l' for a lifted one
    // (empty when nothing was lifted: the caller's values are all there are).
    QByteArray placeholders;
    bool lifted() const { return !literals.isEmpty(); }
    // The caller's values that a lifted shape takes.
    int callerParameters() const { return int(placeholders.count('p')); }
    // The values of every "?" of text in order, the caller's params in their places. The caller
    // has as many params as callerParameters() of a lifted shape.
    QVariantList values(const QVariantList& params) const;
};
Shape liftLiterals(const QString& jet);

// The translator to the SQLite dialect, with the functions and the collation that
// values.h registers.
const Translator& sqliteTranslator();

// The translator to PostgreSQL (see above).
const Translator& postgresTranslator();

// Convenience: sqliteTranslator().translate(jet, schema).
Translation translateJet(const QString& jet, const SchemaInfo* schema = nullptr);

}  // namespace store
