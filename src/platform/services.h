#pragma once
// The small services object handed to every screen: message boxes, file dialog, clock, event
// pump, generator, formats, printer, document service, navigation, the retry rule's waiting
// note, computer name. It is also what the retry rule asks of the program (RetryHost).
// Tests build one with the scripted and test implementations (tests/support).
#include "platform/clock.h"
#include "platform/documents.h"
#include "platform/filedialog.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/navigator.h"
#include "platform/printer.h"
#include "platform/pump.h"
#include "platform/retryhost.h"
#include "platform/rnd.h"
#include "platform/waitnote.h"
#include <exception>

namespace platform {

struct Services : RetryHost {
    Messages* messages = nullptr;
    FileDialog* fileDialog = nullptr;
    Clock* clock = nullptr;
    EventPump* pump = nullptr;
    Rnd* rnd = nullptr;  // the program's one generator
    SystemFormats* formats = nullptr;
    Printer* printer = nullptr;
    DocumentService* documents = nullptr;
    Navigator* nav = nullptr;
    WaitNote* waitNote = nullptr;  // "Ожидание базы данных …" while the retry rule waits
    QString computerName;          // the host name, "неизвестно" when unknown
    // The screen width, in pixels, that the test screen lays its controls out for; 0 (the
    // program) asks the window system for the primary screen's. Tests set the size they run.
    int screenWidth = 0;

    // RetryHost over the members above; a missing member makes its part do nothing (no box
    // answers Cancel).
    void reportError(const QString& text) override;
    bool askRetry(const QString& text) override;
    bool canPause() const override { return clock && pump; }
    void pause(qint64 ms) override;
    void showNote(qint64 waitedMs) override;
    void hideNote() override;
    qint64 elapsedMs() const override { return clock ? clock->elapsedMs() : 0; }
    float draw() override;
};

// The host name, or "неизвестно" when the system gives none.
QString hostComputerName();

// Shows "Ошибка N : text" for an uncaught error.
void reportUncaught(Services& s, const std::exception& e);

}  // namespace platform
