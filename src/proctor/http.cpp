/*
 * Serves the console over HTTP/1.1, one request per connection. A socket's bytes gather in
 * pending_ until the headers and the announced body are in; route() then turns the request into a
 * response, and the socket is either closed or moved to streams_. Each document the console emits
 * through changed() goes to the sockets in streams_ by way of send(). The token that guards the
 * API comes in through the options; loadOrMakeToken() reads it or creates it before the server is
 * built.
 */
#include "proctor/http.h"
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace proctor {

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

Response json(int status, const QJsonObject& o) {
    Response r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

Response error(int status, const QString& message) { return json(status, QJsonObject{{"error", message}}); }

QByteArray head(const Response& r) {
    QByteArray h = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
    h += "Content-Type: " + r.type + "\r\n";
    h += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
    h += "X-Frame-Options: DENY\r\n";
    if (r.status == 401) h += "WWW-Authenticate: Bearer\r\n";
    // A stream's length is unknown when its head goes out, so it carries no Content-Length; the
    // other answers give theirs and close.
    if (r.stream) {
        h += "Connection: keep-alive\r\n\r\n";
    } else {
        h += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n";
    }
    return h;
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not tell where two values part: 0x41 against 0x43 leaves 0x02 in d, and later equal bytes cannot
// clear it.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (qsizetype i = 0; i < a.size(); ++i) d |= (unsigned char)(a[i] ^ b[i]);
    return d == 0;
}

// The blank line ends the event, and the document must be a single line: a raw line break in it
// would cut the data field short.
QByteArray frame(const QByteArray& document) { return "event: room\ndata: " + document + "\n\n"; }

}  // namespace

Server::Server(Console& console, Options o, QObject* parent) : QObject(parent), console_(console), o_(std::move(o)) {
    connect(&console_, &Console::changed, this, &Server::send);
}

Server::~Server() = default;

bool Server::listen(QString* why) {
    // Either option alone leads into the TLS branch, where the missing file fails to open; half a
    // configuration thus ends in an error and not in plain HTTP.
    if (!o_.certFile.isEmpty() || !o_.keyFile.isEmpty()) {
        QFile cf(o_.certFile), kf(o_.keyFile);
        if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("cannot read the certificate or the key");
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(cf.readAll(), QSsl::Pem);
        QSslKey key(kf.readAll(), QSsl::Rsa, QSsl::Pem);
        if (key.isNull()) {
            // QSslKey has to be told the algorithm, so RSA is tried first and then EC; the first
            // attempt has read the file to its end, hence the seek.
            kf.seek(0);
            key = QSslKey(kf.readAll(), QSsl::Ec, QSsl::Pem);
        }
        if (chain.isEmpty() || key.isNull()) {
            *why = QStringLiteral("the certificate or the key is not PEM");
            return false;
        }
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificateChain(chain);
        c.setPrivateKey(key);
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto* s = new QSslServer(this);
        s->setSslConfiguration(c);
        server_ = s;
    } else {
        server_ = new QTcpServer(this);
    }
    // One signal may stand for several waiting connections, so the queue is drained each time.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) onConnection(s);
    });
    if (!server_->listen(o_.address, o_.port)) {
        *why = server_->errorString();
        return false;
    }
    return true;
}

// With port 0 in the options the system picks one, and this tells which; 0 means listen() has not
// created the server yet.
quint16 Server::port() const { return server_ ? server_->serverPort() : 0; }

// A second registration of the same path replaces the first. route() looks here before its own
// /api/ paths, but after "/" and "/index.html".
void Server::addPage(const QByteArray& path, Page make, bool open) { pages_.insert(path, {std::move(make), open}); }

void Server::onConnection(QTcpSocket* s) {
    // Being in pending_ marks a socket whose request is not answered yet; onReadable() relies on
    // it.
    pending_.insert(s, {});
    connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] {
        pending_.remove(s);
        streams_.remove(s);
        // Deleted later because the socket is still emitting this signal, and send() may still
        // hold its pointer in its list.
        s->deleteLater();
    });
}

