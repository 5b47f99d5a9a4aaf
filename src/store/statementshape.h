#pragma once
// Internal to the store: the rule both backends follow to prepare a statement, and the cache of
// prepared statements they keep by it. A statement's literals are lifted first (liftLiterals), so
// that every statement of one shape shares one prepared statement and the values are bound. A
// shape the backend refuses although the statement itself may pass (a function that wants a
// literal argument, a value whose type only its literal tells) is remembered, and the statements
// of that shape run as they stand: their own errors are the ones reported. A text already
// prepared as it stands (a statement with no literals, as every statement that binds its values,
// or one whose shape was refused) is taken without lifting it again.
//
// The cache (StatementCache) is one rule for both: keyed by the text a statement was prepared
// from (on the server with its schema), at most as many entries as the backend gives, and a new
// entry beyond that lets the least recently used one go. Each backend supplies only its own
// handle: preparing it (StatementCache::get) and letting it go (the cache's finalize).
#include "platform/error.h"
#include "store/errors.h"
#include "store/translator.h"
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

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

// The tables of one schema (a data file's, or one of the server's) as the translator asks for
// them, the same for both backends: each read once and kept until a statement changes a table
// (clear), or until the translator meets a written column the kept tables do not hold
// (translateKept); a name that is no table is kept too, with no columns. A backend reads a table
// when it is first asked for (SQLite), or every table of the schema at once (the server: then a
// name not kept is no table).
class TableCache {
public:
    // The kept table (its name in lower case), or null.
    const TableColumns* find(const QString& table) const {
        const auto it = tables_.constFind(table);
        return it == tables_.constEnd() ? nullptr : &*it;
    }
    // Every table of the schema is kept (keepWhole).
    bool whole() const { return whole_; }
    // Valid until the next change of the cache.
    const TableColumns& keep(const QString& table, TableColumns t) {
        if (tables_.size() >= kKept) clear();  // names that are no tables are kept too
        return *tables_.insert(table, std::move(t));
    }
    void keepWhole(QHash<QString, TableColumns> tables) {
        tables_ = std::move(tables);
        whole_ = true;
    }
    void forget(const QString& table) {
        tables_.remove(table);
        whole_ = false;
    }
    void clear() {
        tables_.clear();
        whole_ = false;
    }

private:
    static constexpr int kKept = 1000;
    QHash<QString, TableColumns> tables_;
    bool whole_ = false;
};

// A backend's answers to the translator, from the tables it keeps: tableOf gives a table as the
// backend has it now, kept in its TableCache or read into it (null when it cannot be read now: a
// lost connection). Names are compared in lower case.
class KeptSchema : public SchemaInfo {
public:
    ColType columnType(const QString& table, const QString& column) const final {
        const TableColumns* t = tableOf(table.toLower());
        return t ? t->types.value(column.toLower(), ColType::Unknown) : ColType::Unknown;
    }
    QStringList columns(const QString& table) const final {
        const TableColumns* t = tableOf(table.toLower());
        return t ? t->columns : QStringList();
    }
    QString keyColumn(const QString& table) const final {
        const TableColumns* t = tableOf(table.toLower());
        return t ? t->key : QString();
    }

protected:
    virtual const TableColumns* tableOf(const QString& table) const = 0;
};

// A statement's translation for a backend's cache: with the tables as kept; an INSERT or UPDATE
// that writes a column they do not hold is translated again with the tables read afresh
// (forget: another workstation may have added the column since).
template <class Forget>
Translation translateKept(const Translator& translator, const QString& text, const SchemaInfo* schema, Forget forget) {
    Translation tr = translator.translate(text, schema);
    if (tr.unknownTypes && (tr.kind == StatementKind::Insert || tr.kind == StatementKind::Update)) {
        forget();
        tr = translator.translate(text, schema);
    }
    return tr;
}

// Whether a statement that ran may have changed a table (a statement of the schema's): the
// kept tables and the refused shapes are then forgotten.
inline bool changesTables(const Translation& tr) { return tr.kind == StatementKind::Other; }

// What every entry of a statement cache holds; a backend's entry adds its handle.
struct CachedStatement {
    QString key;
    Translation tr;
    // The cache's own: the entries in order from the most recently used to the least, the calls
    // that use the entry now (pins), and whether the cache let it go while it was in use (gone:
    // it is finalized when the last of them ends).
    CachedStatement* newer = nullptr;
    CachedStatement* older = nullptr;
    int pins = 0;
    bool gone = false;
};

// A backend's prepared statements (Entry: its entry, derived from CachedStatement), the least
// recently used going first. A use and an eviction are O(1). An entry a call still uses is never
// finalized under it: a statement that runs while another waits for it (a transaction done again
// first, the writes deferred before it) may prepare as many others as it likes.
template <class Entry>
class StatementCache {
public:
    // Holds an entry for the call that runs it.
    class Pin {
    public:
        Pin() = default;
        Pin(StatementCache* cache, Entry* e) : cache_(cache), e_(e) {
            if (e_) ++e_->pins;
        }
        Pin(Pin&& o) noexcept : cache_(o.cache_), e_(std::exchange(o.e_, nullptr)) {}
        Pin& operator=(Pin&& o) noexcept {
            if (this != &o) {
                release();
                cache_ = o.cache_;
                e_ = std::exchange(o.e_, nullptr);
            }
            return *this;
        }
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;
        ~Pin() { release(); }
        Entry* get() const { return e_; }

