#pragma once
// A transaction on a workspace that is rolled back unless it is committed: a Cancel in a retry
// box, an early return or an error between begin and commit leaves nothing open behind it (a
// later write would join an open transaction unseen).
//
//   store::Transaction tr(ws);
//   if (!g.step([&] { tr.begin(); })) return false;    // the destructor rolls back from here on
//   if (!g.step([&] { db.Execute(stmt); })) return false;
//   if (!g.step([&] { tr.commit(); })) return false;  // a commit that failed stays open
#include "store/engine.h"

namespace store {

class Transaction {
public:
    explicit Transaction(Workspace& ws) : ws_(ws) {}
    ~Transaction() { rollback(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // BeginTrans; the transaction is this guard's once it has begun.
    void begin() {
        ws_.BeginTrans();
        open_ = true;
    }
    // CommitTrans (durable, flushed) of the transaction this guard began; nothing when it began
    // none. A commit that fails leaves it open and this guard's.
    void commit(int options = dbForceOSFlush) {
        if (!open_) return;
        ws_.CommitTrans(options);
        open_ = false;
    }
    // Rolls back the transaction this guard began, if it is still open; an error of the rollback
    // itself is dropped (the engine ends the transaction whatever happens).
    void rollback() noexcept {
        if (!open_) return;
        open_ = false;
        try {
            ws_.Rollback();
        } catch (...) {}
    }
    bool open() const { return open_; }

private:
    Workspace& ws_;
    bool open_ = false;
};

}  // namespace store
