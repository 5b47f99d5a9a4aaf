// The configuration file zorvconf.ini and the installation settings zorvinst.ini.
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/startup.h"
#include "startup/textcodec.h"
#include "support/fixture.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Expected values of one case, filled by position. A case may stop after the last field it cares
// about: the fields left out become null QStrings, which compare equal to empty ones.
struct Props {
    QString dsn, dsn1, dsn2, pathpicture, systemdatabase, passwordbase;
};

// The order here has to match the fields of Props, since the braces fill them by position and all
// six are of the same type, so a swap would still compile.
Props props(const Clszorvconf& c) {
    return {c.dsn(), c.dsn1(), c.dsn2(), c.pathpicture(), c.systemdatabase(), c.passwordbase()};
}

// Each case feeds raw bytes to the parser and compares all six properties, so a value landing
// under a wrong key shows too. In the Windows-1251 case, D2 opens a two-byte UTF-8 sequence but E5
// cannot continue it; the bytes are therefore read as Windows-1251, giving "Тесты".
TEST(Config, ParsingRules) {
    struct Case {
        const char* name;
        QByteArray content;
        Props expected;
    } cases[] = {
        {"key upper-cased", "dsn=C:\\X\\test32.mdb\r\n", {"C:\\X\\test32.mdb"}},
        {"spaces around the key", "  DSN1  =C:\\Y\\otveti.mdb\r\n", {{}, "C:\\Y\\otveti.mdb"}},
        {"value not trimmed", "DSN= C:\\X\\test32.mdb\r\n", {" C:\\X\\test32.mdb"}},
        {"split at the first =", "PASSWORDBASE=ab=cd\r\n", {{}, {}, {}, {}, {}, "ab=cd"}},
        {"unknown key ignored", "TIMEOUT=5\r\nDSN2=/d/voprpici.mdb\r\n", {{}, {}, "/d/voprpici.mdb"}},
        {"last occurrence wins", "DSN=/a/test32.mdb\r\nDSN=/b/test32.mdb\r\n", {"/b/test32.mdb"}},
        {"a line without = and an empty line are skipped",
         "DSN=/a/test32.mdb\r\nthis line has no equals sign\r\n\r\nPATHPICTURE=/a\r\n",
         {"/a/test32.mdb", {}, {}, "/a"}},
        {"CR-only line ends",
         "DSN=/a/test32.mdb\rDSN1=/a/otveti.mdb\rSYSTEMDATABASE=/a/velmor32.mdw",
         {"/a/test32.mdb", "/a/otveti.mdb", {}, {}, "/a/velmor32.mdw"}},
        {"LF line ends, no end at the last line", "DSN=/a/t\nPASSWORDBASE=xyz", {"/a/t", {}, {}, {}, {}, "xyz"}},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFPATHPICTURE=/данные\r\n", {{}, {}, {}, "/данные"}},
        {"Windows-1251 when not UTF-8", "PATHPICTURE=C:\\\xD2\xE5\xF1\xF2\xFB\r\n", {{}, {}, {}, "C:\\Тесты"}},
        {"an empty value", "DSN=\r\nDSN1=x\r\n", {{}, "x"}},
        {"a key of spaces only", " =x\r\n=y\r\n", {}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that no value of the case before can stand in for one the
        // parser failed to set.
        Clszorvconf conf;
        conf.readfromtext(c.content);
        const Props got = props(conf);
        EXPECT_EQ(got.dsn, c.expected.dsn) << c.name;
        EXPECT_EQ(got.dsn1, c.expected.dsn1) << c.name;
        EXPECT_EQ(got.dsn2, c.expected.dsn2) << c.name;
        EXPECT_EQ(got.pathpicture, c.expected.pathpicture) << c.name;
        EXPECT_EQ(got.systemdatabase, c.expected.systemdatabase) << c.name;
        EXPECT_EQ(got.passwordbase, c.expected.passwordbase) << c.name;
    }
}

// Encodes text as UTF-16 in the byte order asked for, with or without the byte-order mark. The
// length 2 is given explicitly, so the mark is taken as exactly two bytes.
QByteArray utf16(const QString& text, bool littleEndian, bool mark) {
    QByteArray out = mark ? QByteArray(littleEndian ? "\xFF\xFE" : "\xFE\xFF", 2) : QByteArray();
    for (QChar c : text) {
        // Splits one 16-bit unit into its bytes: "д" is U+0434, so lo is 0x34 and hi 0x04, written
        // as 34 04 in little-endian order and 04 34 in big-endian.
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi);
        out.append(littleEndian ? hi : lo);
    }
    return out;
}

