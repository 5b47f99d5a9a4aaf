#pragma once
// The data-directory dialog: asks for the directory of the shared files, writes the four file
// paths and the directory into the configuration file and tells the examinee to start again.
// The packaged program never opens it (startup shows frmnotset instead).
#include "ui/screen.h"

class QLabel;
class QLineEdit;
class QPushButton;

class Frmpath : public platform::Screen {
    Q_OBJECT
public:
    // kiosk: the workstation runs as the only program of a kiosk (KIOSK=1, the kiosk session, the
    // packaged program): the dialog has no «Обзор…», whose file dialog could rename, delete and
    // make files anywhere the account may; the directory is typed.
    explicit Frmpath(platform::Services& s, bool kiosk = false, QWidget* parent = nullptr);

    // The handlers, as the buttons run them.
    void Cmdpathedit_Click();
    void CmdpathOK_Click();
    void Cmdpathclose_Click();

    // The directory of a chosen file: the path without its last "/" and file name.
    static QString directoryOf(const QString& fullPath);

private:
    QLabel* Lblpath = nullptr;
    QLineEdit* Txtpath = nullptr;
    QPushButton* Cmdpathedit = nullptr;
    QPushButton* CmdpathOK = nullptr;
    QPushButton* Cmdpathclose = nullptr;
    bool kiosk_ = false;
};
