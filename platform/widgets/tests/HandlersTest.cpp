/*
 * Tests handlers::Connect, which runs slot code through handlers::Run so that an exception leaving
 * a slot becomes an error-box message instead of unwinding into Qt. It also tests the nesting
 * depth Run keeps, the AfterOutermost callbacks that fire when the outermost Run returns, and
 * PromptRecorder. PromptRecorder stands in for the prompt service while it lives and puts back the
 * one before when it goes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <stdexcept>

#include "platform/widgets/Handlers.h"
#include "platform/widgets/Prompts.h"

namespace handlers = celvix::handlers;
using celvix::PromptRecorder;

TEST(Handlers, AnExceptionLeavingAHandlerIsShownAndGoesNoFurther) {
    PromptRecorder prompts;
    QCheckBox box;
    handlers::Connect(&box, &QCheckBox::toggled, &box, [](bool) { throw std::runtime_error("disk full"); });
    // A slot taking fewer arguments than the signal is accepted. A thrown value that is no
    // std::exception still becomes a message, with empty text.
    handlers::Connect(&box, &QCheckBox::toggled, &box, [] { throw 42; });
    EXPECT_NO_THROW(box.setChecked(true));
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].text, "disk full");
    EXPECT_EQ(prompts.messages[0].caption, "Celvix");
    EXPECT_EQ(prompts.messages[1].text, "");
    // The depth returns to 0 after both throws, so no failed handler leaves the count raised.
    EXPECT_EQ(handlers::Depth(), 0);
}

TEST(Handlers, HandlerArgumentsArePassedOn) {
    QCheckBox box;
    std::vector<bool> seen;
    handlers::Connect(&box, &QCheckBox::toggled, &box, [&](bool on) { seen.push_back(on); });
    box.setChecked(true);
    box.setChecked(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(Handlers, AfterOutermostRunsOnlyWhenTheOutermostHandlerReturns) {
    std::vector<std::string> events;
    int id = handlers::AfterOutermost([&] { events.push_back("after"); });
    handlers::Run([&] {
        events.push_back("outer");
        // The inner Run sees depth 2; "after" must not appear here, only once the outer Run
        // returns.
        handlers::Run([&] { events.push_back("inner depth " + std::to_string(handlers::Depth())); });
        events.push_back("outer again");
    });
    handlers::RemoveAfterOutermost(id);
    // Once removed, the callback is not called by later Runs, so "after" appears only once.
    handlers::Run([] {});
    EXPECT_EQ(events, (std::vector<std::string>{"outer", "inner depth 2", "outer again", "after"}));
}

TEST(Prompts, TheRecorderAnswersInOrderAndRestoresTheServiceBefore) {
    PromptRecorder outer;
    {
        PromptRecorder inner;
        // Answers are taken in order: the open dialog gets the path, and the save dialog gets
        // nullopt.
        inner.fileAnswers = {QString("/tmp/a.PLN"), std::nullopt};
        celvix::FileDialogRequest request{"Open", "/tmp", "", "Planner File (*.PLN)", "PLN"};
        EXPECT_EQ(celvix::Prompts().OpenFileName(request), QString("/tmp/a.PLN"));
        EXPECT_EQ(celvix::Prompts().SaveFileName(request), std::nullopt);
        EXPECT_EQ(celvix::Prompts().SelectFolder("Folder", "/tmp"), std::nullopt);
        EXPECT_TRUE(celvix::Prompts().OpenUrl("https://example.org/"));
        EXPECT_EQ(inner.fileRequests.size(), 2u);
        EXPECT_EQ(inner.openedUrls, std::vector<QString>{"https://example.org/"});
    }
    // With the inner recorder gone, the outer one is the service again and records this message.
    celvix::Prompts().ShowMessage("text", "ERROR");
    ASSERT_EQ(outer.messages.size(), 1u);
    EXPECT_EQ(outer.messages[0].caption, "ERROR");
}
