/*
 * Checks that an exception thrown while an event is delivered is caught and ends up as exactly one
 * error-box message. The message carries the exception's text and the caption "Celvix", and
 * sendEvent returns false for that event.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <cstdlib>
#include <stdexcept>

#include "platform/widgets/Application.h"
#include "platform/widgets/Prompts.h"

namespace {

class Throwing : public QObject {
  public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("event failed");
        }
        return QObject::event(event);
    }
};

}  // namespace

TEST(Application, AnExceptionFromEventDeliveryIsShownInTheErrorBox) {
    // The last argument 0 keeps any platform the environment already names; offscreen needs no
    // display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "platform_application_tests";
    char* argv[] = {name, nullptr};
    celvix::Application application(argc, argv);
    celvix::PromptRecorder prompts;
    Throwing target;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "event failed");
    EXPECT_EQ(prompts.messages[0].caption, "Celvix");
}
