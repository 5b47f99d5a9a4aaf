#pragma once
// The instructions this thread runs in user space between start() and stop(), read from the
// kernel's hardware counter (perf_event_open): a count of the work done that the machine's load
// does not change, as wall figures are changed by it. -1 where the kernel gives no counter (a
// machine or container that does not allow it).
#include <QtGlobal>
#include <cstring>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace loadkit {

class Instructions {
public:
    Instructions() {
        perf_event_attr a;
        std::memset(&a, 0, sizeof a);
        a.type = PERF_TYPE_HARDWARE;
        a.size = sizeof a;
        a.config = PERF_COUNT_HW_INSTRUCTIONS;
        a.disabled = 1;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        fd_ = int(::syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    }
    ~Instructions() {
        if (fd_ >= 0) ::close(fd_);
    }
    Instructions(const Instructions&) = delete;
    Instructions& operator=(const Instructions&) = delete;
    void start() {
        if (fd_ < 0) return;
        ::ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
        ::ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
    // The count since start(), or -1.
    qint64 stop() {
        if (fd_ < 0) return -1;
        ::ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
        long long n = 0;
        return ::read(fd_, &n, sizeof n) == ssize_t(sizeof n) ? qint64(n) : -1;
    }

private:
    int fd_ = -1;
};

}  // namespace loadkit
