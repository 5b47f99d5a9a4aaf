#pragma once
// The configuration file zorvconf.ini beside the executable: six text properties.
#include <QString>

class Clszorvconf {
public:
    // The directory of the file; the executable's directory unless set (tests).
    static void setDirectory(const QString& dir);
    static QString directory();
    // Where a program whose executable lies in exeDir keeps its configuration. A program
    // installed from the package (its executable in ROOT/usr/bin) reads ROOT/etc/zorvet, where
    // only the administrator writes; a program anywhere else reads the files beside itself.
    static QString directoryFor(const QString& exeDir);
    // The package's configuration directory for a tool in exeDir: ROOT/etc/zorvet when exeDir is
    // ROOT/usr/bin, /etc/zorvet otherwise.
    static QString systemDirectoryFor(const QString& exeDir);
    // Sets the directory by that rule (the program and the tool at their start).
    static void useDirectoryOf(const QString& exeDir);
    // The configuration in use is the package's: the program may not write it.
    static bool systemInstallation();
    static QString filePath();  // directory() + "/zorvconf.ini"

    void setdsn(const QString& strdsn) { dsn_ = strdsn; }
    QString dsn() const { return dsn_; }
    void setdsn1(const QString& strdsn1) { dsn1_ = strdsn1; }
    QString dsn1() const { return dsn1_; }
    void setdsn2(const QString& strdsn2) { dsn2_ = strdsn2; }
    QString dsn2() const { return dsn2_; }
    void setpathpicture(const QString& strpathpicture) { pathpicture_ = strpathpicture; }
    QString pathpicture() const { return pathpicture_; }
    void setsystemdatabase(const QString& strsystemdatabase) { systemdatabase_ = strsystemdatabase; }
    QString systemdatabase() const { return systemdatabase_; }
    void setpasswordbase(const QString& strpasswordbase) { passwordbase_ = strpasswordbase; }
    QString passwordbase() const { return passwordbase_; }

    // Fills the properties from the file. Returns false when the file is missing, or when it
    // cannot be read as text (unreadable() then tells so): the caller reports it and ends the
    // program, and nothing may be written back over it.
    // A file this account may not read (a member of another group than the package's
    // configuration's) counts as unreadable too, with noAccess() set.
    bool readfromfile();
    bool unreadable() const { return unreadable_; }
    bool noAccess() const { return noAccess_; }
    // True when path, or the directory that holds it, refuses this account (EACCES).
    static bool accessDenied(const QString& path);
    // "Нет доступа к файлу PATH: ..." with its remedy, for a file accessDenied() tells of.
    static QString noAccessText(const QString& path);
    // Reads from text already in memory (the parsing rules of readfromfile; fuzzing, tests).
    // False, with the properties unchanged, when the content is no text (textcodec::decodeFile).
    bool readfromtext(const QByteArray& content);
    // Writes the six lines (CR LF) to a new file and renames it over the old one. Returns false
    // with *error set when the file cannot be written; the old file is then left whole.
    bool savetofile(QString* error = nullptr);
    // The same into another file (the data-directory tool writes a workstation's configuration).
    bool savetofile(const QString& path, QString* error);

private:
    QString dsn_, dsn1_, dsn2_, pathpicture_, systemdatabase_, passwordbase_;
    bool unreadable_ = false;
    bool noAccess_ = false;
};
