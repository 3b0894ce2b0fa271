#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <type_traits>
#include <utility>

namespace celvix::handlers {

// Runs one event handler. An exception that leaves it is shown in the program's error box
// (caption "Celvix") and goes no further; any other thrown value is shown with an empty text.
void Run(const std::function<void()>& handler);

// Handlers running now on this thread, nested ones included (0 when none runs).
int Depth();

// Shows an error that no handler caught, as the application does for an exception.
void ShowException(const QString& text);

// Called each time the outermost running handler has returned. Returns an id for Remove.
int AfterOutermost(std::function<void()> callback);
void RemoveAfterOutermost(int id);

// Runs `handler` through Run with all of `args`, or with none when it takes none. A function
// template, not a branch inside the generic lambda below: Clang 14 compiles both branches there.
template <typename Handler, typename... Args>
void RunWithArguments(const Handler& handler, Args&&... args) {
    if constexpr (std::is_invocable_v<const Handler&, Args...>) {
        Run([&] { handler(args...); });
    } else {
        Run([&] { handler(); });
    }
}

// Connects `signal` to `handler`, run through Run. The handler may take fewer arguments than
// the signal carries: all of them, or none (a `toggled(bool)` to a handler of one `bool` or of none).
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection Connect(Sender* sender, Signal signal, const QObject* context, Handler handler) {
    return QObject::connect(sender, signal, context, [handler = std::move(handler)](auto&&... args) {
        RunWithArguments(handler, args...);
    });
}

// Connects `signal` to a handler method of no arguments, run through Run.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection Connect(Sender* sender, Signal signal, Receiver* receiver,
                                void (Receiver::*method)()) {
    return Connect(sender, signal, receiver, [receiver, method] { (receiver->*method)(); });
}

}  // namespace celvix::handlers