TEST(Config, Utf16WithItsMarkIsRead) {
    // What an editor saves as "Unicode": UTF-16 with a byte-order mark, either byte order.
    const QString text = QStringLiteral("DSN=/данные/test32.mdb\r\nPASSWORDBASE=Xk;zQ[Lp\r\n");
    for (bool le : {true, false}) {
        Clszorvconf conf;
        ASSERT_TRUE(conf.readfromtext(utf16(text, le, true))) << le;
        EXPECT_EQ(conf.dsn(), QStringLiteral("/данные/test32.mdb"));
        EXPECT_EQ(conf.passwordbase(), QStringLiteral("Xk;zQ[Lp"));
    }
}

TEST(Config, ContentThatIsNoTextIsUnreadable) {
    const QString text = QStringLiteral("DSN=/d/test32.mdb\r\nPASSWORDBASE=Xk;zQ[Lp\r\n");
    // All four contents carry zero bytes, so those written as literals need an explicit length, or
    // QByteArray would stop at the first NUL. The UTF-32 case begins with FF FE, the same two
    // bytes as the UTF-16 little-endian mark, so the mark alone does not make a content
    // acceptable. Chopping one byte leaves an odd count, half a UTF-16 unit at the end.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"UTF-16 without its mark", utf16(text, true, false)},
        {"UTF-16 cut in the middle of a character", utf16(text, true, true).chopped(1)},
        {"UTF-32", QByteArray("\xFF\xFE\x00\x00D\x00\x00\x00", 8)},
        {"a NUL among the lines", QByteArray("DSN=/d/test32.mdb\r\n\0\r\n", 22)},
    };
    QTemporaryDir dir;
    // The directory is a static setting which Installation::filePath() follows as well, so this
    // one call moves both files into the temporary directory.
    Clszorvconf::setDirectory(dir.path());
    for (const auto& c : cases) {
        Clszorvconf conf;
        // A value set beforehand shows whether a refused read has touched the object.
        conf.setpasswordbase(QStringLiteral("before"));
        EXPECT_FALSE(conf.readfromtext(c.content)) << c.name;
        EXPECT_EQ(conf.passwordbase(), QStringLiteral("before")) << c.name;  // nothing half-read
        support::writeFile(Clszorvconf::filePath(), c.content);
        // The same bytes again, now through the file: here the refusal must also be remembered in
        // unreadable(), which tells a damaged file from an absent one.
        Clszorvconf file;
        EXPECT_FALSE(file.readfromfile()) << c.name;
        EXPECT_TRUE(file.unreadable()) << c.name;
    }
    // Missing is not unreadable.
    QFile::remove(Clszorvconf::filePath());
    Clszorvconf missing;
    EXPECT_FALSE(missing.readfromfile());
    EXPECT_FALSE(missing.unreadable());
    // The installation settings alike.
    support::writeFile(Installation::filePath(),
                       utf16(QStringLiteral("SCRAMBLEKEY=Qwertyui\r\nSEEDSTART=-3\r\n"), true, true));
    Installation inst;
    QString error;
    ASSERT_TRUE(inst.read(&error)) << error.toStdString();
    EXPECT_EQ(inst.startArgument, -3);
    // The same settings with only the mark left out: the refusal must therefore come from the
    // encoding and not from a key or value.
    support::writeFile(Installation::filePath(),
                       utf16(QStringLiteral("SCRAMBLEKEY=Qwertyui\r\nSEEDSTART=-3\r\n"), true, false));
    EXPECT_FALSE(inst.read(&error));
    EXPECT_EQ(error, textcodec::unreadableText(Installation::filePath()));
    // The setting outlives this test while the temporary directory is deleted at its end, so it is
    // put back for the tests that follow.
    Clszorvconf::setDirectory(QString());
}

