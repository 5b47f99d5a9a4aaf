#pragma once
// The start gate of a round of workers (their --ready-fd and --go-fd): each worker writes a byte
// to the ready pipe once prepared, and all begin when the go pipe's write end, held by the driver
// alone, is closed. The workers' ends are inherited (the driver's own ends are closed on exec).
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace loadkit {

struct StartGate {
    int ready[2] = {-1, -1}, go[2] = {-1, -1};
    StartGate() {
        if (::pipe(ready) != 0 || ::pipe(go) != 0) throw std::runtime_error("no pipe for the start gate");
        ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(go[1], F_SETFD, FD_CLOEXEC);
    }
    ~StartGate() {
        for (int* fd : {&ready[0], &ready[1], &go[0], &go[1]}) closeFd(*fd);
    }
    static void closeFd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Once every worker is started: the driver keeps only its own ends.
    void closeWorkersEnds() {
        closeFd(ready[1]);
        closeFd(go[0]);
    }
    // How many workers said they are ready: n of them, fewer when the others ended first (the
    // pipe reached its end) or the budget ran out.
    int awaitReady(int n, qint64 budgetMs) {
        QElapsedTimer t;
        t.start();
        int got = 0;
        while (got < n && t.elapsed() < budgetMs) {
            pollfd p{ready[0], POLLIN, 0};
            const int rc = ::poll(&p, 1, int(std::max<qint64>(1, budgetMs - t.elapsed())));
            if (rc < 0 && errno == EINTR) continue;
            if (rc <= 0) break;
            char b[256];
            const ssize_t k = ::read(ready[0], b, sizeof b);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) break;
            got += int(k);
        }
        return got;
    }
    void release() { closeFd(go[1]); }
};

}  // namespace loadkit