    private:
        void release() {
            if (e_ && --e_->pins == 0 && e_->gone) cache_->destroy(e_);
            e_ = nullptr;
        }
        StatementCache* cache_ = nullptr;
        Entry* e_ = nullptr;
    };

    // capacity: the most entries kept; finalize lets go of an entry's handle.
    StatementCache(int capacity, std::function<void(Entry&)> finalize)
        : capacity_(capacity), finalize_(std::move(finalize)) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { clear(); }

    // The entry of key, made the most recently used; null when there is none. A key that is the
    // very text an entry's key holds (the same characters in memory, which that key keeps from
    // changing), as a statement sent again the way its caller keeps it, is found among the few
    // entries used last without hashing or comparing the text.
    Entry* find(const QString& key) {
        int k = 0;
        for (CachedStatement* e = newest_; e && k < 4; e = e->older, ++k) {
            if (e->key.constData() == key.constData() && e->key.size() == key.size()) {
                used(e);
                return static_cast<Entry*>(e);
            }
        }
        const auto it = map_.constFind(key);
        if (it == map_.constEnd()) return nullptr;
        used(*it);
        return *it;
    }
    // The entry of key, or one made now: make(Entry&) translates and prepares it (its key is
    // set); when make throws, nothing is kept. A new entry beyond the capacity lets the least
    // recently used one go.
    template <class Make>
    Entry& get(const QString& key, Make make) {
        if (Entry* e = find(key)) return *e;
        auto* e = new Entry;
        e->key = key;
        try {
            make(*e);
        } catch (...) {
            delete e;
            throw;
        }
        if (map_.size() >= capacity_) letGo(static_cast<Entry*>(oldest_));
        pushNewest(e);
        map_.insert(key, e);
        ++prepared_;
        return *e;
    }
    // Lets go of one entry (a statement whose handle turned out unusable).
    void remove(Entry& e) { letGo(&e); }
    // Lets go of every entry (a change of the schema, the connection closing).
    void clear() {
        while (oldest_) letGo(static_cast<Entry*>(oldest_));
    }
    // Each entry kept, from the most recently used.
    template <class F>
    void each(F f) {
        for (CachedStatement* e = newest_; e; e = e->older) f(*static_cast<Entry*>(e));
    }
    int size() const { return int(map_.size()); }
    int capacity() const { return capacity_; }
    // How many entries were made (tests look at it).
    int prepared() const { return prepared_; }

private:
    void unlink(CachedStatement* e) {
        (e->newer ? e->newer->older : newest_) = e->older;
        (e->older ? e->older->newer : oldest_) = e->newer;
        e->newer = e->older = nullptr;
    }
    void pushNewest(CachedStatement* e) {
        e->older = newest_;
        e->newer = nullptr;
        (newest_ ? newest_->newer : oldest_) = e;
        newest_ = e;
    }
    void used(CachedStatement* e) {
        if (e == newest_) return;
        unlink(e);
        pushNewest(e);
    }
    void letGo(Entry* e) {
        if (e->gone) return;  // out of the cache already
        unlink(e);
        map_.remove(e->key);
        if (e->pins > 0)
            e->gone = true;  // finalized when its last call ends
        else
            destroy(e);
    }
    void destroy(Entry* e) {
        finalize_(*e);
        delete e;
    }

    int capacity_;
    std::function<void(Entry&)> finalize_;
    QHash<QString, Entry*> map_;
    CachedStatement* newest_ = nullptr;
    CachedStatement* oldest_ = nullptr;
    int prepared_ = 0;
};

// A statement ready to run: the prepared statement (Entry, with its Translation tr) of its
// shape or of the statement itself, held while it runs, and the values of every "?" of it in
// order.
template <class Entry>
struct Shaped {
    typename StatementCache<Entry>::Pin pin;
    Entry* e = nullptr;
    QVariantList values;
    QString text;  // what it was prepared from: its shape, or the statement itself
};

// The rule above over a backend's cache:
//   prepareShape(text) the entry of a shape, found or prepared now (platform::Error when refused);
//   prepareWhole(sql)  the entry of the statement as it stands, found or prepared (its own errors);
//   keyOf(text)        the key of text in the cache (and among the refused).
template <class Entry, class PrepareShape, class PrepareWhole, class KeyOf>
Shaped<Entry> shapeStatement(const QString& sql, const QVariantList& params, StatementCache<Entry>& cache,
                             RefusedShapes& refused, PrepareShape prepareShape, PrepareWhole prepareWhole,
                             KeyOf keyOf) {
    if (Entry* e = cache.find(keyOf(sql))) {
        checkParameterCount(e->tr.parameters, params.size());
        return {{&cache, e}, e, params, sql};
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
            return {{&cache, e}, e, shape.values(params), shape.text};
        }
    }
    Entry& e = prepareWhole(sql);
    checkParameterCount(e.tr.parameters, params.size());
    return {{&cache, &e}, &e, params, sql};
}

}  // namespace store