// Every byte value, "=" and line breaks among them: no line names one of the six keys, so
// nothing is taken; a line of a megabyte before a real entry does not hide it.
TEST(Config, GarbageSetsNothingAndHidesNoLaterEntry) {
    auto noEntry = [](const Clszorvconf& c) {
        return c.dsn().isEmpty() && c.dsn1().isEmpty() && c.dsn2().isEmpty() && c.pathpicture().isEmpty() &&
               c.systemdatabase().isEmpty() && c.passwordbase().isEmpty();
    };
    QByteArray junk;
    // 7919 leaves 239 when divided by 256, and 239 is odd, so the low byte takes all 256 values
    // once in every 256 steps, 16 times over in the 4096 bytes. The sequence starts 0, 239, 222
    // and is the same on every run.
    for (int i = 0; i < 4096; ++i) junk.append(char((i * 7919) & 0xFF));
    Clszorvconf conf;
    conf.readfromtext(junk);
    EXPECT_TRUE(noEntry(conf));

    Clszorvconf longLine;
    // 1 << 20 makes a key of 1048576 letters with the value B. It is a well-formed line with an
    // unknown key, so the read succeeds and goes on to DSN2.
    ASSERT_TRUE(longLine.readfromtext(QByteArray(1 << 20, 'A') + "=B\r\nDSN2=/d/voprpici.mdb\r\n"));
    EXPECT_EQ(longLine.dsn2(), QStringLiteral("/d/voprpici.mdb"));
    // With the one expected value cleared, noEntry can check that the huge line left nothing in
    // the other five.
    longLine.setdsn2(QString());
    EXPECT_TRUE(noEntry(longLine));  // and it is the only one
}

TEST(Config, FileIsReadAndRewrittenWithTheSixKeysOnly) {
    QTemporaryDir dir;
    Clszorvconf::setDirectory(dir.path());
    Clszorvconf missing;
    EXPECT_FALSE(missing.readfromfile());

    support::writeFile(dir.path() + "/zorvconf.ini",
                       "DSN=/a/test32.mdb\r\nTIMEOUT=5\r\nDSN=/b/test32.mdb\r\nDSN1=/b/otveti.mdb\r\n"
                       "DSN2=/b/voprpici.mdb\r\nSYSTEMDATABASE=/b/velmor32.mdw\r\nPASSWORDBASE=Abc;Z\r\n");
    Clszorvconf conf;
    ASSERT_TRUE(conf.readfromfile());
    QString error;
    ASSERT_TRUE(conf.savetofile(&error)) << error.toStdString();
    // Saving writes from the properties, not from the old lines: TIMEOUT is gone, the two DSN
    // lines have become the last one, and PATHPICTURE, which the file did not have, appears with
    // an empty value.
    EXPECT_EQ(support::readFile(dir.path() + "/zorvconf.ini"),
              QByteArray("DSN=/b/test32.mdb\r\nDSN1=/b/otveti.mdb\r\nDSN2=/b/voprpici.mdb\r\nPATHPICTURE=\r\n"
                         "SYSTEMDATABASE=/b/velmor32.mdw\r\nPASSWORDBASE=Abc;Z\r\n"));
    // Cyrillic paths are written as UTF-8 and read back.
    conf.setpathpicture(QStringLiteral("/данные/тесты"));
    ASSERT_TRUE(conf.savetofile(&error));
    Clszorvconf again;
    ASSERT_TRUE(again.readfromfile());
    EXPECT_EQ(again.pathpicture(), QStringLiteral("/данные/тесты"));
    Clszorvconf::setDirectory(QString());
}