void Server::onReadable(QTcpSocket* s) {
    if (!pending_.contains(s)) {
        s->readAll();  // a stream's reader has nothing more to say
        return;
    }
    // buf refers into pending_ and dies with pending_.remove(s); whatever is needed afterwards
    // must be copied out first, as r.body is.
    QByteArray& buf = pending_[s];
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    auto refuse = [&](int status, const QString& message) {
        const Response r = error(status, message);
        pending_.remove(s);
        s->write(head(r) + r.body);
        s->disconnectFromHost();
    };
    if (end < 0) {
        // Without this bound a client that never sends the blank line could make the buffer grow
        // without end.
        if (buf.size() > 16 * 1024) refuse(400, QStringLiteral("Слишком длинные заголовки запроса."));
        return;
    }
    Request r;
    r.client = s->peerAddress().toString();
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 2) return refuse(400, QStringLiteral("Это не запрос HTTP."));
    r.method = first[0];
    const QByteArray target = first[1];
    // "GET /stats?test=7 HTTP/1.1" gives the path "/stats" and the query "test=7"; neither is
    // percent-decoded.
    const qsizetype q = target.indexOf('?');
    r.path = q < 0 ? target : target.left(q);
    r.query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A repeated header keeps its last value, and a line with no name before a colon is
        // skipped. trimmed() also takes off the '\r' left by splitting at '\n'.
        if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    bool ok = true;
    const qint64 length = r.headers.value("content-length", "0").toLongLong(&ok);
    // Judged from the announced length, so an oversized body is refused before it is waited for;
    // no Content-Length counts as 0.
    if (!ok || length < 0 || length > kMaxBody) return refuse(400, QStringLiteral("Слишком большое тело запроса."));
    // The 4 is the blank line's "\r\n\r\n": with end 100 and length 20 the request is whole at 124
    // bytes. Until then each arrival parses the headers anew.
    if (buf.size() < end + 4 + length) return;  // the body is still coming
    r.body = buf.mid(end + 4, length);
    pending_.remove(s);
    const Response out = route(r);
    s->write(head(out) + out.body);
    if (out.stream) {
        // Joined only after the head is written: route() may make the console emit changed(), and
        // an event sent to this socket then would precede its status line.
        streams_.insert(s);
    } else {
        s->disconnectFromHost();
    }
}

bool Server::authorized(const Request& r) const {
    const QByteArray h = r.headers.value("authorization");
    if (!h.startsWith("Bearer ")) return false;
    // Hashing makes both sides 32 bytes long, so the early return on size in sameBytes() reveals
    // nothing about the token's length.
    return sameBytes(QCryptographicHash::hash(h.mid(7).trimmed(), QCryptographicHash::Sha256),
                     QCryptographicHash::hash(o_.token, QCryptographicHash::Sha256));
}

// The order matters: the main page and open extra pages answer without the token, unknown paths
// outside the API get 404, and everything after that needs the token.
Response Server::route(const Request& r) {
    if (r.method == "GET" && (r.path == "/" || r.path == "/index.html")) {
        Response p;
        p.type = "text/html; charset=utf-8";
        p.body = page();
        return p;
    }
    const auto extra = pages_.constFind(r.path);
    if (extra != pages_.constEnd() && r.method == "GET") {
        if (!extra->second && !authorized(r)) return error(401, QStringLiteral("Нужен ключ доступа."));
        return extra->first(r);
    }
    if (!r.path.startsWith("/api/") && r.path != "/stats") return error(404, QStringLiteral("Нет такой страницы."));
    if (!authorized(r)) return error(401, QStringLiteral("Нужен ключ доступа."));
    if (r.path == "/api/room" && r.method == "GET") {
        // The document is empty until the first reading, so a request that comes earlier triggers
        // one itself.
        if (console_.document().isEmpty()) console_.read();
        Response out;
        out.body = console_.document();
        return out;
    }
    if (r.path == "/api/events" && r.method == "GET") {
        if (console_.document().isEmpty()) console_.read();
        Response out;
        out.type = "text/event-stream; charset=utf-8";
        out.stream = true;
        // The browser is told to reconnect 2000 ms after a loss, and gets the current document at
        // once instead of waiting for the next change.
        out.body = "retry: 2000\n\n" + frame(console_.document());
        return out;
    }
    if (r.path == "/stats" && r.method == "GET") {
        // The statistics report of one test: /stats?test=ID, with the token as every API request
        // (the page fetches it and shows it in a frame that runs no script).
        qint64 test = 0;
        // The last test= wins, so "test=7&test=9" asks for 9; a value that is not a number becomes
        // 0 and is refused below.
        for (const QByteArray& kv : r.query.split('&'))
            if (kv.startsWith("test=")) test = kv.mid(5).toLongLong();
        if (test <= 0) return error(400, QStringLiteral("Нужен номер теста: /stats?test=N."));
        try {
            const std::optional<QByteArray> html = console_.statsReport(test);
            if (!html) return error(404, QStringLiteral("Нет такого теста."));
            Response out;
            out.type = "text/html; charset=utf-8";
            out.body = *html;
            return out;
        } catch (const platform::Error&) {
            // Caught here because route() is called from a socket's signal handler, which has no
            // handler for engine errors.
            return error(503, kMsgNoDatabase);
        }
    }
    if (r.path == "/api/log" && r.method == "GET") {
        try {
            return json(200, QJsonObject{{"log", console_.log()}});
        } catch (const platform::Error&) {
            return error(503, kMsgNoDatabase);
        }
    }
    const QList<QByteArray> parts = r.path.split('/');  // "", "api", "attempts", ID, ACTION
    if (parts.size() == 5 && parts[2] == "attempts") {
        bool ok = false;
        const qint64 id = parts[3].toLongLong(&ok);
        // toLongLong() accepts a leading plus, so "+12" is turned away explicitly to leave an
        // attempt without that second spelling.
        if (!ok || id <= 0 || parts[3].startsWith('+')) return error(404, QStringLiteral("Нет такой попытки."));
        const QByteArray action = parts[4];
        if (action != "extend" && action != "release" && action != "end")
            return error(404, QStringLiteral("Нет такого действия."));
        if (r.method != "POST") return error(405, QStringLiteral("Действие выполняется запросом POST."));
        QJsonParseError pe;
        const QJsonDocument d = QJsonDocument::fromJson(r.body, &pe);
        if (pe.error != QJsonParseError::NoError || !d.isObject()) {
            // The refusal is logged too, with at most the first 64 bytes of a body that may be as
            // long as kMaxBody.
            const Answer a =
                console_.refusedAction(QString::fromLatin1(action), id, QString::fromUtf8(r.body.left(64)), r.client,
                                       {400, QJsonObject{{"error", QStringLiteral("Тело запроса — не объект JSON.")}}});
            return json(a.status, a.body);
        }
        const Answer a = action == "extend"    ? console_.extend(id, d.object(), r.client)
                         : action == "release" ? console_.release(id, d.object(), r.client)
                                               : console_.end(id, d.object(), r.client);
        if (a.status == 200) console_.read();  // the change goes out to every stream now
        return json(a.status, a.body);
    }
    return error(404, QStringLiteral("Нет такой страницы."));
}

