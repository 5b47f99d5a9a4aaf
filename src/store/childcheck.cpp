#include "store/childcheck.h"
#include "platform/error.h"
#include <QByteArray>
#include <QList>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace store {

namespace {

// What the child writes on the pipe: the error's number (0 when the check passed) and the length
// of its UTF-8 text, then the text.
struct Outcome {
    int32_t number = 0;
    int32_t length = 0;
};
constexpr int32_t kMaxText = 1 << 16;

// Moves all n bytes through io (::read or ::write), going on after a partial transfer or an
// interrupted call; false when the pipe ends or fails first.
template <typename Io, typename Byte>
bool transferAll(Io io, int fd, Byte* p, size_t n) {
    while (n > 0) {
        const ssize_t done = io(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= size_t(done);
    }
    return true;
}

bool writeAll(int fd, const char* p, size_t n) { return transferAll(::write, fd, p, n); }
bool readAll(int fd, char* p, size_t n) { return transferAll(::read, fd, p, n); }

[[noreturn]] void runChild(int fd, const std::function<void()>& check) {
    Outcome o;
    QByteArray text;
    bool known = true;
    try {
        check();
    } catch (const platform::Error& e) {
        o.number = e.number();
        text = e.text().toUtf8().left(kMaxText);
        o.length = int32_t(text.size());
    } catch (...) {
        known = false;  // the parent runs the check itself and meets it there
    }
    if (known && writeAll(fd, reinterpret_cast<const char*>(&o), sizeof o))
        writeAll(fd, text.constData(), size_t(text.size()));
    // No exit handlers or destructors: they belong to the parent's state.
    ::_exit(0);
}

}  // namespace

bool singleThreaded() {
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    const QByteArray stat(buf, int(n));
    // The fields after the command's closing parenthesis start with the third; the number of
    // threads is the twentieth.
    const int close = stat.lastIndexOf(')');
    if (close < 0) return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 17 && fields[17] == "1";
}

std::future<void> checkInChildProcess(const std::function<void()>& check) {
    if (!singleThreaded()) return {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(fds[1], check);
    }
    ::close(fds[1]);
    return std::async(std::launch::deferred, [fd = fds[0], pid, check] {
        Outcome o;
        QByteArray text;
        bool got = readAll(fd, reinterpret_cast<char*>(&o), sizeof o) && o.length >= 0 && o.length <= kMaxText;
        if (got) {
            text.resize(o.length);
            got = readAll(fd, text.data(), size_t(o.length));
        }
        ::close(fd);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (!got) return check();
        if (o.number != 0) throw platform::Error(o.number, QString::fromUtf8(text));
    });
}

}  // namespace store