// The packaged case is recognised by whole path components at the end: /tmp/root/usr/bin gives
// /tmp/root/etc/zorvet, while /home/x/myusr/bin merely ends in the same letters and stays its own
// directory.
TEST(Config, PackagedProgramReadsEtcZorvetAndACopyReadsBesideItself) {
    struct Case {
        const char* exeDir;
        const char* directory;
        bool system;
    } cases[] = {
        {"/usr/bin", "/etc/zorvet", true},
        {"/usr/bin/", "/etc/zorvet", true},
        {"/tmp/root/usr/bin", "/tmp/root/etc/zorvet", true},  // a package unpacked under a root
        {"/opt/zorvet", "/opt/zorvet", false},
        {"/usr/local/bin", "/usr/local/bin", false},
        {"/home/x/myusr/bin", "/home/x/myusr/bin", false},
        {"/home/x/build", "/home/x/build", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Clszorvconf::directoryFor(c.exeDir), c.directory) << c.exeDir;
        // Sets the directory and the system-installation flag together from the program's
        // location; the three checks below read that shared state.
        Clszorvconf::useDirectoryOf(c.exeDir);
        EXPECT_EQ(Clszorvconf::filePath(), QString(c.directory) + "/zorvconf.ini") << c.exeDir;
        EXPECT_EQ(Installation::filePath(), QString(c.directory) + "/zorvinst.ini") << c.exeDir;
        EXPECT_EQ(Clszorvconf::systemInstallation(), c.system) << c.exeDir;
    }
    // The tool's --system target: the package's directory, also for a tool run from elsewhere.
    EXPECT_EQ(Clszorvconf::systemDirectoryFor("/tmp/root/usr/bin"), QStringLiteral("/tmp/root/etc/zorvet"));
    // When the tool's directory does not end in /usr/bin there is no root to derive, so the answer
    // is the plain /etc/zorvet.
    EXPECT_EQ(Clszorvconf::systemDirectoryFor("/home/x/build"), QStringLiteral("/etc/zorvet"));
    Clszorvconf::setDirectory(QString());
    EXPECT_FALSE(Clszorvconf::systemInstallation());
}

TEST(Installation, SettingsRoundTripAndValidation) {
    QTemporaryDir dir;
    Clszorvconf::setDirectory(dir.path());
    Installation none;
    QString error;
    EXPECT_FALSE(none.read(&error));
    EXPECT_EQ(error, QStringLiteral("Отсутствует файл ") + dir.path() + "/zorvinst.ini");

    Installation inst;
    inst.scrambleKey = QStringLiteral("Qwertyui");
    inst.startArgument = -12345;
    inst.account = QStringLiteral("abcdefghijk");
    inst.printPdfDir = QStringLiteral("/tmp/печать");
    ASSERT_TRUE(inst.write(&error)) << error.toStdString();
    Installation back;
    ASSERT_TRUE(back.read(&error)) << error.toStdString();
    EXPECT_EQ(back.scrambleKey, inst.scrambleKey);
    EXPECT_EQ(back.startArgument, -12345);
    EXPECT_EQ(back.account, inst.account);
    EXPECT_EQ(back.printPdfDir, inst.printPdfDir);
    EXPECT_EQ(back.locale, QString());
    EXPECT_EQ(back.passwordStorage, passwords::Storage::Plain);  // stored as typed unless turned on
    inst.passwordStorage = passwords::Storage::Argon2id;
    ASSERT_TRUE(inst.write(&error)) << error.toStdString();
    // back is read a second time on purpose: the Plain it holds from the first read has to be
    // replaced.
    ASSERT_TRUE(back.read(&error)) << error.toStdString();
    EXPECT_EQ(back.passwordStorage, passwords::Storage::Argon2id);
    // The line breaks on both sides make this match a whole line, with the key and the value
    // spelled exactly so.
    EXPECT_TRUE(support::readFile(Installation::filePath()).contains("\r\nPASSWORDHASH=argon2id\r\n"));

    // The seeding needs a negative start: anything else is refused with a clear text.
    for (const char* start : {"SEEDSTART=5\r\n", "SEEDSTART=abc\r\n", "SEEDSTART=0\r\n", ""}) {
        support::writeFile(Installation::filePath(), QByteArray("SCRAMBLEKEY=Qwertyui\r\nACCOUNT=abc\r\n") + start);
        Installation bad;
        EXPECT_FALSE(bad.read(&error)) << start;
        EXPECT_TRUE(error.contains(QStringLiteral("SEEDSTART"))) << error.toStdString();
    }
    // A way of storing passwords that we do not know is refused, not taken for plain text.
    support::writeFile(Installation::filePath(), "SCRAMBLEKEY=Qwertyui\r\nSEEDSTART=-1\r\nPASSWORDHASH=md5\r\n");
    Installation unknown;
    EXPECT_FALSE(unknown.read(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("PASSWORDHASH"))) << error.toStdString();
    Clszorvconf::setDirectory(QString());
}

}  // namespace

