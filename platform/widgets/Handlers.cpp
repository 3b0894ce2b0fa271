/*
 * Runs event handlers behind a barrier that shows any escaped exception in the error box, and
 * counts their nesting in depth. When the outermost Run returns, RunAfterOutermost calls every
 * registered callback in id order, each behind the same barrier. Callbacks stay registered until
 * they are removed.
 */
#include "platform/widgets/Handlers.h"

#include <exception>
#include <map>

#include "platform/widgets/Prompts.h"

namespace celvix::handlers {
namespace {

int depth = 0;
int nextCallbackId = 1;

std::map<int, std::function<void()>>& Callbacks() {
    static std::map<int, std::function<void()>> callbacks;
    return callbacks;
}

void RunAfterOutermost() {
    // Copied: a callback may add or remove callbacks.
    auto callbacks = Callbacks();
    for (auto& [id, callback] : callbacks) {
        // A callback removed by an earlier one in this pass is skipped. One added during the pass
        // waits for the next outermost return.
        if (Callbacks().contains(id)) {
            try {
                callback();
            } catch (const std::exception& error) {
                ShowException(QString::fromUtf8(error.what()));
            } catch (...) {
                ShowException(QString());
            }
        }
    }
}

}  // namespace

void ShowException(const QString& text) {
    try {
        Prompts().ShowMessage(text, "Celvix");
    } catch (...) {
        // Nothing more can be done about an error box that fails.
    }
}

void Run(const std::function<void()>& handler) {
    ++depth;
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QString());
    }
    // depth drops before the callbacks run, so Depth() reads 0 inside them.
    --depth;
    if (depth == 0) {
        RunAfterOutermost();
    }
}

int Depth() {
    return depth;
}

int AfterOutermost(std::function<void()> callback) {
    // Ids start at 1 and go up by one with each registration.
    int id = nextCallbackId++;
    Callbacks().emplace(id, std::move(callback));
    return id;
}

void RemoveAfterOutermost(int id) {
    Callbacks().erase(id);
}

}  // namespace celvix::handlers
