/*
 * Sets owner, group and mode on the data directory and its database files, and picks out paths
 * that others may read. The directory pass strips a companion suffix from each name, compares the
 * rest with the known database names and hands matches to protectDataFile. Ownership is changed
 * only under effective uid 0; the umask calls act on the whole process.
 */
#include "store/permissions.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

const char* const kDataGroup = "zorvet";

namespace {

// The group's id, or -1 when there is no such group.
gid_t dataGroup() {
    const group* g = getgrnam(kDataGroup);
    return g ? g->gr_gid : gid_t(-1);
}

// Ignores letter case. Writes *workgroup even when it returns false, so the pointer must not be
// null.
bool isDataFileName(const QString& name, bool* workgroup) {
    const QString upper = name.toUpper();
    *workgroup = upper == u"VELMOR32.MDW";
    return *workgroup || upper == u"TEST32.MDB" || upper == u"OTVETI.MDB" || upper == u"VOPRPICI.MDB";
}

}  // namespace

void useDataUmask() { ::umask(007); }

bool makeDirectoryPath(const QString& dir) {
    const mode_t mask = ::umask(022);
    const bool made = QDir().mkpath(dir);
    ::umask(mask);
    return made;
}

bool protectDataFile(const QString& path, bool workgroup) {
    const QByteArray p = QFile::encodeName(path);
    if (geteuid() == 0) {
        const gid_t gid = dataGroup();
        // Without the group the chown is skipped and the mode is still set; a failed chown returns
        // before the mode is touched.
        if (gid != gid_t(-1) && ::chown(p.constData(), 0, gid) != 0) return false;
    }
    return ::chmod(p.constData(), workgroup ? 0640 : 0660) == 0;
}

QString protectDataDirectory(const QString& dir) {
    const QByteArray p = QFile::encodeName(dir);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0) return {};
    const bool root = geteuid() == 0;
    const gid_t gid = root ? dataGroup() : gid_t(-1);
    QString note;
    if (root) {
        if (gid == gid_t(-1))
            note = QStringLiteral(
                       "there is no group %1 yet: %2 stays in root's group (zorvet-db install --system "
                       "gives it to the group once the package has made it)")
                       .arg(QLatin1String(kDataGroup), dir);
        else
            ::chown(p.constData(), 0, gid);
    }
    if (root || st.st_uid == geteuid()) ::chmod(p.constData(), 02770);
    const QDir d(dir);
    for (const QString& f : d.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QString base = f;
        // "TEST32.MDB-wal" is cut to "TEST32.MDB" and so recognised as a data file.
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            if (base.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) base.chop(int(std::strlen(suffix)));
        bool workgroup = false;
        if (!isDataFileName(base, &workgroup)) continue;
        // a companion file is written by every workstation, the workgroup file's too
        const bool companion = base != f;
        const QString path = d.filePath(f);
        // Only a file's owner or root may chmod it, so other accounts' files are passed over.
        if (!root && QFileInfo(path).ownerId() != geteuid()) continue;
        // VELMOR32.MDW gets 0640, but VELMOR32.MDW-shm gets 0660.
        protectDataFile(path, workgroup && !companion);
    }
    return note;
}

QStringList readableByOthers(const QStringList& paths) {
    QStringList open;
    for (const QString& path : paths) {
        struct stat st {};
        // A path that stat cannot examine is left out of the list.
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IROTH)) open << path;
    }
    return open;
}

}  // namespace store
