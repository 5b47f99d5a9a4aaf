#include "store/engine.h"
#include "store/childcheck.h"
#include "store/datadir.h"
#include "store/errors.h"
#include "store/lease.h"
#include "store/sqlitebackend.h"
#include "store/workgroup.h"
#include <QFileInfo>
#include <algorithm>
#include <future>

namespace store {

// ---- DBEngine -----------------------------------------------------------------------------

DBEngine& DBEngine::instance() {
    static DBEngine e;
    return e;
}

DBEngine::DBEngine() : kept_(std::make_unique<Kept>()), leases_(std::make_unique<lease::State>()) {}

DBEngine::~DBEngine() { dropCheck(); }

Workspace& DBEngine::Workspaces(int index) {
    if (index != 0) throw engineError(err::ItemNotFound, QString::number(index));
    return ws_;
}

void DBEngine::Idle(int) { ++idleCalls_; }

void DBEngine::reset() {
    dropCheck();
    signedOn_ = false;
    ws_.Rollback();
    closeKeptConnections();
}

namespace {
// A workgroup file locked by another program is waited for a second at most: the sign-in screen
// retries under the retry rule, with its note, instead of hanging in one long wait.
int signOnBusyMs(int busyMs) { return std::min(busyMs, 1000); }

void checkAccount(const QString& systemDB, const QString& user, const QString& password, int busyMs) {
    if (systemDB.isEmpty() || !QFileInfo(systemDB).isFile()) throw engineError(err::NoWorkgroup, systemDB);
    if (!verifyAccount(systemDB, user, password, signOnBusyMs(busyMs))) throw engineError(err::BadAccount);
}
}  // namespace

void DBEngine::dropCheck() {
    if (checking_.valid()) checking_.wait();
    checking_ = {};
    checkingVersion_ = -1;
}

void DBEngine::beginSignOn(SignOnCheck where) {
    if (!server_.isEmpty()) return;  // the server checks the login when it is connected
    if (checking_.valid() && checkingVersion_ == settingsVersion_) return;
    dropCheck();
    try {
        initHashing();  // libsodium is made ready on this thread, before another one hashes
        auto check = [db = systemDB_, user = user_, password = password_, busy = busyMs_] {
            checkAccount(db, user, password, busy);
        };
        if (where == SignOnCheck::InChildProcess) checking_ = checkInChildProcess(check);
        if (!checking_.valid()) checking_ = std::async(std::launch::async, check);
        checkingVersion_ = settingsVersion_;
    } catch (const std::exception&) {
        // No thread or no hashing library now: the open checks, and reports, as without it.
    }
}

void DBEngine::signOn() {
    if (signedOn_ || !server_.isEmpty()) return;
    if (checking_.valid() && checkingVersion_ == settingsVersion_) {
        // Its result is taken once: after a refusal the next open checks again.
        std::future<void> check = std::move(checking_);
        checkingVersion_ = -1;
        check.get();
    } else {
        dropCheck();  // a check of settings changed since
        checkAccount(systemDB_, user_, password_, busyMs_);
    }
    signedOn_ = true;
}

// ---- network filesystems ------------------------------------------------------------------

bool DBEngine::onNetworkFilesystem(const QString& path) const {
    return networkProbe_ ? networkProbe_(path) : isNetworkFilesystem(path);
}

}  // namespace store

#include <sys/vfs.h>

bool store::isNetworkFilesystem(const QString& path) {
    struct statfs s {};
    QFileInfo fi(path);
    const QByteArray p = (fi.isDir() || !fi.exists() ? fi.absoluteFilePath() : fi.absolutePath()).toUtf8();
    if (statfs(p.constData(), &s) != 0) return false;
    switch (static_cast<unsigned long>(s.f_type) & 0xFFFFFFFFul) {
    case 0x6969ul:      // NFS
    case 0x517Bul:      // SMB
    case 0xFF534D42ul:  // CIFS
    case 0xFE534D42ul:  // SMB2
    case 0x01021997ul:  // 9P
    case 0x5346414Ful:  // AFS
        return true;
    default: return false;
    }
}
