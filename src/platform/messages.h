#pragma once
// Message boxes with the fixed Russian texts. Screens reach them through Services, so tests
// answer them with ScriptedMessages; the real boxes are ui/messages.h.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QWidget;

namespace platform {

enum class Choice {
    Ok,
    Retry,
    Cancel,
    Yes,
    No
};

class Messages {
public:
    virtual ~Messages() = default;
    // An information box with an OK button.
    virtual void ok(const QString& text) = 0;
    // The retry box: critical icon, Retry and Cancel.
    virtual Choice retryCancel(const QString& text) = 0;
    // A question with the buttons "Да" and "Нет" (Нет the default): Yes or No.
    virtual Choice yesNo(const QString& text) = 0;
    // The parent that boxes are centred on (may be null).
    void setParent(QWidget* w) { parent_ = w; }

protected:
    QWidget* parent_ = nullptr;
};

// For tests: records every box and answers retry boxes from a queue (Retry when it runs dry,
// unless defaultChoice says otherwise). onBox runs while a box is "open".
class ScriptedMessages final : public Messages {
public:
    void ok(const QString& text) override;
    Choice retryCancel(const QString& text) override;
    Choice yesNo(const QString& text) override;

    QStringList shown;           // every text, in order; retry boxes prefixed "retry: ",
                                 // questions "yesno: "
    std::deque<Choice> answers;  // answers for retry boxes
    Choice defaultChoice = Choice::Retry;
    std::deque<Choice> yesNoAnswers;            // answers for questions; Yes when it runs dry
    std::function<void(const QString&)> onBox;  // called for each box before it "closes"
    void clear() {
        shown.clear();
        answers.clear();
        yesNoAnswers.clear();
    }
};

}  // namespace platform
