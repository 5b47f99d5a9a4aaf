#pragma once
// The small non-modal note that the retry rule shows while it waits for another workstation's
// lock: "Ожидание базы данных …" with the seconds waited, so the screen never looks hung. It
// takes no input and no focus; the screen under it stays as it is (ui/waitnote.h).
#include <QString>
#include <QtGlobal>

namespace platform {

class WaitNote {
public:
    virtual ~WaitNote() = default;
    // Shows the note, or changes its text when it is shown already.
    virtual void show(const QString& text) = 0;
    virtual void hide() = 0;
};

// The note's text for the time waited so far: "Ожидание базы данных … N с".
QString waitNoteText(qint64 waitedMs);

}  // namespace platform
