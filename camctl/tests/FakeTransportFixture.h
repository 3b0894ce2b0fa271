/*
 * Test base that, before each test, points the library name ZEVUSB.dll at the recording transport
 * and clears its state, then drops the override and clears again afterwards. Calls and Answer
 * shorten the record and script calls.
 */
#pragma once

#include <gtest/gtest.h>

#include "camctl/tests/FakeTransport.h"
#include "platform/win/Library.h"

namespace celvix::camctl::testing {

// Every test of the library talks to the recording transport.
class FakeTransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(fakeusb::LibraryPath().empty());
        library::SetOverride("ZEVUSB.dll", fakeusb::LibraryPath());
        fakeusb::Reset();
    }
    void TearDown() override {
        library::ClearOverrides();
        fakeusb::Reset();
    }

    static std::vector<fakeusb::Call> Calls() { return fakeusb::Calls(); }
    static void Answer(fakeusb::Kind kind, bool ok, std::vector<uint8_t> bytes = {}) {
        fakeusb::QueueAnswer(kind, fakeusb::Answer{ok, std::move(bytes)});
    }
};

}  // namespace celvix::camctl::testing
