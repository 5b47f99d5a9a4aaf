#pragma once
// The command line of zorvet-db: one table of commands (commands.cpp), one parser of their
// arguments, one sign-on to a data directory or a server, and the tool's two streams.
//
// A command is one row of the table: its name, where the help lists it, its synopsis and
// paragraph of the help, the options it takes, and the function that runs it with the parsed
// arguments. The parser refuses an option the row does not name; the run function throws
// UsageError for arguments that do not fit (exit status 2), platform::Error or bank::Error for
// a failure (exit status 1), and returns the exit status otherwise.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

namespace cli {

// The tool's standard output and error: one stream each for every command, so that what they
// print keeps its order.
QTextStream& out();
QTextStream& err();

struct UsageError {
    QString text;
};

struct Args {
    QStringList positional;
    QMap<QString, QString> options;
    QStringList flags;
    bool has(const QString& k) const { return options.contains(k); }
    QString value(const QString& k) const { return options.value(k); }
    QString value(const QString& k, const QString& otherwise) const { return options.value(k, otherwise); }
    bool flag(const QString& k) const { return flags.contains(k); }
};

// Where the help lists a command: with the data directories' own commands, with those that put
// tests in and take results out, or with the centre's upkeep.
enum class Section {
    Data,
    Admin,
    Centre
};

struct Command {
    QString name;
    Section section = Section::Data;
    QString synopsis;     // its lines of the usage, each "  zorvet-db NAME ...\n"
    QString description;  // its paragraph of the help ("" none)
    QStringList options;  // options followed by a value
    QStringList flags;    // options without a value
    // Takes the sign-on options (--account, --password, --exedir, --server) and signs on
    // through signOn(). With serverForDir, --server names the data in place of the command's
    // first argument, whose place then stays empty ("").
    bool signOn = false;
    bool serverForDir = false;
    // Printed after a failure of a command that writes, to say that nothing of it stayed.
    QString afterFailure;
    int (*run)(const Args&) = nullptr;
};

// The table, in the order of the help.
const QVector<Command>& commands();
const Command* find(const QString& name);

// Options --name VALUE (and the command's flags --name) anywhere; "--" ends the options (values
// may then begin with "--"). Throws UsageError for an option the command does not take.
Args parse(const QStringList& argv, const Command& c);

// The help: every command's synopsis and paragraph.
QString usage();

// Runs the command line after the program's name; returns the exit status (0 done, 1 failed,
// 2 bad usage), the messages printed.
int run(QStringList args);

// ---- Sign-on -----------------------------------------------------------------------------

// The directory of the installation whose configuration the commands read: --exedir, or the
// configuration directory of the program (its own directory, /etc/zorvet for the package).
QString installationDirectory(const Args& a);

// Signs the engine on to the data of a command: to the server of --server, or else to the
// workgroup file `workgroup`. The login is --account with --password; without --password, the
// installation's (installationDirectory) when it names that server or that workgroup file. On a
// server an installation naming another server leaves the connection string's own login; for a
// workgroup file it is an error, and so is an installation signing on as another account than
// --account. Without an account, the workgroup file's only one. Throws platform::Error (number
// 0) saying what is missing.
void signOn(const Args& a, const QString& workgroup);

// The file of `dir` whose name is `upperName` upper-cased ("" none).
QString fileIn(const QString& dir, const QString& upperName);

// "=" or a postgresql:// URI: a connection string rather than a directory.
bool isServer(const QString& s);

}  // namespace cli
