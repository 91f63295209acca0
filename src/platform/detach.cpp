#include "platform/detach.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define LUNVERIS_HAS_CXXABI 1
#endif

namespace lunveris {

namespace {

QByteArray readableTypeName(const std::type_info &type)
{
#ifdef LUNVERIS_HAS_CXXABI
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled != nullptr) {
        return QByteArray(demangled.get());
    }
#endif
    return QByteArray(type.name());
}

// The dynamic type of the exception being handled; what() is deliberately never read.
QByteArray currentExceptionTypeName()
{
#ifdef LUNVERIS_HAS_CXXABI
    if (const std::type_info *type = abi::__cxa_current_exception_type()) {
        return readableTypeName(*type);
    }
    return QByteArrayLiteral("unknown");
#else
    try {
        throw;
    } catch (const std::exception &error) {
        return readableTypeName(typeid(error));
    } catch (...) {
        return QByteArrayLiteral("a non-standard exception");
    }
#endif
}

QCoro::Task<void> runDetached(QCoro::Task<void> task, QString context)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUnhandledException(context);
    }
}

} // namespace

void detach(QCoro::Task<void> task, QString context)
{
    // The returned task is dropped on purpose: the coroutine keeps running and frees itself at its end.
    runDetached(std::move(task), std::move(context));
}

void reportUnhandledException(QStringView context) noexcept
{
    try {
        qWarning("Unhandled exception (%s) in \"%s\"", currentExceptionTypeName().constData(),
                 qUtf8Printable(context.toString()));
    } catch (...) {
        // Nothing is left to report with; the rule is that nothing escapes.
    }
}

QString handledExceptionTypeName()
{
    return QString::fromUtf8(currentExceptionTypeName());
}

} // namespace lunveris
