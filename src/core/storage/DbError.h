#pragma once

#include <QString>

#include <stdexcept>

// An error of the database engine (or of the data layer), carrying the
// engine's own message, which the window that started the work shows as is.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
