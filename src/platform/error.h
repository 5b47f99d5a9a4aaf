#pragma once
// An error with a number and a Russian text, in the manner of the database engine's errors.
// Every layer throws this type; screen handlers catch it through guard() (screen.h).
#include <QString>
#include <exception>
#include <string>

namespace platform {

class Error : public std::exception {
public:
    Error(int number, QString text) : number_(number), text_(std::move(text)), what_(text_.toStdString()) {}
    int number() const { return number_; }
    const QString& text() const { return text_; }
    // The error as a box or a log line shows it: "Ошибка N : text".
    QString message() const {
        return QStringLiteral("Ошибка ") + QString::number(number_) + QStringLiteral(" : ") + text_;
    }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int number_;
    QString text_;
    std::string what_;
};

}  // namespace platform
