// The data-directory dialog Frmpath, driven by its controls.
#include "signin/frmpath.h"
#include "startup/clszorvconf.h"
#include "startup/startup.h"
#include "support/fixture.h"
#include "ui/look.h"
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using support::Env;

// Drives the data-directory dialog through its named controls and checks the configuration file it
// leaves behind, the messages it shows and whether it closes. Most tests build a Dialog, which
// writes a starting configuration, opens the dialog on it and finds the path box; the test then
// types or picks a directory, clicks, and compares the file. The configuration has to exist before
// the dialog is created, because the box is filled on opening. Pending deletions have to be
// flushed before a test asks whether the dialog is gone.
const QByteArray kOld =
    "DSN=/old/test32.mdb\r\nDSN1=/old/otveti.mdb\r\nDSN2=/old/voprpici.mdb\r\nPATHPICTURE=/old\r\n"
    "SYSTEMDATABASE=/old/velmor32.mdw\r\nPASSWORDBASE=Xk;zQ[Lp\r\nTIMEOUT=5\r\n";

// A dialog opened on a given configuration. env is declared first, so it exists before the dialog
// and is destroyed after it; w is a QPointer, so it turns null when the dialog deletes itself and
// a test can ask about that.
struct Dialog {
    Env env{{.makeData = false}};
    QPointer<Frmpath> w;
    QLineEdit* txt = nullptr;
    explicit Dialog(const QByteArray& config = kOld) {
        // A null array writes no file at all, while an empty but non-null one would write an empty
        // file.
        if (!config.isNull()) support::writeFile(Clszorvconf::filePath(), config);
        w = new Frmpath(env.s);
        w->show();
        txt = env.child<QLineEdit>(w, "Txtpath");
    }
    // Deletes the dialog while env is still alive; after a dialog has closed itself the pointer is
    // null and the delete does nothing.
    ~Dialog() { delete w.data(); }
    // Looks the button up in the present w, so it still works after a test has put another dialog
    // there. txt is not looked up again: such a test must renew it itself.
    void click(const char* name) { env.child<QPushButton>(w, name)->click(); }
    QByteArray config() const { return support::readFile(Clszorvconf::filePath()); }
};

TEST(Frmpath, ControlsAndLoading) {
    Dialog d;
    EXPECT_EQ(d.w->objectName(), QStringLiteral("Frmpath"));
    EXPECT_EQ(d.w->windowTitle(), QStringLiteral("Параметры"));
    EXPECT_EQ(d.env.child<QLabel>(d.w, "Lblpath")->text(),
              QStringLiteral("Каталог с файлами баз данных и файлами документов \"сложных\" вопросов: "));
    EXPECT_EQ(platform::look::plainCaption(d.env.child<QPushButton>(d.w, "Cmdpathedit")->text()),
              QStringLiteral("Обзор ..."));
    EXPECT_EQ(platform::look::plainCaption(d.env.child<QPushButton>(d.w, "CmdpathOK")->text()), QStringLiteral("OK"));
    EXPECT_EQ(platform::look::plainCaption(d.env.child<QPushButton>(d.w, "Cmdpathclose")->text()),
              QStringLiteral("Закрыть"));
    // The dialog opens on the directory saved last.
    EXPECT_EQ(d.txt->text(), QStringLiteral("/old"));
}

TEST(Frmpath, OkWritesTheSixLinesKeepingThePassword) {
    Dialog d;
    d.txt->setText(QStringLiteral("/data/база"));
    d.click("CmdpathOK");
    // TIMEOUT=5 from kOld is gone: the file is composed anew from six lines rather than edited,
    // and of the old content only the password value is carried over.
    EXPECT_EQ(QString::fromUtf8(d.config()),
              QStringLiteral(
                  "DSN=/data/база/test32.mdb\r\nDSN1=/data/база/otveti.mdb\r\nDSN2=/data/база/voprpici.mdb\r\n"
                  "PATHPICTURE=/data/база\r\nSYSTEMDATABASE=/data/база/velmor32.mdw\r\nPASSWORDBASE=Xk;zQ[Lp\r\n"));
    const QString f = Clszorvconf::filePath();
    EXPECT_EQ(
        d.env.messages.shown,
        QStringList{QStringLiteral("Введенная информация записана в файл ") + f +
                    QStringLiteral(". Для проверки правильности запустите программу еще раз. При необходимости файл ") +
                    f + QStringLiteral(" можно отредактировать вручную.")});
    // Closing only schedules the deletion, so the pointer is null no earlier than after this
    // flush.
    support::flushDeletes();
    EXPECT_TRUE(d.w.isNull());
}