namespace {

// Runs fn as an account outside every group (a forked child, so that the test itself stays
// root); returns what fn returned, or -1 when the child could not become that account.
int asOutsider(const std::function<int()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The order matters: the groups and the group id go first, because once the user id is no
        // longer root the process may not change them. Setting the real, effective and saved ids
        // leaves no way back to root.
        if (setgroups(0, nullptr) != 0 || setresgid(64903, 64903, 64903) != 0 || setresuid(64903, 64903, 64903) != 0)
            _exit(255);
        // _exit ends the child without running the exit handlers or flushing the buffers copied
        // from the parent. Only the low 8 bits reach the parent and 255 is taken, so fn has to
        // return 0 to 254.
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status and gives -1 too.
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// An account outside the group zorvet meets the package's configuration directory (0750) and
// its files (0640) closed: told so, with the remedy, never that the file is missing.
TEST(Config, AConfigurationClosedToTheAccountIsNamedAsSuchNotAsMissing) {
    QTemporaryDir tmp;
    // QTemporaryDir creates its directory for the owner alone. The outer one is opened to 0755
    // below, so that etc with its 0750 is the only barrier the outsider meets.
    const QString etc = tmp.path() + QStringLiteral("/etc");
    QDir().mkpath(etc);
    support::writeFile(etc + QStringLiteral("/zorvconf.ini"), "DSN=/d/test32.mdb\r\n");
    // Without SEEDSTART these settings would be refused even when read, so the test compares the
    // error text and not just the result.
    support::writeFile(etc + QStringLiteral("/zorvinst.ini"), "SCRAMBLEKEY=abcdefgh\r\n");
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    ::chmod(QFile::encodeName(etc).constData(), 0750);
    // Only root may switch to another account. The skip comes before setDirectory, so there is
    // nothing to put back.
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the test reads the files as another account";
    Clszorvconf::setDirectory(etc);
    // A failed EXPECT in the forked child would not reach the parent's test result, so the lambda
    // gathers all conditions into one exit code: 0 when all hold, 1 otherwise.
    const int seen = asOutsider([] {
        Clszorvconf c;
        const bool read = c.readfromfile();
        QString error;
        Installation inst;
        const bool instRead = inst.read(&error);
        const bool ok = !read && c.unreadable() && c.noAccess() && !instRead &&
                        error == Clszorvconf::noAccessText(Installation::filePath()) &&
                        Clszorvconf::noAccessText(Clszorvconf::filePath()).contains(QStringLiteral("группу zorvet"));
        return ok ? 0 : 1;
    });
    EXPECT_EQ(seen, 0);
    // Root reads it: nothing is denied there.
    Clszorvconf c;
    EXPECT_TRUE(c.readfromfile());
    EXPECT_FALSE(c.noAccess());
    Clszorvconf::setDirectory(QString());
}

// The start-up warning names exactly what others than the owner and the group may read.
TEST(Config, DataOpenToOthersIsNamedOnce) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/data");
    QDir().mkpath(dir);
    Clszorvconf c;
    c.setpathpicture(dir);
    c.setdsn(dir + QStringLiteral("/test32.mdb"));
    c.setdsn1(dir + QStringLiteral("/otveti.mdb"));
    c.setdsn2(dir + QStringLiteral("/voprpici.mdb"));
    c.setsystemdatabase(dir + QStringLiteral("/velmor32.mdw"));
    // The files start without any right for others: 0640 for the workgroup file, 0660 for the
    // databases. With the directory at 02770, where the leading 2 is the setgid bit and no right
    // for others, the warning has to be empty.
    for (const QString& f : {c.dsn(), c.dsn1(), c.dsn2(), c.systemdatabase()}) {
        support::writeFile(f, "x");
        ::chmod(QFile::encodeName(f).constData(), f == c.systemdatabase() ? 0640 : 0660);
    }
    ::chmod(QFile::encodeName(dir).constData(), 02770);
    EXPECT_EQ(openDataWarning(c), QString());
    ::chmod(QFile::encodeName(c.dsn1()).constData(), 0664);
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    const QString w = openDataWarning(c);
    // The directory's path is also the beginning of every file path in it, so finding it alone
    // would prove nothing; the comma after it shows that the directory is listed as an item of its
    // own.
    EXPECT_TRUE(w.contains(c.dsn1()) && w.contains(dir + QStringLiteral(", "))) << w.toStdString();
    // test32.mdb kept its 0660 and must not be named, although it lies in a directory that is now
    // open to others.
    EXPECT_FALSE(w.contains(c.dsn())) << w.toStdString();
    EXPECT_TRUE(w.contains(QStringLiteral("chmod -R o= ") + dir)) << w.toStdString();
}

}  // namespace
