#pragma once
// An install step that failed; the text says what and where, for the user's error box.

#include <QString>

#include <stdexcept>

namespace kx::setup {

class ESetupError : public std::runtime_error {
public:
    explicit ESetupError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

} // namespace kx::setup
