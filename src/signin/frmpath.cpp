#include "signin/frmpath.h"
#include "startup/clszorvconf.h"
#include "startup/startup.h"
#include "startup/textcodec.h"
#include "store/schema.h"
#include "ui/look.h"
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Frmpath::Frmpath(platform::Services& s, bool kiosk, QWidget* parent)
    : platform::Screen(s, QStringLiteral("Frmpath"), parent), kiosk_(kiosk) {
    setWindowTitle(QStringLiteral("Параметры"));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    Lblpath =
        new QLabel(QStringLiteral("Каталог с файлами баз данных и файлами документов \"сложных\" вопросов: "), central);
    Lblpath->setObjectName(QStringLiteral("Lblpath"));
    layout->addWidget(Lblpath);

    auto* row = new QHBoxLayout;
    Txtpath = new QLineEdit(central);
    Txtpath->setObjectName(QStringLiteral("Txtpath"));
    Txtpath->setMinimumWidth(360);
    row->addWidget(Txtpath, 1);
    Cmdpathedit = new QPushButton(QStringLiteral("&Обзор ..."), central);
    Cmdpathedit->setObjectName(QStringLiteral("Cmdpathedit"));
    row->addWidget(Cmdpathedit);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CmdpathOK = new QPushButton(QStringLiteral("OK"), central);
    CmdpathOK->setObjectName(QStringLiteral("CmdpathOK"));
    CmdpathOK->setDefault(true);
    buttons->addWidget(CmdpathOK);
    Cmdpathclose = new QPushButton(QStringLiteral("&Закрыть"), central);
    Cmdpathclose->setObjectName(QStringLiteral("Cmdpathclose"));
    buttons->addWidget(Cmdpathclose);
    layout->addLayout(buttons);
    setCentralWidget(central);

    platform::look::pressOnEnter(this);
    platform::look::labelled(Lblpath, Txtpath,
                             kiosk_ ? QStringLiteral("Каталог данных")
                                    : QStringLiteral("Каталог данных; можно ввести или выбрать кнопкой «Обзор»"));
    if (kiosk_) {
        Cmdpathedit->hide();
        Cmdpathedit->setEnabled(false);
    }
    platform::look::described(Cmdpathedit, QStringLiteral("Выбрать каталог данных"));
    platform::look::described(CmdpathOK, QStringLiteral("Записать каталог в файл параметров"));
    platform::look::described(Cmdpathclose, QStringLiteral("Закрыть, ничего не записывая"));
    on(Cmdpathedit, &QPushButton::clicked, [this] { Cmdpathedit_Click(); });
    on(CmdpathOK, &QPushButton::clicked, [this] { CmdpathOK_Click(); });
    on(Cmdpathclose, &QPushButton::clicked, [this] { Cmdpathclose_Click(); });

    // Loading: the dialog opens on the directory saved last.
    Clszorvconf conf;
    conf.readfromfile();
    Txtpath->setText(conf.pathpicture());
}

QString Frmpath::directoryOf(const QString& fullPath) {
    const QString name = QFileInfo(fullPath).fileName();
    const qsizetype keep = fullPath.size() - (name.size() + 1);
    return keep > 0 ? fullPath.left(keep) : QString();
}

void Frmpath::Cmdpathedit_Click() {
    if (kiosk_) return;  // no file dialog in the kiosk
    std::optional<QString> chosen;
    try {
        chosen = s_.fileDialog->openFile(this, Txtpath->text());
    } catch (const std::exception&) {
        s_.messages->ok(QStringLiteral("Неизвестная ошибка открытия каталога"));
        return;
    }
    if (!chosen) return;  // cancelled: nothing changes, nothing is shown
    const QString path = *chosen;
    if (path.isEmpty() || QFileInfo(path).fileName().isEmpty() || !path.contains(u'/')) {
        s_.messages->ok(QStringLiteral("Неизвестная ошибка открытия каталога"));
        return;
    }
    Txtpath->setText(directoryOf(path));
}

namespace {
// A directory as a shell word the administrator may paste (quoted unless it needs no quoting).
QString shellWord(const QString& s) {
    if (s.isEmpty()) return QStringLiteral("КАТАЛОГ");
    bool plain = true;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() || QStringLiteral("/._-+,:@%").contains(c))) plain = false;
    if (plain) return s;
    QString q = s;
    q.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + q + u'\'';
}
}  // namespace

void Frmpath::CmdpathOK_Click() {
    if (Clszorvconf::systemInstallation()) {
        // The package's configuration belongs to the administrator; the examinee's account cannot
        // write it, and the dialog stays so that it can be closed.
        s_.messages->ok(QStringLiteral("Каталог ") + Clszorvconf::directory() +
                        QStringLiteral(" недоступен для записи: параметры программы, установленной из пакета, "
                                       "записывает администратор командой\nzorvet-db install --system ") +
                        shellWord(Txtpath->text()));
        return;
    }
    Clszorvconf conf;
    conf.readfromfile();  // keeps passwordbase
    if (conf.unreadable()) {
        // The file holds the engine password, which could not be read: writing the new paths
        // would replace it with nothing.
        s_.messages->ok(textcodec::unreadableText(Clszorvconf::filePath()) +
                        QStringLiteral(" Файл не изменен: пароль базы данных (PASSWORDBASE) в нем был бы потерян."));
        return;
    }
    const QString dir = Txtpath->text();
    // The files under the names they have on disk, whatever their letter case (start-up
    // accepts any), so that the paths written name them on a file system that tells case apart.
    using namespace store::schema;
    conf.setdsn(dataFilePath(dir, kTestFile));
    conf.setdsn1(dataFilePath(dir, kAnswersFile));
    conf.setdsn2(dataFilePath(dir, kPicturesFile));
    conf.setsystemdatabase(dataFilePath(dir, kWorkgroupFile));
    conf.setpathpicture(dir);
    const QString file = Clszorvconf::filePath();
    QString error;
    if (!conf.savetofile(&error)) {
        // The dialog stays, so the examinee may close it or try again; the old file is whole.
        s_.messages->ok(QStringLiteral("Не удалось записать файл ") + file + QStringLiteral(" (") + error +
                        QStringLiteral("). Прежние параметры не изменены."));
        return;
    }
    s_.messages->ok(QStringLiteral("Введенная информация записана в файл ") + file +
                    QStringLiteral(". Для проверки правильности запустите программу еще раз. При необходимости файл ") +
                    file + QStringLiteral(" можно отредактировать вручную."));
    leave();
}

void Frmpath::Cmdpathclose_Click() { leave(); }
