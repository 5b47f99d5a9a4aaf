#pragma once
// Installation settings, in a file of their own beside the executable (zorvinst.ini):
// the scrambler key, the seeding start argument, the engine account, where printouts go, and how
// a changed examinee password is stored.
#include "store/passwords.h"
#include <QString>

struct Installation {
    QString scrambleKey;    // SCRAMBLEKEY: 8 Latin letters
    int startArgument = 0;  // SEEDSTART: a negative whole number
    QString account;        // ACCOUNT: 11 lower-case Latin letters
    QString printPdfDir;    // PRINTPDF: when set, printouts go to PDF files in this folder
    QString locale;         // LOCALE: formats of another locale (empty: Russian)
    // PASSWORDHASH: "argon2id" stores a changed examinee password hashed; empty (the default)
    // stores it as typed, as the administration program reads it.
    passwords::Storage passwordStorage = passwords::Storage::Plain;
    QString server;             // SERVER: a database server's connection string (empty: the data files)
    int reconnectSeconds = 30;  // RECONNECT: how long a lost server is retried before Retry/Cancel
    bool kiosk = false;         // KIOSK=1: every screen full-screen and frameless, wherever the program runs
    // PRESENTATION=review: on the test screen the options keep the order of their first display,
    // a revisited question shows the answer recorded for it, and leaving a question whose answer
    // was changed but not recorded asks first. Off (any other value): every display draws afresh.
    bool reviewPresentation = false;
    // TIMEWARNINGS=0: the test screen says nothing when the time left crosses 10 and 5 minutes
    // of the whole test or 30 seconds of a question. On by default (any other value).
    bool timeWarnings = true;

    static QString filePath();  // Clszorvconf::directory() + "/zorvinst.ini"
    // Reads the file; returns false (and *error) when it is missing or unreadable.
    bool read(QString* error = nullptr);
    bool write(QString* error = nullptr) const;
    // The same with another file.
    bool read(const QString& path, QString* error = nullptr);
    bool write(const QString& path, QString* error) const;
};
