// The configuration file reader: any bytes are read without a crash, and what was read, saved
// and read back from the file gives the same six properties.
#include "fuzz_common.h"
#include "startup/clszorvconf.h"
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

struct Props {
    QString v[6];
    explicit Props(const Clszorvconf& c)
        : v{c.dsn(), c.dsn1(), c.dsn2(), c.pathpicture(), c.systemdatabase(), c.passwordbase()} {}
    bool hasLineBreak() const {
        for (const QString& s : v)
            if (s.contains(u'\r') || s.contains(u'\n')) return true;
        return false;
    }
    QString describe() const {
        static const char* const names[6] = {"DSN", "DSN1", "DSN2", "PATHPICTURE", "SYSTEMDATABASE", "PASSWORDBASE"};
        QString out;
        for (int i = 0; i < 6; ++i) out += QString::fromLatin1(names[i]) + u'=' + fuzz::shown(v[i]) + u'\n';
        return out;
    }
    bool operator==(const Props& o) const {
        for (int i = 0; i < 6; ++i)
            if (v[i] != o.v[i]) return false;
        return true;
    }
};

// A directory of its own for the saved file (under TMPDIR; scripts/fuzz puts it in memory).
QString workDir() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zv-fuzz-config-XXXXXX"));
    if (!dir.isValid()) fuzz::fail("cannot make a temporary directory", dir.errorString());
    return dir.path();
}

}  // namespace

namespace {
void one(const uint8_t* data, size_t size) {
    static const QString dir = workDir();
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));

    Clszorvconf read;
    if (!read.readfromtext(content)) return;  // no text: nothing is read, nothing to save
    const Props first(read);
    if (first.hasLineBreak()) return;  // such values cannot survive a line-based file

    Clszorvconf::setDirectory(dir);
    QString error;
    if (!read.savetofile(&error)) fuzz::fail("savetofile failed", error);
    Clszorvconf again;
    if (!again.readfromfile()) fuzz::fail("readfromfile did not find the saved file", Clszorvconf::filePath());
    const Props second(again);
    if (!(first == second))
        fuzz::fail("read -> save -> read changed the properties",
                   QStringLiteral("read:\n") + first.describe() + QStringLiteral("read back:\n") + second.describe());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::run(data, size, [&] { one(data, size); });
}
