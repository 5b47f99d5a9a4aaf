#pragma once
// The console's HTTP: the page at / (no token), and under /api/ with the token as
// "Authorization: Bearer …" (never a cookie, never a query string):
//   GET  /api/room                       the room's document
//   GET  /api/events                     Server-Sent Events: the document (event "room") at each
//                                        change and at least every 15 s
//   POST /api/attempts/ID/extend|release|end   a JSON object body; the attempt's new entry
//   GET  /api/log                        the console's actions
//   GET  /stats?test=ID                  the statistics report of a test (HTML without script)
// Answers: 400 (a body that is not a JSON object, a value out of range, a body over kMaxBody),
// 401 (no or wrong token), 404 (no such path or attempt), 409 (not in a state that allows it).
// A stream whose reader lets more than the backlog pile up unsent is dropped; the others go on.
// Extra pages: route() below answers each GET path that addPage() registered.
#include "proctor/console.h"
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace proctor {

constexpr qint64 kMaxBody = 64 * 1024;

// A request as read off the connection.
struct Request {
    QByteArray method, path, query;
    QHash<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
    QString client;
};

// A response: status, content type and body; stream true keeps the connection for events.
struct Response {
    int status = 200;
    QByteArray type = "application/json; charset=utf-8";
    QByteArray body;
    bool stream = false;
};

class Server : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 8470;
        QString certFile, keyFile;  // both: TLS
        QByteArray token;
        qint64 backlogBytes = 4 * 1024 * 1024;
    };
    Server(Console& console, Options o, QObject* parent = nullptr);
    ~Server() override;
    // Listens; false with a reason.
    bool listen(QString* why);
    quint16 port() const;
    int streams() const { return int(streams_.size()); }
    int dropped() const { return dropped_; }

    // The answer to one request (also what the tests call without a socket).
    Response route(const Request& r);
    // An extra page: GET path answers what make returns (the token needed unless open).
    using Page = std::function<Response(const Request&)>;
    void addPage(const QByteArray& path, Page make, bool open = false);

private:
    void onConnection(QTcpSocket* s);
    void onReadable(QTcpSocket* s);
    void send(const QByteArray& document);
    bool authorized(const Request& r) const;

    Console& console_;
    Options o_;
    QTcpServer* server_ = nullptr;
    QHash<QTcpSocket*, QByteArray> pending_;
    QSet<QTcpSocket*> streams_;
    QHash<QByteArray, QPair<Page, bool>> pages_;
    int dropped_ = 0;
};

// The page's HTML (one file of our own, built in).
QByteArray page();

// The token: read from path, or made there (32 random bytes, URL-safe base64, the file readable
// by its owner only) when the file does not exist. Empty with a reason when it cannot be.
QByteArray loadOrMakeToken(const QString& path, bool* made, QString* why);

}  // namespace proctor