TEST(Frmpath, PackagedInstallationIsLeftToTheAdministrator) {
    // A program installed from the package reads ROOT/etc/zorvet and never writes it: the dialog
    // says so and names the command that does, with the typed directory as one shell word.
    struct Case {
        // word is the typed directory as it must appear in the command. Letters and slashes,
        // Cyrillic included, stay bare; a space, a quote or a dollar sign brings single quotes,
        // and an inner quote closes, escapes and reopens them, so it's ends as it'\''s'. Nothing
        // typed gives a placeholder word.
        QString typed, word;
    } cases[] = {
        {QStringLiteral("/srv/данные"), QStringLiteral("/srv/данные")},
        {QStringLiteral("/srv/тесты центра/it's"), QStringLiteral("'/srv/тесты центра/it'\\''s'")},
        {QStringLiteral("/srv/$(reboot)"), QStringLiteral("'/srv/$(reboot)'")},
        {QString(), QStringLiteral("КАТАЛОГ")},
    };
    for (const Case& c : cases) {
        // The null array keeps a configuration from being written before the program's directory
        // is switched below.
        Dialog d(QByteArray{});
        const QString root = d.env.exeDir() + "/root";
        // From here filePath(), and with it config(), points into ROOT/etc/zorvet. It has to
        // follow the creation of env and precede the second dialog, which loads from that place.
        Clszorvconf::useDirectoryOf(root + "/usr/bin");
        QDir().mkpath(root + "/etc/zorvet");
        support::writeFile(root + "/etc/zorvet/zorvconf.ini", kOld);
        // The first dialog was opened before the switch. Deleting it leaves txt dangling, hence
        // the new lookup below.
        delete d.w.data();
        d.w = new Frmpath(d.env.s);
        d.w->show();
        d.txt = d.env.child<QLineEdit>(d.w, "Txtpath");
        EXPECT_EQ(d.txt->text(), QStringLiteral("/old"));  // loaded from the package's directory
        d.txt->setText(c.typed);
        d.click("CmdpathOK");
        // The directory was just made by this test and can be written, so the refusal comes from
        // the packaged layout and not from a failed write.
        EXPECT_EQ(d.config(), kOld);
        EXPECT_EQ(d.env.messages.shown,
                  QStringList{QStringLiteral("Каталог ") + root +
                              QStringLiteral("/etc/zorvet недоступен для записи: параметры программы, установленной из "
                                             "пакета, записывает администратор командой\nzorvet-db install --system ") +
                              c.word});
        support::flushDeletes();
        EXPECT_FALSE(d.w.isNull());  // the dialog stays to be closed
    }
}

// In the kiosk (KIOSK=1, the kiosk session, the packaged program) the dialog opens no file
// dialog: «Обзор…» is not there, and its handler does nothing; the directory is typed.
TEST(Frmpath, InTheKioskThereIsNoFileDialog) {
    Dialog d;
    d.env.nav.kiosk = true;
    delete d.w.data();
    // Opened again through the navigator after kiosk is set, since the dialog made by Dialog was
    // created without it.
    d.w = qobject_cast<Frmpath*>(d.env.nav.open(platform::ScreenId::Frmpath));
    ASSERT_TRUE(d.w);
    d.txt = d.env.child<QLineEdit>(d.w, "Txtpath");
    auto* browse = d.env.child<QPushButton>(d.w, "Cmdpathedit");
    EXPECT_FALSE(browse->isVisible());
    EXPECT_FALSE(browse->isEnabled());
    d.env.files.answers.push_back(QStringLiteral("/data/base/test32.mdb"));
    // Called directly because click() on a disabled button does nothing and would never reach the
    // handler. The queued answer must still be there afterwards.
    d.w->Cmdpathedit_Click();
    EXPECT_EQ(d.env.files.answers.size(), 1u) << "no file dialog was asked for";
    EXPECT_EQ(d.txt->text(), QStringLiteral("/old"));
    EXPECT_TRUE(d.env.messages.shown.isEmpty());
    d.env.nav.kiosk = false;
}

