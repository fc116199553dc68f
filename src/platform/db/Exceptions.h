#pragma once

#include <QString>
#include <QStringList>

#include <exception>

// The exception family of the data layer. Every exception carries a user-readable message;
// callers show message() (what() is the same text in UTF-8 for generic handlers).
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& message() const { return message_; }
    void setMessage(const QString& message);
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A text or number that cannot be read as the requested value (dates, GUIDs, hex...).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Failures of Variant operations.
class EVariantError : public Exception {
public:
    using Exception::Exception;
};

// A Variant cannot be converted to the requested type ("Could not convert variant of type
// (String) into type (Double)"). This is the distinct conversion error callers may catch to
// mean "does not match" (e.g. Locate) while other errors propagate.
class EVariantTypeCastError : public EVariantError {
public:
    using EVariantError::EVariantError;
};

// An operation that is not defined for the operand types (comparing a GUID with a number...).
class EVariantInvalidOpError : public EVariantError {
public:
    using EVariantError::EVariantError;
};

// An integer result or conversion that does not fit its type.
class EVariantOverflowError : public EVariantError {
public:
    using EVariantError::EVariantError;
};

// Division by zero in Variant arithmetic.
class EZeroDivide : public Exception {
public:
    using Exception::Exception;
};

// A failed QN_ASSERT: an internal invariant of the program was broken.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// An exception that carries named string parameters beside its message (the driver adds
// the statement, the database name...). Names are matched case-insensitively; the first
// matching entry wins.
class ECustomException : public Exception {
public:
    explicit ECustomException(const QString& message);
    ECustomException(const QString& message, const QString& name, const QString& value);

    QString param(const QString& name) const;
    void setParam(const QString& name, const QString& value);
    const QStringList& names() const { return names_; }
    const QStringList& values() const { return values_; }

private:
    int indexOf(const QString& name) const;

    QStringList names_;
    QStringList values_;
};

namespace tavrel::detail {
[[noreturn]] void assertionFailed(const char* message, const char* file, int line);
[[noreturn]] void assertionFailed(const QString& message, const char* file, int line);
} // namespace tavrel::detail

// The core's assertion: always checked (also in release builds) and raised as
// EAssertionFailed with "<message> (<file>, line <n>)" so the caller can show it.
#define QN_ASSERT(cond)                                                                            \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::tavrel::detail::assertionFailed("Assertion failure", __FILE__, __LINE__);            \
    } while (false)

#define QN_ASSERT_MSG(cond, msg)                                                                   \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::tavrel::detail::assertionFailed((msg), __FILE__, __LINE__);                          \
    } while (false)
