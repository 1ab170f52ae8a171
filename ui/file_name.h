#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string_view>

namespace telvara {

// A file's name as the system has it: bytes, whatever their encoding, passed on unchanged.
// Made from a QString only where the name was typed as text (the locale's encoding).
class FileName {
public:
    FileName() = default;
    FileName(const QString& text) : bytes_(QFile::encodeName(text)) {}  // NOLINT: text names convert
    FileName(const char* bytes) : bytes_(bytes) {}                        // NOLINT: so do literal ones
    static FileName FromBytes(QByteArray bytes)
    {
        FileName name;
        name.bytes_ = std::move(bytes);
        return name;
    }

    const QByteArray& Bytes() const { return bytes_; }
    bool isEmpty() const { return bytes_.isEmpty(); }
    // The name as it is shown to the user: see ShownText.
    QString Shown() const;

    friend bool operator==(const FileName& a, const FileName& b) { return a.bytes_ == b.bytes_; }

private:
    QByteArray bytes_;
};

// Bytes from outside (a file's name, a system message that holds one) made fit for a line
// on a terminal or in a box: valid UTF-8 stays as it is, and each control character
// (newline and escape included) and each byte that is not UTF-8 is written as \n, \t or \xHH,
// so that a name can neither break the line nor drive the terminal. A backslash is doubled.
QString ShownText(std::string_view bytes);
inline QString ShownText(const QByteArray& bytes)
{
    return ShownText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

inline QString FileName::Shown() const
{
    return ShownText(bytes_);
}

}  // namespace telvara
