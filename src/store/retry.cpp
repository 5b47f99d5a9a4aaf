#include "store/retry.h"
#include "store/engine.h"

namespace store {

bool RetryGuard::step(const std::function<void()>& fn) {
    for (;;) {
        try {
            fn();
            return true;
        } catch (const platform::Error& e) {
            ++counter_;
            ++failures_;
            if (kind_ == RetryKind::Reporting && s_.messages)
                s_.messages->ok(QStringLiteral("Ошибка ") + QString::number(e.number()) + QStringLiteral(" : ") + e.text());
            if (counter_ > 5) {
                ++boxes_;
                const platform::Choice c = s_.messages ? s_.messages->retryCancel(e.text()) : platform::Choice::Cancel;
                if (c == platform::Choice::Cancel) return false;
                counter_ = 1;
            }
            if (s_.pump) s_.pump->processEvents();
            if (kind_ == RetryKind::Quiet) DBEngine::instance().Idle(1);
            platform::Rnd& rnd = s_.rnd ? *s_.rnd : platform::programRnd();
            const int d = int(rnd.draw() * 3000 + 1000);
            if (s_.pump) s_.pump->wait(retryPauseMs(d, counter_), platform::Input::Blocked);
        }
    }
}

} // namespace store
