#pragma once
#include "support/server_fixture.h"
// What the tests share: the test services (clock, pump, scripted boxes and file dialog, formats,
// a recording printer and document service), the real screen navigator, and a real data
// directory made by code.
//
//   support::Env env;                       // data directory made, context reset, engine signed on
//   auto* w = env.nav.open(ScreenId::frmname2);
//   env.child<QPushButton>(w, "cmdbegin")->click();
//   EXPECT_EQ(env.messages.shown, QStringList{"Пароль неверен"});
//
// Only one Env exists at a time.
#include "app/screens.h"
#include "platform/services.h"
#include "startup/startup.h"
#include "support/printers.h"
#include "support/waitnote.h"
#include "zorvet-db/builder.h"
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <gtest/gtest.h>
#include <memory>

namespace support {

using platform::ScreenId;

// A printer that keeps each job in memory.
class FakePrinter final : public platform::Printer {
public:
    struct Line {
        int page = 1;
        int x = 0, y = 0;  // twips
        QString family;
        double pointSize = 0;
        QString text;
    };
    struct Job {
        QString title;
        QVector<Line> lines;
        QVector<QImage> images;
        int pages = 1;
        bool ended = false;
        QStringList texts() const;  // the printed texts in order
    };
    std::unique_ptr<platform::PrintJob> begin(const QString& title, QString* error) override;

    QVector<Job> jobs;
    // When not empty, begin() fails with this text (no printer).
    QString failWith;
    // When not empty, the end of every document fails with this text.
    QString failEndWith;
};

// A document service that hands back prepared PDFs: pdfs[path], else fails with failWith.
class FakeDocuments final : public platform::DocumentService {
public:
    QString toPdf(const QString& path, QString* error) override;
    QHash<QString, QString> pdfs;
    QString failWith = QStringLiteral("Документ не удалось открыть");
    QStringList requested;
    std::function<void()> onConvert;  // runs while a document "converts"
};

struct EnvOptions {
    bool makeData = true;  // make a data directory (builder::create) in env.dataDir()
    bool signOn = true;    // hand the engine its sign-on settings and fill the context paths
    QString account = QStringLiteral("zorvetadmin");
    QString password = QStringLiteral("Пароль-1");
    QString journal = QStringLiteral("wal");
    QDateTime start = QDateTime(QDate(2026, 12, 22), QTime(10, 0, 0));  // the test clock's start
    QString computerName = QStringLiteral("ТЕСТПК");
    int screenWidth = 0;  // s.screenWidth: 0 lays the test screen out for the offscreen screen
};

class Env {
public:
    explicit Env(EnvOptions options = {});
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    EnvOptions options;
    platform::TestClock clock;
    platform::TestEventPump pump;
    platform::ScriptedMessages messages;
    platform::ScriptedFileDialog files;
    platform::SystemFormats formats;
    FakePrinter printer;
    FakeDocuments documents;
    RecordingWaitNote waitNote;
    platform::Services& s;      // wired to the members above; s.rnd is the test program's one generator
    app::ScreenNavigator& nav;  // the real screens registered; nav.ended tells endProgram ran

    QTemporaryDir tmp;
    builder::DataDir data;  // valid when options.makeData

    QString dataDir() const { return tmp.path() + QStringLiteral("/data"); }
    // The workstation's directory: zorvconf.ini and zorvinst.ini are looked for here.
    QString exeDir() const { return tmp.path() + QStringLiteral("/exe"); }

    // Rows for the data directory (raw SQLite in the store format), made on first use.
    builder::Writer& w();

    // Forgets the engine's sign-on, resets the global context and the generator, then gives the
    // engine this data directory's account and fills vardsn, vardsn1, vardsn2, varpathpicture
    // and varcomputername as start-up does.
    void signOn();
    // Writes zorvconf.ini and zorvinst.ini into exeDir() for the data directory. On the database
    // server (ZV_ENGINE=server) the data directory is first copied into a server database of the
    // test's own, zorvinst.ini names that server, and every select of w() first brings the files
    // up to date with the server: a test that starts the program through startup() runs the same
    // on both engines.
    void install(const QString& key = QStringLiteral("Qwertyui"), int start = -1);
    std::unique_ptr<servertest::ServerDb> server;  // the test's server database, once installed there
    // Reads zorvconf.ini and zorvinst.ini from exeDir() as the program does when it starts: what
    // startup() is handed, and where the screens take their installation settings (install()
    // reads them; a test that changes the files afterwards reads them again).
    const StartFiles& readFiles();

    // Closes and deletes every open screen (and runs pending deletions).
    void closeScreens();

    // A child control of a screen by objectName; fails the test when it is missing.
    template <typename T>
    T* child(QObject* screen, const QString& name) {
        T* c = screen ? screen->findChild<T*>(name) : nullptr;
        EXPECT_NE(c, nullptr) << "no control " << name.toStdString();
        return c;
    }

private:
    std::unique_ptr<builder::Writer> writer_;
};

// Runs pending deleteLater() deletions.
void flushDeletes();

// Writes a text file (UTF-8, or the bytes as given).
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// A path in the build tree: $ZV_BUILD_DIR/name (the tools, e.g. "zorvet-db").
QString buildPath(const QString& name);

}  // namespace support
