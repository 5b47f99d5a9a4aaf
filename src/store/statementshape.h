#pragma once
// Internal to the store: the rule both backends follow to prepare a statement. Its literals are
// lifted first (liftLiterals), so that every statement of one shape shares one prepared
// statement and the values are bound. A shape the backend refuses although the statement itself
// may pass (a function that wants a literal argument, a value whose type only its literal tells)
// is remembered, and the statements of that shape run as they stand: their own errors are the
// ones reported. A text already prepared as it stands (a statement with no literals, as every
// statement that binds its values, or one whose shape was refused) is taken without lifting it
// again.
#include "platform/error.h"
#include "store/errors.h"
#include "store/translator.h"
#include <QSet>
#include <QString>
#include <QVariant>

namespace store {

// The shapes a backend refused, by the key of its statement cache: remembered up to a bound,
// and forgotten when the schema changes (a refusal may be the schema's).
class RefusedShapes {
public:
    bool contains(const QString& key) const { return keys_.contains(key); }
    void add(const QString& key) {
        if (keys_.size() >= kKept) keys_.clear();
        keys_.insert(key);
    }
    void clear() { keys_.clear(); }

private:
    static constexpr int kKept = 384;
    QSet<QString> keys_;
};

// A statement ready to run: the prepared statement (Entry, with its Translation tr) of its
// shape or of the statement itself, and the values of every "?" of it in order.
template <class Entry>
struct Shaped {
    Entry* e = nullptr;
    QVariantList values;
    QString text;  // what it was prepared from: its shape, or the statement itself
};

// The rule above over a backend's own cache and preparing:
//   found(text)        the entry prepared for text, or null (a use of the cache);
//   prepareShape(text) the entry of a shape, prepared now (platform::Error when refused);
//   prepareWhole(sql)  the entry of the statement as it stands (its own errors);
//   keyOf(text)        the key of text in the backend's cache (and among the refused).
template <class Entry, class Found, class PrepareShape, class PrepareWhole, class KeyOf>
Shaped<Entry> shapeStatement(const QString& sql, const QVariantList& params, RefusedShapes& refused, Found found,
                             PrepareShape prepareShape, PrepareWhole prepareWhole, KeyOf keyOf) {
    if (Entry* e = found(sql)) {
        checkParameterCount(e->tr.parameters, params.size());
        return {e, params, sql};
    }
    const Shape shape = liftLiterals(sql);
    if (shape.lifted() && !refused.contains(keyOf(shape.text))) {
        Entry* e = nullptr;
        try {
            e = &prepareShape(shape.text);
        } catch (const platform::Error&) {
            refused.add(keyOf(shape.text));
        }
        if (e) {
            checkParameterCount(shape.callerParameters(), params.size());
            return {e, shape.values(params), shape.text};
        }
    }
    Entry& e = prepareWhole(sql);
    checkParameterCount(e.tr.parameters, params.size());
    return {&e, params, sql};
}

}  // namespace store
