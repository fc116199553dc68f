/*
 * Implements the data layer's exception base, which keeps its message both as a QString and as
 * UTF-8 bytes, the parameter-carrying ECustomException, and the throwing helpers behind QN_ASSERT
 * and QN_ASSERT_MSG.
 */
#include "platform/db/Exceptions.h"

// Members initialize in declaration order, so utf8_ is built from message_ after the move. what()
// returns a pointer into utf8_, which stays valid as long as the exception lives.
Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

void Exception::setMessage(const QString& message) {
    message_ = message;
    // Re-encoding here keeps what() in step with message() after every change.
    utf8_ = message_.toUtf8();
}

ECustomException::ECustomException(const QString& message) : Exception(message) {}

ECustomException::ECustomException(const QString& message, const QString& name,
                                   const QString& value)
    : Exception(message) {
    setParam(name, value);
}

// A linear scan that ignores case and returns the first match, or -1 when the name is absent.
int ECustomException::indexOf(const QString& name) const {
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ECustomException::param(const QString& name) const {
    const int i = indexOf(name);
    return i < 0 ? QString() : values_[i];
}

// names_ and values_ are parallel lists in which one index is one parameter. A repeated name, in
// any case, overwrites the first entry's value instead of adding a second entry.
void ECustomException::setParam(const QString& name, const QString& value) {
    const int i = indexOf(name);
    if (i < 0) {
        names_.append(name);
        values_.append(value);
    } else {
        values_[i] = value;
    }
}

namespace tavrel::detail {

void assertionFailed(const QString& message, const char* file, int line) {
    // Only the file's own name: build folders say nothing to the user.
    QString name = QString::fromUtf8(file);
    // When there is no '/', lastIndexOf gives -1 and mid(0) keeps the whole text;
    // "src/platform/db/X.cpp" becomes "X.cpp".
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    throw EAssertionFailed(
        QStringLiteral("%1 (%2, line %3)").arg(message, name, QString::number(line)));
}

void assertionFailed(const char* message, const char* file, int line) {
    assertionFailed(QString::fromUtf8(message), file, line);
}

} // namespace tavrel::detail