void Server::send(const QByteArray& document) {
    const QByteArray f = frame(document);
    // Works on a copy: abort() emits disconnected at once, and that handler removes the socket
    // from streams_, which would upset a loop over the set itself.
    const QList<QTcpSocket*> all(streams_.begin(), streams_.end());
    for (QTcpSocket* s : all) {
        // Tested before writing, so a stream can exceed the limit by one frame before the next
        // document drops it.
        if (s->bytesToWrite() > o_.backlogBytes) {
            // A reader that does not read: dropped, so that it holds no more memory.
            ++dropped_;
            streams_.remove(s);
            s->abort();
            continue;
        }
        s->write(f);
    }
}

QByteArray page() {
    QFile f(QStringLiteral(":/proctor/page.html"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray loadOrMakeToken(const QString& path, bool* made, QString* why) {
    *made = false;
    const QByteArray p = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link at this path an error, which the errno test below reports.
    const int fd = ::open(p.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        const QByteArray t = QByteArray(buf, n > 0 ? int(n) : 0).trimmed();
        // A failed read counts as empty and is refused here. A token made below has 43 characters,
        // 32 bytes in base64 without padding.
        if (t.size() < 32) {
            *why = path + QStringLiteral(": not a token");
            return {};
        }
        return t;
    }
    // Only a missing file leads to a new token; on any other error, such as denied permission, the
    // existing one must not be replaced.
    if (errno != ENOENT) {
        *why = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    unsigned char raw[32];
    if (::getrandom(raw, sizeof raw, 0) != ssize_t(sizeof raw)) {
        *why = QStringLiteral("no random bytes");
        return {};
    }
    const QByteArray t = QByteArray(reinterpret_cast<const char*>(raw), sizeof raw)
                             .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // O_EXCL fails if the file has appeared since the first open, and mode 0600 applies from its
    // creation, so others cannot read it even briefly.
    const int w = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (w < 0) {
        *why = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    const QByteArray line = t + '\n';
    // A short write counts as a failure, so a token that is only partly stored is not handed out.
    const bool written = ::write(w, line.constData(), size_t(line.size())) == ssize_t(line.size());
    ::fsync(w);
    ::close(w);
    if (!written) {
        *why = path + QStringLiteral(": not written");
        return {};
    }
    *made = true;
    return t;
}

}  // namespace proctor