TEST(Frmpath, PickingAFileTakesItsDirectory) {
    // The box takes what stands before the last slash, and the name of the picked file has no
    // influence on the DSN line: picking otveti.mdb still writes test32.mdb. For /x.mdb that part
    // is empty, and joining it with /test32.mdb gives a path in the root.
    const struct {
        QString picked;
        QString box;
        QString dsnLine;
    } cases[] = {
        {"/data/base/test32.mdb", "/data/base", "DSN=/data/base/test32.mdb"},
        {"/x.mdb", "", "DSN=/test32.mdb"},  // a file in the root: the paths begin at the root
        {"/data/каталог с пробелами/otveti.mdb", "/data/каталог с пробелами",
         "DSN=/data/каталог с пробелами/test32.mdb"},
    };
    for (const auto& c : cases) {
        Dialog d;
        d.env.files.answers.push_back(c.picked);
        d.click("Cmdpathedit");
        EXPECT_EQ(d.txt->text(), c.box);
        EXPECT_TRUE(d.env.messages.shown.isEmpty());
        d.click("CmdpathOK");
        // The line end is part of the comparison, so a longer path with the same beginning would
        // not pass.
        EXPECT_TRUE(d.config().startsWith((c.dsnLine + "\r\n").toUtf8())) << d.config().constData();
    }
}

TEST(Frmpath, ThePasswordOfAUtf16FileIsKeptAndAnUnreadableFileIsNotWritten) {
    // UTF-16 with its mark is read, and its PASSWORDBASE written back.
    QByteArray unicode("\xFF\xFE", 2);
    // A zero after each byte gives little-endian UTF-16, which holds because kOld is pure ASCII.
    for (char c : kOld) unicode.append(c).append('\0');
    {
        Dialog d(unicode);
        EXPECT_EQ(d.txt->text(), QStringLiteral("/old"));
        d.txt->setText(QStringLiteral("/new"));
        d.click("CmdpathOK");
        // The match on plain bytes also shows that the saved file is no longer UTF-16, where zeros
        // would stand between the letters.
        EXPECT_TRUE(d.config().endsWith("\r\nPASSWORDBASE=Xk;zQ[Lp\r\n")) << d.config().constData();
    }
    // Without its mark the file cannot be read: the dialog says so and leaves it as it is.
    Dialog d(unicode.mid(2));
    d.txt->setText(QStringLiteral("/new"));
    d.click("CmdpathOK");
    // The password could not be recovered from this file, so writing the six lines would lose it;
    // the bytes must stay as they were.
    EXPECT_EQ(d.config(), unicode.mid(2));
    ASSERT_EQ(d.env.messages.shown.size(), 1);
    EXPECT_TRUE(d.env.messages.shown[0].startsWith(QStringLiteral("Файл ") + Clszorvconf::filePath() +
                                                   QStringLiteral(" не удалось прочитать")))
        << d.env.messages.shown[0].toStdString();
    EXPECT_TRUE(d.env.messages.shown[0].contains(QStringLiteral("PASSWORDBASE")));
    support::flushDeletes();
    EXPECT_FALSE(d.w.isNull());  // the dialog stays to be closed
}

TEST(Frmpath, DataFilesAreNamedAsTheyAreOnDisk) {
    Dialog d;
    const QString dir = d.env.tmp.path() + QStringLiteral("/Данные");
    QDir().mkpath(dir);
    // Needs a file system that tells letter case apart: further down, two spellings of voprpici
    // stand side by side, and a directory stands beside a file whose name differs only in case.
    for (const char* f : {"TEST32.MDB", "Otveti.Mdb", "voprpici.MDB", "VelMor32.mdw"})
        support::writeFile(dir + "/" + f, "x");
    // A directory of a data file's name does not count, nor does another spelling beside the usual one.
    QDir().mkpath(dir + "/velmor32.MDW");
    support::writeFile(dir + "/voprpici.mdb", "x");
    d.txt->setText(dir);
    d.click("CmdpathOK");
    // Names found on disk replace the usual ones: TEST32.MDB is taken as spelled, the usual
    // voprpici.mdb wins over voprpici.MDB, and the file VelMor32.mdw wins over the directory
    // velmor32.MDW.
    EXPECT_EQ(QString::fromUtf8(d.config()), "DSN=" + dir + "/TEST32.MDB\r\nDSN1=" + dir +
                                                 "/Otveti.Mdb\r\nDSN2=" + dir + "/voprpici.mdb\r\nPATHPICTURE=" + dir +
                                                 "\r\nSYSTEMDATABASE=" + dir +
                                                 "/VelMor32.mdw\r\nPASSWORDBASE=Xk;zQ[Lp\r\n");
    // Start-up then finds all four.
    Clszorvconf conf;
    ASSERT_TRUE(conf.readfromfile());
    EXPECT_TRUE(fileCheck(conf.dsn(), QStringLiteral("TEST32.MDB")));
    EXPECT_TRUE(fileCheck(conf.dsn1(), QStringLiteral("OTVETI.MDB")));
    EXPECT_TRUE(fileCheck(conf.dsn2(), QStringLiteral("VOPRPICI.MDB")));
    EXPECT_TRUE(fileCheck(conf.systemdatabase(), QStringLiteral("VELMOR32.MDW")));
}

