/*
 * Gives a test a fresh set of fake services, a temporary data directory and a reset engine, while
 * the service table and the navigator live on from test to test. The constructor points the shared
 * table at its own members, makes the data and signs the engine on; the destructor closes the
 * screens first, then clears the engine, the global context and the table. install() writes the
 * start-up files and loads them through readFiles() into the same shared record. The printer and
 * document fakes store what they are asked for, so a test can look at it afterwards.
 */
#include "support/fixture.h"
#include "startup/clszorvconf.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/engine.h"
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>

namespace support {

namespace {
// The services and the navigator outlive every Env: screens and the navigator's watchers keep
// references to them, so they are made once for the test program and rewired by each Env.
struct Shared {
    platform::Services s;
    platform::Rnd rnd;  // the one generator, as the program has one
    StartFiles files;   // the files as start-up read them; the screens take their settings here
    app::ScreenNavigator nav{s};
    bool registered = false;
    bool inUse = false;
};
Shared& shared() {
    static Shared* sh = new Shared;  // never destroyed
    return *sh;
}

class FakeJob final : public platform::PrintJob {
public:
    FakeJob(FakePrinter& p, int index) : p_(p), index_(index) {}
    // Looked up by index at every call, because a later begin() appends to jobs and may move its
    // elements; a kept pointer would dangle.
    FakePrinter::Job& job() { return p_.jobs[index_]; }
    void setFont(const QString& family, double pointSize) override {
        if (!family.isEmpty()) family_ = family;
        size_ = pointSize;
    }
    void setFontSize(double pointSize) override { size_ = pointSize; }
    void setCurrentX(int twips) override { x_ = twips; }
    void setCurrentY(int twips) override { y_ = twips; }
    int currentY() const override { return y_; }
    // Stores the text with the position and font in force, then moves down and back to the left
    // edge: a 10 point line advances 10 * 20 * 1.2 = 240 twips.
    void printLine(const QString& text) override {
        FakePrinter::Line l;
        l.page = job().pages;
        l.x = x_;
        l.y = y_;
        l.family = family_;
        l.pointSize = size_;
        l.text = text;
        job().lines << l;
        // A line is its point size in twips (20 a point) and some leading.
        y_ += int(size_ * 20 * 1.2);
        x_ = 0;
    }
    void drawImage(const QImage& image) override { job().images << image; }
    void newPage() override {
        ++job().pages;
        x_ = y_ = 0;
    }
    bool endDoc(QString* error) override {
        // A failed end leaves the job in jobs with its lines, but ended stays false.
        if (!p_.failEndWith.isEmpty()) {
            if (error) *error = p_.failEndWith;
            return false;
        }
        job().ended = true;
        return true;
    }

private:
    FakePrinter& p_;
    int index_;
    QString family_ = QStringLiteral("Arial");
    double size_ = 10;
    int x_ = 0, y_ = 0;
};
}  // namespace

QStringList FakePrinter::Job::texts() const {
    QStringList out;
    for (const Line& l : lines) out << l.text;
    return out;
}

std::unique_ptr<platform::PrintJob> FakePrinter::begin(const QString& title, QString* error) {
    if (!failWith.isEmpty()) {
        if (error) *error = failWith;
        return nullptr;
    }
    Job j;
    j.title = title;
    jobs << j;
    return std::make_unique<FakeJob>(*this, int(jobs.size() - 1));
}

QString FakeDocuments::toPdf(const QString& path, QString* error) {
    // Recorded before the outcome is known, so failed requests are listed too. The hook runs
    // before the lookup and can still add the PDF.
    requested << path;
    if (onConvert) onConvert();
    const auto it = pdfs.constFind(path);
    if (it != pdfs.constEnd()) return *it;
    if (error) *error = failWith;
    return {};
}

Env::Env(EnvOptions o) : options(std::move(o)), clock(options.start), pump(clock), s(shared().s), nav(shared().nav) {
    Shared& sh = shared();
    if (sh.inUse) ADD_FAILURE() << "only one support::Env at a time";
    sh.inUse = true;

    s.messages = &messages;
    s.fileDialog = &files;
    s.clock = &clock;
    s.pump = &pump;
    s.rnd = &sh.rnd;
    s.formats = &formats;
    s.printer = &printer;
    s.documents = &documents;
    s.waitNote = &waitNote;
    s.nav = &nav;
    s.computerName = options.computerName;
    s.screenWidth = options.screenWidth;
    if (!sh.registered) {
        app::registerScreens(nav, sh.files.inst);
        sh.registered = true;
    }
    nav.ended = false;
    nav.onEnd = nullptr;
    nav.quitOnLastScreen = true;
    sh.files = StartFiles();

    if (!tmp.isValid()) ADD_FAILURE() << "no temporary directory";
    QDir().mkpath(exeDir());
    Clszorvconf::setDirectory(exeDir());

    // Has to come before signOn(), which reads the paths and the account out of data. With
    // makeData off there is nothing to sign on to, so the signOn option is ignored and the engine
    // and context are just reset.
    if (options.makeData) data = builder::create(dataDir(), options.account, options.password, options.journal);
    if (options.signOn && options.makeData) {
        signOn();
    } else {
        store::DBEngine::instance().reset();
        store::DBEngine::instance().setClock(&clock);
        store::DBEngine::instance().setFormats(&formats);
        variable::reset();
        s.rnd->setState(platform::Rnd::kStartState);
    }
}

Env::~Env() {
    // Screens go first, while the services they may call on closing are still in place.
    closeScreens();
    store::DBEngine& e = store::DBEngine::instance();
    e.reset();
    e.setServer(QString());
    e.setClock(nullptr);
    e.setFormats(nullptr);
    variable::reset();
    Clszorvconf::setDirectory(QString());
    Shared& sh = shared();
    nav.onEnd = nullptr;
    // Drops the pointers to this Env's members, which are about to die; the navigator is shared,
    // so its pointer goes back in.
    s = platform::Services();
    s.nav = &nav;
    sh.files = StartFiles();
    sh.inUse = false;
}

builder::Writer& Env::w() {
    if (!writer_) writer_ = std::make_unique<builder::Writer>(data);
    return *writer_;
}

void Env::signOn() {
    store::DBEngine& e = store::DBEngine::instance();
    // The reset comes first, as it would wipe the settings made below.
    e.reset();
    e.setClock(&clock);
    e.setFormats(&formats);
    variable::reset();
    s.rnd->setState(platform::Rnd::kStartState);
    e.setSystemDB(data.velmor32());
    e.setDefaultUser(data.account);
    e.setDefaultPassword(data.password);
    variable::vardsn = data.test32();
    variable::vardsn1 = data.otveti();
    variable::vardsn2 = data.voprpici();
    variable::varpathpicture = data.dir;
    variable::varcomputername = s.computerName;
}

void Env::install(const QString& key, int start) {
    if (!servertest::serverEngine()) {
        builder::install(exeDir(), data, key, start);
        readFiles();
        return;
    }
    // Copied on the first call only: a second install() reuses the server database and what is in
    // it.
    if (!server) {
        server = std::make_unique<servertest::ServerDb>();
        store::copyDirectoryToServer(data.dir, server->admin());
        w().beforeRead = [this] { store::copyServerToDirectory(server->admin(), data.dir, true); };
    }
    // A copy carries the server's account, so data keeps the one its files were made with.
    builder::DataDir login = data;
    login.account = server->account();
    login.password = server->password();
    builder::install(exeDir(), login, key, start, server->server());
    // the screens opened here work on the server too
    store::DBEngine& e = store::DBEngine::instance();
    e.setServer(server->server());
    e.setDefaultUser(login.account);
    e.setDefaultPassword(login.password);
    readFiles();
}

const StartFiles& Env::readFiles() {
    StartFiles& f = shared().files;
    f = readStartFiles();
    return f;
}

void Env::closeScreens() {
    const QList<QWidget*> screens = nav.openScreens();
    const bool quit = nav.quitOnLastScreen;
    nav.quitOnLastScreen = false;  // closing them here is not the program ending
    // A test's box hook refers to its own locals; a screen that asks before it closes gets Да.
    messages.onBox = nullptr;
    messages.yesNoAnswers.clear();
    for (QWidget* w : screens) {
        w->close();
        delete w;
    }
    flushDeletes();
    nav.quitOnLastScreen = quit;
}

// A null receiver means the events of all objects; plain event processing outside an event loop
// may leave such deletions waiting.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString buildPath(const QString& name) {
    QString dir = qEnvironmentVariable("ZV_BUILD_DIR");
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    return dir + QStringLiteral("/") + name;
}

}  // namespace support
