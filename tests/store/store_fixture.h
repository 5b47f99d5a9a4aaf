#pragma once
// A data directory made by code for the store's tests, and the engine signed on to it with the
// test clock and the system formats. Rows that the administration side would write are put in
// with plain SQLite (raw()), as that program writes them.
#include "platform/clock.h"
#include "platform/formats.h"
#include "store/datadir.h"
#include "store/engine.h"
#include "support/printers.h"
#include "support/server_fixture.h"
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <ostream>
#include <sqlite3.h>

namespace storetest {

inline const QString kAccount = QStringLiteral("zorvetadmin");
inline const QString kPassword = QStringLiteral("Пароль-1'\"");

class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dir;
    platform::TestClock clock{QDateTime(QDate(2026, 12, 22), QTime(10, 0, 0))};
    platform::SystemFormats formats;

    // On the server (ZV_ENGINE=server): the test's own database there.
    std::unique_ptr<servertest::ServerDb> server;

    virtual QString journal() const { return QStringLiteral("wal"); }
    // On the server: the engine signs on as the tables' owner instead of the workstations' role
    // (tests of the engine's own workings, whose writes take no lease as the road's do).
    virtual bool asOwner() const { return false; }

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path() + QStringLiteral("/data");
        store::createDataFiles(dir, kAccount, kPassword, journal());
        if (servertest::serverEngine()) server = std::make_unique<servertest::ServerDb>();
        signOn(kAccount, kPassword);
    }

    static QString schemaOf(const QString& path) { return QFileInfo(path).completeBaseName().toLower(); }

    void TearDown() override {
        auto& e = store::DBEngine::instance();
        e.reset();
        e.setClock(nullptr);
        e.setFormats(nullptr);
        e.setBusyTimeoutMs(3000);
        e.setServer({});
    }

    // On the server the account is the test database's own role (kAccount/kPassword stand for it;
    // any other pair is that name with that password, which the server refuses).
    void signOn(const QString& user, const QString& password) {
        auto& e = store::DBEngine::instance();
        e.reset();
        if (server) {
            if (asOwner())
                server->signOnAsOwner();
            else
                server->signOn();
            if (user != kAccount || password != kPassword) {
                e.setDefaultUser(user == kAccount ? server->account() : user);
                e.setDefaultPassword(password);
            }
            e.setClock(&clock);
            e.setFormats(&formats);
            return;
        }
        e.setSystemDB(dir + QStringLiteral("/velmor32.mdw"));
        e.setDefaultUser(user);
        e.setDefaultPassword(password);
        e.setClock(&clock);
        e.setFormats(&formats);
    }

    QString file(const char* name) const { return dir + QLatin1Char('/') + QLatin1String(name); }
    QString test32() const { return file("test32.mdb"); }
    QString otveti() const { return file("otveti.mdb"); }
    QString voprpici() const { return file("voprpici.mdb"); }

    std::shared_ptr<store::Database> open(const QString& path, bool readOnly = false) {
        return store::DBEngine::instance().Workspaces(0).OpenDatabase(path, false, readOnly);
    }

    // Plain SQLite, as the administration program writes: statements separated by ';'.
    void raw(const QString& path, const QString& sql) const {
        if (server) {
            server->raw(schemaOf(path), sql);
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        char* msg = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg);
        EXPECT_EQ(rc, SQLITE_OK) << (msg ? msg : "") << " in " << sql.toStdString();
        sqlite3_free(msg);
        sqlite3_close(db);
    }

    // The first column of the first row of a SELECT as stored: "type|value" ("text|00:01:23").
    QString stored(const QString& path, const QString& sql) const {
        if (server) return server->stored(schemaOf(path), sql);
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        QString out = QStringLiteral("<no row>");
        const QByteArray q = sql.toUtf8();
        if (sqlite3_prepare_v2(db, q.constData(), -1, &st, nullptr) != SQLITE_OK) {
            out = QStringLiteral("<error %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        } else if (sqlite3_step(st) == SQLITE_ROW) {
            static const char* const names[] = {"?", "integer", "real", "text", "blob", "null"};
            const int t = sqlite3_column_type(st, 0);
            out = QString::fromLatin1(names[t >= 1 && t <= 5 ? t : 0]) + QLatin1Char('|') +
                  QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
};

// Runs fn and returns the engine error's number (0 when none).
template <class F>
int errorOf(F&& fn) {
    try {
        fn();
    } catch (const platform::Error& e) {
        return e.number();
    }
    return 0;
}

}  // namespace storetest