// The typed text is joined as it stands: /data/ and /test32.mdb give /data//test32.mdb, which the
// system resolves to the same file.
TEST(Frmpath, TrailingSlashGivesDoubleSeparators) {
    Dialog d;
    d.txt->setText(QStringLiteral("/data/"));
    d.click("CmdpathOK");
    EXPECT_TRUE(d.config().startsWith("DSN=/data//test32.mdb\r\n"));
}

TEST(Frmpath, CancelledPickIsSilentAndCloseSavesNothing) {
    Dialog d;
    // No value stands for a cancelled pick; the empty string further down is an answer without a
    // file name, and only that one is reported.
    d.env.files.answers.push_back(std::nullopt);
    d.click("Cmdpathedit");
    EXPECT_EQ(d.txt->text(), QStringLiteral("/old"));
    // A dialog answer that names no file.
    d.env.files.answers.push_back(QStringLiteral(""));
    d.click("Cmdpathedit");
    // The list holds exactly one message, so this also proves that the cancelled pick before it
    // showed none.
    EXPECT_EQ(d.env.messages.shown, QStringList{QStringLiteral("Неизвестная ошибка открытия каталога")});
    EXPECT_EQ(d.txt->text(), QStringLiteral("/old"));

    d.txt->setText(QStringLiteral("/elsewhere"));
    d.click("Cmdpathclose");
    support::flushDeletes();
    EXPECT_EQ(d.config(), kOld);
    EXPECT_TRUE(d.w.isNull());
}

// A configuration that cannot be written: a clear message, the old file whole, the dialog stays.
void expectWriteFailureKeepsOldFile(Dialog& d) {
    d.txt->setText(QStringLiteral("/new"));
    d.click("CmdpathOK");
    // A failed ASSERT returns from this helper only, not from the calling test, so the callers
    // still restore the limit or the permissions.
    ASSERT_EQ(d.env.messages.shown.size(), 1);
    EXPECT_TRUE(
        d.env.messages.shown[0].startsWith(QStringLiteral("Не удалось записать файл ") + Clszorvconf::filePath()))
        << d.env.messages.shown[0].toStdString();
    EXPECT_EQ(d.config(), kOld);
    // Runs any deletion that a mistaken close would have scheduled; without it the check below
    // could not notice one.
    support::flushDeletes();
    ASSERT_FALSE(d.w.isNull());
    EXPECT_TRUE(d.w->isVisible());
}

TEST(Frmpath, DiskFullKeepsTheOldFile) {
    // Built before the limit is lowered, because writing kOld itself takes far more than 16 bytes.
    Dialog d;
    // Writing more than a few bytes fails, as on a full disk (root included).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit changes; the hard one stays, so an unprivileged process may raise it
    // again. With the signal ignored, a write beyond the limit returns an error instead of ending
    // the process.
    rlimit tiny = old;
    // The first line alone, DSN=/new/test32.mdb with its line end, is 21 bytes, so the save cannot
    // fit.
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    expectWriteFailureKeepsOldFile(d);
    // The limit holds for the whole process and would break later tests that write files.
    setrlimit(RLIMIT_FSIZE, &old);
}

TEST(Frmpath, ReadOnlyDirectoryKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root; the full-disk case covers the write failure";
    {
        Dialog d;
        // Without the write bit no file can be created or renamed in the directory, while reading
        // the old configuration for the comparison still works.
        QFile::setPermissions(d.env.exeDir(), QFile::ReadOwner | QFile::ExeOwner);
        expectWriteFailureKeepsOldFile(d);
        // Write permission comes back before d is destroyed, so that the entries in the directory
        // can be removed.
        QFile::setPermissions(d.env.exeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    {
        // A configuration file made read-only is not replaced either.
        Dialog d;
        // The directory stays writable here, so the system would allow a rename over the file; the
        // file's own mode has to be what stops the save.
        QFile::setPermissions(Clszorvconf::filePath(), QFile::ReadOwner);
        expectWriteFailureKeepsOldFile(d);
    }
}

TEST(Frmpath, OpensFromStartUpAndTheProgramEndsWhenItCloses) {
    // Uses Env alone and opens the dialog through the navigator, because the end of the program is
    // recorded there: closing the only open screen must set ended.
    Env env({.makeData = false});
    support::writeFile(Clszorvconf::filePath(), kOld);
    env.nav.open(platform::ScreenId::Frmpath);
    QWidget* w = env.nav.current();
    ASSERT_NE(w, nullptr);
    env.child<QPushButton>(w, "Cmdpathclose")->click();
    support::flushDeletes();
    EXPECT_TRUE(env.nav.ended);
}

}  // namespace
