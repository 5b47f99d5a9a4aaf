#pragma once
// Internal to the store: the redo log both backends keep beneath a workspace transaction. The
// writes that succeeded in the open transaction are kept in order; when the transaction is lost
// with them (SQLite gave it up after an error, a failing disk; the server rolled it back, or the
// connection went before its COMMIT), the log is lost, and the next write or the commit does them
// again first, in a new transaction, so that a retried commit does the work instead of
// committing nothing. A commit that landed or a rollback ends the log. (Whether a COMMIT whose
// reply never came landed is the server's own question: its commit token, server.h.)
#include <QVector>
#include <algorithm>
#include <utility>

namespace store {

// Write: what the backend needs to do one write again.
template <class Write>
class RedoLog {
public:
    // A write that succeeded in the open transaction.
    void append(Write w) { writes_.append(std::move(w)); }
    bool isEmpty() const { return writes_.isEmpty(); }
    const QVector<Write>& writes() const { return writes_; }

    // The transaction went with its writes: they are done again before anything else (when
    // there are any).
    void lose() { lost_ = !writes_.isEmpty(); }
    bool lost() const { return lost_; }
    // The transaction is over (committed, rolled back): nothing to do again.
    void clear() {
        writes_.clear();
        lost_ = false;
    }
    // Takes out the writes that match (a handle's that closed); whether there were any.
    template <class Match>
    bool removeIf(Match match) {
        const auto end = std::remove_if(writes_.begin(), writes_.end(), match);
        const bool any = end != writes_.end();
        writes_.erase(end, writes_.end());
        return any;
    }

    // Does every write again, in order, through again(write), in the transaction the backend
    // has begun for it. A failure leaves the log lost, after abandon() let go of that
    // transaction: the next try starts again from the first write.
    template <class Again, class Abandon>
    void redo(Again again, Abandon abandon) {
        const QVector<Write> writes = writes_;  // what the writes do may change the log
        redoing_ = true;
        lost_ = false;
        try {
            for (const Write& w : writes) again(w);
        } catch (...) {
            redoing_ = false;
            abandon();
            lost_ = true;
            throw;
        }
        redoing_ = false;
    }
    // A redo is under way (a write it does must not begin another).
    bool redoing() const { return redoing_; }

private:
    QVector<Write> writes_;
    bool lost_ = false;
    bool redoing_ = false;
};

}  // namespace store
