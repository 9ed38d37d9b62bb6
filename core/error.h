#pragma once
// One exception type for the whole program: logic throws it, the window edge or medorin-cli
// catches it once and shows message() (Russian, for the user) with detail() beneath.
#include <QString>
#include <exception>
#include <string>

namespace medorin {

enum class ErrorCode {
    Database,   // a statement or the connection failed
    NotFound,   // a row, file or item that must exist does not
    BadInput,   // the user's or a caller's value is not acceptable
    FileFormat, // a file is not what it should be (damaged, wrong type, protected)
    Encoding,   // text that cp1251 cannot hold
    Io,         // reading or writing a file or folder failed
    Network,    // HTTP or another peer failed
    Busy,       // the home is in use by another running program
    Internal,
};

class Error : public std::exception {
public:
    Error(ErrorCode code, QString message, QString detail = {})
        : m_code(code), m_message(std::move(message)), m_detail(std::move(detail)),
          m_what((m_detail.isEmpty() ? m_message : m_message + QStringLiteral(": ") + m_detail).toStdString()) {}

    ErrorCode code() const { return m_code; }
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    // message and detail in one line, as the command line prints it
    QString fullText() const { return QString::fromStdString(m_what); }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    ErrorCode m_code;
    QString m_message;
    QString m_detail;
    std::string m_what;
};

} // namespace medorin
