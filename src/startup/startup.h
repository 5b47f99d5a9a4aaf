#pragma once
// Start-up: reads the configuration, checks the four database files, signs on to the engine and
// opens the sign-in screen, or the data-directory dialog when a file is missing.
#include "platform/services.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include <QString>

// The configuration (zorvconf.ini) and the installation settings (zorvinst.ini), read once when
// the program starts and handed to start-up and to the screens that need a setting. Only the
// data-directory dialog reads and writes the configuration file again.
struct StartFiles {
    Clszorvconf conf;
    bool confRead = false;  // false: missing, or unreadable (conf.unreadable() tells which)
    Installation inst;
    bool instRead = false;  // false: missing or unusable, instError says why
    QString instError;
};
// Reads both files from Clszorvconf::directory().
StartFiles readStartFiles();

// Fills variable::varnow with the clock's current local date and time (the screens hand in
// their services' clock).
void nowupdate(const platform::Clock& clock);

// The four file checks: true when path names an ordinary, non-hidden file whose name,
// upper-cased, equals expected.
bool fileCheck(const QString& path, const QString& expected);

// The path of the data file `expected` (an upper-cased name such as "TEST32.MDB") in dir: dir,
// "/" and the name of the ordinary file there whose name, upper-cased, is expected, as it is
// written on disk (the spelling "test32.mdb" when several are there); dir and the lower-cased
// name when there is none.
QString dataFilePath(const QString& dir, const QString& expected);

// Fills the context from the computer and the configuration and signs on to the engine.
void dbengineinit(platform::Services& s, const StartFiles& files);

// Starts the engine's sign-on check before anything else, with the settings dbengineinit is
// going to make, when the configuration, the four files and the installation settings are all
// there (it changes no context and leaves the generator as it was). It runs while the window
// system and the first screen are set up; dbengineinit then keeps it. Reports nothing: a
// missing file is startup()'s to report. Called while the program has one thread, it checks in a
// child process.
void beginSignOnEarly(const StartFiles& files);

// The warning for a data directory or data file that accounts outside the group zorvet may
// read, naming them and the remedy; empty when there is none. startup() writes it on the
// standard error once.
QString openDataWarning(const Clszorvconf& conf);

// MissingInstallation: the installation settings (zorvinst.ini) are missing or unusable; their
// error is shown and the program ends, as for a missing configuration.
// UnreadableConfiguration: zorvconf.ini is there but is no text we can read; said so, and the
// program ends (the data-directory dialog would write over the password it holds).
enum class StartResult {
    SignIn,
    DataDirectoryDialog,
    MissingConfiguration,
    MissingInstallation,
    ServerUnavailable,
    UnreadableConfiguration,
    NotSetUp
};
// NotSetUp: the packaged program (Clszorvconf::systemInstallation) without its configuration or
// without a data file: it never opens the data-directory dialog to an examinee, but the screen
// frmnotset, which waits for the administrator (zorvet-db install --system) and looks again every
// 10 s. True for those files.
bool waitsForAdministrator(const StartFiles& files);
// The entry point. Opens the first screen through s.nav; on a missing configuration shows
// "Отсутствует файл ..." and ends the program through s.nav.
StartResult startup(platform::Services& s, const StartFiles& files);
