#pragma once
// The proctor's console without its HTTP: the room read from the store at most once a second (one
// reader, whatever the number of pages watching), its JSON document, and the actions on an
// attempt (extend, release, end), each logged in the console's own table zorvet_proctor_log of
// OTVETI.MDB (time, action, attempt, value, the client's address, the answer's status).
//
// The console never ends an attempt by itself: only an action does. With the database gone the
// document says so («Нет связи с базой данных») and keeps the last rows; the next reading tries
// again (the engine reconnects within its window).
#include "platform/services.h"
#include "proctor/room.h"
#include "store/lease.h"
#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>
#include <memory>
#include <optional>

namespace store {
class Database;
}

namespace proctor {

inline const QString kMsgNoDatabase = QStringLiteral("Нет связи с базой данных");
inline const QString kLogTable = QStringLiteral("zorvet_proctor_log");
// How the console names itself as a lease's holder when it takes an attempt over to end it.
inline const QString kConsoleHolder = QStringLiteral("организатор");

// One attempt of the room.
struct Entry {
    qint64 attempt = 0;
    QString examinee, group, test;
    QString workstation;  // empty: null
    int question = 0;     // 0: null (before the first display)
    int questions = 0;
    int answered = 0;
    std::optional<qint64> secondsLeft;
    qint64 extraSeconds = 0;
    qint64 renewal = 0;
    State state = State::Unheld;
    qint64 since = 0;  // seconds
    int status = 0;
    bool limited = false;  // the test has a whole-test limit
    qint64 testId = 0;     // scenarii.scenarioid
    QJsonObject json() const;
};

// An action's answer: the HTTP status and its JSON body.
struct Answer {
    int status = 200;
    QJsonObject body;
};

class Console : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString test32, otveti;  // the files (or the server's schemas) as the engine opens them
        int sinceHours = 24;
    };
    // s: the services the scoring runs with (clock: the console's own; messages: its log).
    Console(platform::Services& s, Options o, QObject* parent = nullptr);
    ~Console() override;

    // Reads the room now (the one reader calls it once a second); emits changed() when the
    // document differs from the last, or when 15 s have passed since the last one went out.
    void read();
    // The last document, as sent.
    QByteArray document() const { return doc_; }
    int reads() const { return reads_; }

    // The actions; body is the request's JSON object, client the peer's address.
    Answer extend(qint64 opros, const QJsonObject& body, const QString& client);
    Answer release(qint64 opros, const QJsonObject& body, const QString& client);
    Answer end(qint64 opros, const QJsonObject& body, const QString& client);
    QJsonArray log();
    // The statistics report of test `test` (one HTML page, no script); nothing when there is no
    // such test. Engine errors pass through.
    std::optional<QByteArray> statsReport(qint64 test);
    // An action refused before it reached the console (a body that is not a JSON object): logged
    // as the others are, and answered as given.
    Answer refusedAction(const QString& action, qint64 opros, const QString& value, const QString& client, Answer a) {
        return logged(action, opros, value, client, std::move(a));
    }

signals:
    void changed(const QByteArray& document);

private:
    struct Opened;
    Opened& open();
    void build();
    std::optional<Entry> readOne(qint64 opros);
    QVector<Entry> readRoom(const QString& where);
    Answer logged(const QString& action, qint64 opros, const QString& value, const QString& client, Answer a);
    bool scoreTakenOver(qint64 opros);

    platform::Services& s_;
    Options o_;
    std::unique_ptr<Opened> db_;
    RenewalWatch watch_;
    QVector<Entry> entries_;
    QString error_;
    QByteArray doc_, attemptsJson_;
    qint64 sentMs_ = -1;
    int reads_ = 0;
    store::lease::Holder self_;
};

}  // namespace proctor
