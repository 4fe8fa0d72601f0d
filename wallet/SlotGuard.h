#pragma once

#include <QDebug>

#include <exception>
#include <utility>

// Runs the work of a slot that the socket or the event loop calls: a failure is written to the
// log and goes no further, as nothing can catch it beyond the slot.
template <typename Work>
void logFailures(char const* what, Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
    } catch (std::exception const& failure) {
        qWarning().noquote() << what << "failed:" << failure.what();
    } catch (...) {
        qWarning().noquote() << what << "failed";
    }
}
