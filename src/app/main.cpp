// The examinee workstation: the application, its services, then start-up.
#include "app/screens.h"
#include "platform/documents_lo.h"
#include "platform/services.h"
#include "platform/version.h"
#include "startup/startup.h"
#include "store/engine.h"
#include "store/permissions.h"
#include "ui/filedialog.h"
#include "ui/look.h"
#include "ui/messages.h"
#include "ui/printer.h"
#include "ui/waitnote.h"
#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace {
// The system's font configuration (fontconfig, which Qt's GUI library loads on Linux) is read on a
// thread of its own while the window system comes up: the sign-in screen needs it at once, and
// reading it takes about as long as a window system's start. Nothing when the library is absent.
std::thread readFontConfiguration() {
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"))) return std::thread(init);
    return {};
}
}  // namespace

int main(int argc, char** argv) {
    // The one option of the workstation: its version, printed without a window system.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zorvet %s\n", ZV_VERSION);
        return 0;
    }
    // What SQLite makes beside the data files (-wal, -shm, -journal) stays writable by the group
    // and closed to others, whichever workstation's account makes it.
    store::useDataUmask();
    // The engine's sign-on check (a deliberately costly hash) is the longest step of start-up: it
    // starts first, from the program's configuration (beside it, or the package's in /etc/zorvet),
    // and runs while the window system and the sign-in screen are set up. Both files are read
    // here, once, and handed on.
    Clszorvconf::useDirectoryOf(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    const StartFiles startFiles = readStartFiles();
    beginSignOnEarly(startFiles);
    std::thread fonts = readFontConfiguration();
    QApplication app(argc, argv);
    if (fonts.joinable()) fonts.join();  // before any widget asks for a font
    QApplication::setApplicationName(QStringLiteral("zorvet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Зорвет"));
    QApplication::setApplicationVersion(QStringLiteral(ZV_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    platform::look::install(app);

    // The standard dialogs speak Russian like the rest of the screens.
    QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtbase);

    const Installation& inst = startFiles.inst;

    platform::SystemClock clock;
    platform::Rnd rnd;  // the one generator of the program
    platform::QtEventPump pump(clock);
    platform::WidgetMessages messages;
    platform::WidgetFileDialog files;
    platform::SystemFormats formats = platform::SystemFormats::forLocale(inst.locale);
    auto printer = platform::makeSystemPrinter(inst.printPdfDir);
    platform::LibreOfficeDocuments documents;
    platform::WidgetWaitNote waitNote;

    platform::Services s;
    s.messages = &messages;
    s.fileDialog = &files;
    s.clock = &clock;
    s.pump = &pump;
    s.rnd = &rnd;
    s.formats = &formats;
    s.printer = printer.get();
    s.documents = &documents;
    s.waitNote = &waitNote;
    s.computerName = platform::hostComputerName();

    app::ScreenNavigator nav(s);
    s.nav = &nav;
    app::registerScreens(nav, inst);
    nav.quitOnLastScreen = true;
    // The kiosk session's launcher asks for it as the installation setting does.
    nav.kiosk = inst.kiosk || qEnvironmentVariable("ZORVET_KIOSK") == u"1";
    messages.kiosk = nav.kiosk;
    int code = 0;
    nav.onEnd = [&] { QTimer::singleShot(0, [&] { QApplication::exit(code); }); };

    store::DBEngine::instance().setClock(&clock);
    store::DBEngine::instance().setFormats(&formats);

    startup(s, startFiles);
    if (nav.ended) {
        QApplication::processEvents();
        return code;
    }
    return app.exec();
}
