/*
 * A GoogleTest suite that drives the registry only through the WinUSB-style calls, with FakeDevice
 * back ends. PathOf performs the two-call detail lookup a transport would make and destroys its
 * list each time; Opened pairs CreateFileA with WinUsb_Initialize and releases them in reverse
 * order. The Registry fixture attaches fakes and detaches everything at teardown, since the
 * registry is shared by the whole process. The tests cover lookup order and snapshots, malformed
 * records, leak counters, per-device routing, time-outs under the virtual clock, cancellation,
 * detach, concurrent pipes, pipe checks and stall policy.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/winusb/DeviceRegistry.h"
#include "platform/winusb/tests/FakeDevice.h"

namespace {

using namespace celvix::winusb;
using celvix::winusb::testing::FakeDevice;
using celvix::winusb::testing::MakeGuid;
using RealClock = std::chrono::steady_clock;

const GUID kClassA = MakeGuid(0xA);
const GUID kClassB = MakeGuid(0xB);

// The device path of member `index` of a class, as the transport finds it.
std::string PathOf(const GUID& interfaceClass, DWORD index) {
    // Both flags are needed; without DIGCF_DEVICEINTERFACE the lookup fails.
    HDEVINFO set =
        SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    std::string path;
    // An index past the class's members fails with ERROR_NO_MORE_ITEMS and leaves the path empty,
    // which tests compare against "".
    if (SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data) != 0) {
        DWORD required = 0;
        // The first call has no buffer and only reports the size needed.
        EXPECT_EQ(SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr), 0);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<char> buffer(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        // 5 is the packed record's size (four-byte field plus one character), not the size of the
        // larger buffer.
        detail->cbSize = 5;
        EXPECT_NE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, nullptr), 0);
        // The path string starts right after the four-byte size field.
        path = buffer.data() + sizeof(DWORD);
    } else {
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    }
    // Destroying every list keeps DeviceInfoListCount at zero after each lookup.
    EXPECT_NE(SetupDiDestroyDeviceInfoList(set), 0);
    return path;
}

// An open device file with its interface, closed by the destructor unless closed before.
struct Opened {
    HANDLE file = INVALID_HANDLE_VALUE;
    WINUSB_INTERFACE_HANDLE usb = nullptr;

    // When the path is empty or stale CreateFileA fails, file stays INVALID_HANDLE_VALUE and usb
    // stays null.
    explicit Opened(const GUID& interfaceClass, DWORD index = 0) {
        std::string path = PathOf(interfaceClass, index);
        file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_NE(WinUsb_Initialize(file, &usb), 0);
        }
    }
    ~Opened() { Close(); }
    // Frees the interface before closing its file, and resets each member so a second Close, or
    // the destructor after one, does nothing.
    void Close() {
        if (usb != nullptr) {
            WinUsb_Free(usb);
            usb = nullptr;
        }
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
    }
    // The policy value is a four-byte time in milliseconds.
    void SetTimeout(uint8_t pipe, ULONG ms) const {
        EXPECT_NE(WinUsb_SetPipePolicy(usb, pipe, PIPE_TRANSFER_TIMEOUT, sizeof ms, &ms), 0);
    }
    // The setup Length is set to the buffer's size so both agree.
    BOOL Control(uint8_t type, uint8_t request, std::vector<uint8_t>& data) const {
        WINUSB_SETUP_PACKET setup{type, request, 0, 0, static_cast<USHORT>(data.size())};
        ULONG done = 0;
        return WinUsb_ControlTransfer(usb, setup, data.data(), static_cast<ULONG>(data.size()), &done,
                                      nullptr);
    }
    // Takes the vector by value so callers can pass a brace list.
    BOOL Write(uint8_t pipe, std::vector<uint8_t> data) const {
        ULONG done = 0;
        return WinUsb_WritePipe(usb, pipe, data.data(), static_cast<ULONG>(data.size()), &done, nullptr);
    }
    BOOL Read(uint8_t pipe, std::vector<uint8_t>& data, ULONG* done = nullptr) const {
        ULONG ignored = 0;
        return WinUsb_ReadPipe(usb, pipe, data.data(), static_cast<ULONG>(data.size()),
                               done ? done : &ignored, nullptr);
    }
};

class Registry : public ::testing::Test {
  protected:
    // The registry is per process, so devices left attached would show up in the next test's
    // lookups.
    void TearDown() override { DetachAll(); }

    std::shared_ptr<FakeDevice> AttachFake(const GUID& interfaceClass, const std::string& name,
                                           DeviceId* id = nullptr) {
        auto device = std::make_shared<FakeDevice>(interfaceClass, name);
        DeviceId attached = Attach(device);
        EXPECT_NE(attached, kNoDevice);
        if (id != nullptr) {
            *id = attached;
        }
        return device;
    }

    // Polls real time in 1 ms steps for up to 5 s; used so a cancelling action only runs once the
    // read is inside the device.
    static void WaitForRunningTransfers(size_t count) {
        auto until = RealClock::now() + std::chrono::seconds(5);
        while (RunningTransferCount() < count && RealClock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(RunningTransferCount(), count);
    }
};

TEST_F(Registry, LookupListsPresentDevicesOfTheClassInAttachOrder) {
    DeviceId first = kNoDevice, other = kNoDevice, second = kNoDevice;
    AttachFake(kClassA, "first", &first);
    AttachFake(kClassB, "other", &other);
    AttachFake(kClassA, "second", &second);

    // Only class A members count for class A indices; the class B device in between does not shift
    // them.
    EXPECT_EQ(PathOf(kClassA, 0), DevicePathOf(first));
    EXPECT_EQ(PathOf(kClassA, 1), DevicePathOf(second));
    EXPECT_EQ(PathOf(kClassA, 2), "");
    EXPECT_EQ(PathOf(kClassB, 0), DevicePathOf(other));
    EXPECT_EQ(PathOf(MakeGuid(0xC), 0), "");
    EXPECT_NE(DevicePathOf(first), DevicePathOf(second));

    // A snapshot keeps the device it listed; the file of a detached device no longer opens.
    HDEVINFO before = SetupDiGetClassDevsA(&kClassA, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    std::string firstPath = DevicePathOf(first);
    ASSERT_TRUE(Detach(first));
    // Detaching twice fails the second time.
    EXPECT_FALSE(Detach(first));
    EXPECT_EQ(PathOf(kClassA, 0), DevicePathOf(second));
    EXPECT_EQ(PathOf(kClassA, 1), "");
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    // The list taken before the detach still has a member at index 1, the detached device.
    EXPECT_NE(SetupDiEnumDeviceInterfaces(before, nullptr, &kClassA, 1, &data), 0);
    EXPECT_NE(SetupDiDestroyDeviceInfoList(before), 0);
    EXPECT_EQ(CreateFileA(firstPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // Attached again, it comes last.
    DeviceId again = kNoDevice;
    // Reattached under the same name it gets a new id and is listed after "second", at index 1.
    AttachFake(kClassA, "first", &again);
    EXPECT_EQ(PathOf(kClassA, 1), DevicePathOf(again));
    // Every list made above, including the snapshot, was destroyed.
    EXPECT_EQ(DeviceInfoListCount(), 0u);
}

TEST_F(Registry, LookupRefusesMalformedRecords) {
    AttachFake(kClassA, "device");
    // A missing class and a missing DIGCF_DEVICEINTERFACE are both refused.
    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_DEVICEINTERFACE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetupDiGetClassDevsA(&kClassA, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);

    HDEVINFO set = SetupDiGetClassDevsA(&kClassA, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    // 3 is not the record's size, so the enumeration refuses it.
    data.cbSize = 3;
    EXPECT_EQ(SetupDiEnumDeviceInterfaces(set, nullptr, &kClassA, 0, &data), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    data.cbSize = sizeof data;
    ASSERT_NE(SetupDiEnumDeviceInterfaces(set, nullptr, &kClassA, 0, &data), 0);

    std::vector<char> buffer(1024);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = 8;  // not the record's size
    EXPECT_EQ(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, 1024, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    detail->cbSize = 5;
    // A valid record but an 8-byte buffer, too small for the path.
    EXPECT_EQ(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_NE(SetupDiDestroyDeviceInfoList(set), 0);
    // A destroyed list cannot be destroyed again or enumerated.
    EXPECT_EQ(SetupDiDestroyDeviceInfoList(set), 0);
    EXPECT_EQ(SetupDiEnumDeviceInterfaces(set, nullptr, &kClassA, 0, &data), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, ReopeningAThousandTimesLeavesOneHandleOpen) {
    DeviceId id = kNoDevice;
    AttachFake(kClassA, "device", &id);
    HANDLE file = INVALID_HANDLE_VALUE;
    WINUSB_INTERFACE_HANDLE usb = nullptr;
    // Each cycle releases the previous handles before opening new ones, so a leak would show as a
    // count above 1.
    for (int cycle = 0; cycle < 1000; ++cycle) {
        if (file != INVALID_HANDLE_VALUE) {
            ASSERT_NE(WinUsb_Free(usb), 0);
            ASSERT_NE(CloseHandle(file), 0);
        }
        std::string path = DevicePathOf(id);
        file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ASSERT_NE(WinUsb_Initialize(file, &usb), 0);
    }
    EXPECT_EQ(OpenFileCount(id), 1u);
    EXPECT_EQ(ClaimedInterfaceCount(id), 1u);

    // A file closed without freeing its interface shows as a claimed interface.
    EXPECT_NE(CloseHandle(file), 0);
    EXPECT_EQ(OpenFileCount(id), 0u);
    EXPECT_EQ(ClaimedInterfaceCount(id), 1u);
    std::vector<uint8_t> data(4);
    ULONG done = 0;
    // With its file closed the interface still exists but refuses transfers with
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(WinUsb_ReadPipe(usb, 0x81, data.data(), 4, &done, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_NE(WinUsb_Free(usb), 0);
    EXPECT_EQ(ClaimedInterfaceCount(id), 0u);

    // Stale handles are refused, never reused.
    EXPECT_EQ(CloseHandle(file), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WinUsb_Free(usb), 0);
    // INVALID_HANDLE_VALUE itself is refused.
    EXPECT_EQ(CloseHandle(INVALID_HANDLE_VALUE), 0);
}

// Both devices share a class and a name; the per-device control counts show each handle reaches
// only its own device.
TEST_F(Registry, TwoDevicesOfOneClassOpenSeparately) {
    auto first = AttachFake(kClassA, "same");
    auto second = AttachFake(kClassA, "same");
    Opened a(kClassA, 0), b(kClassA, 1);
    std::vector<uint8_t> data(2);
    EXPECT_NE(a.Control(0x40, 0x10, data), 0);
    EXPECT_NE(b.Control(0x40, 0x11, data), 0);
    EXPECT_NE(b.Control(0x40, 0x12, data), 0);
    EXPECT_EQ(first->ControlCount(), 1);
    EXPECT_EQ(second->ControlCount(), 2);
}

// For interrupt IN the expected wait is the policy capped at 5000 ms: 1200 stays 1200, 60000
// becomes 5000. Policies are set only on 0x81 and persist, so the first three cases run with none.
TEST_F(Registry, ControlAndInterruptTransfersTimeOutAfterFiveSeconds) {
    struct Case {
        const char* what;
        ULONG policyMs;  // 0: no policy
        uint64_t expectedMs;
        std::function<BOOL(const Opened&)> transfer;
    };
    auto control = [](const Opened& o) {
        std::vector<uint8_t> data(10);
        return o.Control(0xC0, 0xC2, data);
    };
    auto interruptOut = [](const Opened& o) { return o.Write(0x01, {0x00}); };
    auto interruptIn = [](const Opened& o) {
        std::vector<uint8_t> data(4);
        return o.Read(0x81, data);
    };
    const Case cases[] = {
        {"control", 0, 5000, control},
        {"interrupt out", 0, 5000, interruptOut},
        {"interrupt in", 0, 5000, interruptIn},
        {"interrupt in, shorter policy", 1200, 1200, interruptIn},
        {"interrupt in, longer policy", 60000, 5000, interruptIn},
    };
    auto device = AttachFake(kClassA, "frozen");
    // Frozen, every transfer waits at its start until its deadline.
    device->SetFrozen(true);
    Opened opened(kClassA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t pipe = 0x81;
        if (c.policyMs != 0) {
            opened.SetTimeout(pipe, c.policyMs);
        }
        // The test clock starts at 100 000 ms in each case; the elapsed test time must equal the
        // expected limit while real time stays under one second.
        celvix::clock::VirtualTimeScope time(100'000);
        auto realStart = RealClock::now();
        EXPECT_EQ(c.transfer(opened), 0);
        EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
        EXPECT_EQ(celvix::clock::NowMs() - 100'000, c.expectedMs);
        EXPECT_LT(RealClock::now() - realStart, std::chrono::seconds(1));
    }
}

TEST_F(Registry, BulkReadWaitsAsLongAsThePipeAllows) {
    auto device = AttachFake(kClassA, "slow");
    Opened opened(kClassA);
    celvix::clock::VirtualTimeScope time(0);

    // No policy: the read waits past the control time-out until the data come.
    std::thread feeder([&] {
        Sleep(60'000);
        device->PushBulk(std::vector<uint8_t>(16, 0x5A));
    });
    std::vector<uint8_t> data(16);
    ULONG done = 0;
    EXPECT_NE(opened.Read(0x82, data, &done), 0);
    feeder.join();
    EXPECT_EQ(done, 16u);
    EXPECT_GE(celvix::clock::NowMs(), 60'000u);

    // With a time-out the read gives up at its deadline.
    opened.SetTimeout(0x82, 10'000);
    uint64_t start = celvix::clock::NowMs();
    // The earlier read consumed all 16 bytes, so nothing is queued and the read runs to its
    // deadline.
    EXPECT_EQ(opened.Read(0x82, data, &done), 0);
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(celvix::clock::NowMs() - start, 10'000u);
    EXPECT_EQ(done, 0u);
}

TEST_F(Registry, BulkReadEndsAtOnceWhenItsDeviceOrHandleGoesAway) {
    struct Case {
        const char* what;
        DWORD expectedError;
        std::function<void(Opened&, DeviceId)> action;
    };
    // A detach reports ERROR_DEVICE_NOT_CONNECTED; closing, freeing or aborting reports
    // ERROR_OPERATION_ABORTED.
    const Case cases[] = {
        {"device detached", ERROR_DEVICE_NOT_CONNECTED, [](Opened&, DeviceId id) { Detach(id); }},
        {"file closed", ERROR_OPERATION_ABORTED, [](Opened& o, DeviceId) { CloseHandle(o.file); }},
        {"interface freed", ERROR_OPERATION_ABORTED, [](Opened& o, DeviceId) { WinUsb_Free(o.usb); }},
        {"pipe aborted", ERROR_OPERATION_ABORTED, [](Opened& o, DeviceId) { WinUsb_AbortPipe(o.usb, 0x82); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceId id = kNoDevice;
        AttachFake(kClassA, "camera", &id);
        Opened opened(kClassA);
        BOOL result = 1;
        DWORD error = 0;
        RealClock::time_point ended;
        std::thread reader([&] {
            // 4096 bytes are never queued and no policy is set, so only the action can end this
            // read.
            std::vector<uint8_t> data(4096);
            result = opened.Read(0x82, data);
            error = GetLastError();
            ended = RealClock::now();
        });
        // Waiting until the read is inside the device makes the action cancel a running transfer
        // rather than one not yet begun.
        WaitForRunningTransfers(1);
        auto acted = RealClock::now();
        c.action(opened, id);
        reader.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, c.expectedError);
        // Measured in real time: the read must end within 500 ms of the action.
        EXPECT_LT(ended - acted, std::chrono::milliseconds(500));
        opened.Close();
        // Each case starts from an empty registry, and the counters prove nothing was leaked
        // whatever the action released.
        DetachAll();
        EXPECT_EQ(OpenFileCount(), 0u);
        EXPECT_EQ(ClaimedInterfaceCount(), 0u);
    }
}

TEST_F(Registry, TransfersAfterDetachFailWithoutReachingTheDevice) {
    DeviceId id = kNoDevice;
    auto device = AttachFake(kClassA, "camera", &id);
    Opened opened(kClassA);
    ASSERT_TRUE(Detach(id));
    std::vector<uint8_t> data(4);
    // Neither transfer reaches the device, as its control count of 0 shows.
    EXPECT_EQ(opened.Control(0x40, 0xB3, data), 0);
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(opened.Read(0x81, data), 0);
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(device->ControlCount(), 0);
    // The handles stay counted until the program releases them.
    EXPECT_EQ(OpenFileCount(id), 1u);
    opened.Close();
    EXPECT_EQ(OpenFileCount(id), 0u);
    EXPECT_EQ(ClaimedInterfaceCount(id), 0u);
}

// A 64 KiB bulk read stays pending while 200 rounds of interrupt write, interrupt read and control
// request complete; RunningTransferCount still 1 afterwards shows none of them is left waiting.
TEST_F(Registry, InterruptTrafficRunsDuringABulkRead) {
    auto device = AttachFake(kClassA, "camera");
    Opened opened(kClassA);
    std::vector<uint8_t> frame(64 * 1024);
    BOOL readResult = 0;
    std::thread reader([&] { readResult = opened.Read(0x82, frame); });
    WaitForRunningTransfers(1);
    for (int i = 0; i < 200; ++i) {
        ASSERT_NE(opened.Write(0x01, {0x01, static_cast<uint8_t>(i), 0x80}), 0);
        std::vector<uint8_t> report(4);
        ASSERT_NE(opened.Read(0x81, report), 0);
        std::vector<uint8_t> code(10);
        ASSERT_NE(opened.Control(0xC0, 0xC2, code), 0);
        // The fake fills IN control data with the request byte.
        EXPECT_EQ(code[0], 0xC2);
    }
    EXPECT_EQ(RunningTransferCount(), 1u);
    // Exactly the frame's size is queued, which completes the read.
    device->PushBulk(std::vector<uint8_t>(frame.size(), 7));
    reader.join();
    EXPECT_NE(readResult, 0);
    EXPECT_EQ(frame.back(), 7);
    EXPECT_EQ(device->Written().size(), 200u);
}

TEST_F(Registry, PipesAreCheckedAndAStallHaltsAPipeWithoutAutoClear) {
    auto device = AttachFake(kClassA, "camera");
    Opened opened(kClassA);
    std::vector<uint8_t> data(8);

    // Only the device's own pipes, each in its own direction.
    EXPECT_EQ(opened.Read(0x86, data), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 0x81 is IN and 0x01 is OUT, so each is refused in the other direction.
    EXPECT_EQ(opened.Write(0x81, {1}), 0);
    EXPECT_EQ(opened.Read(0x01, data), 0);
    UCHAR on = 1;
    // AUTO_CLEAR_STALL is refused on an unknown pipe and with a four-byte value instead of one
    // byte.
    EXPECT_EQ(WinUsb_SetPipePolicy(opened.usb, 0x86, AUTO_CLEAR_STALL, 1, &on), 0);
    EXPECT_EQ(WinUsb_SetPipePolicy(opened.usb, 0x01, AUTO_CLEAR_STALL, 4, &on), 0);
    // The setup asks for 8 bytes but the buffer length is 4, with no lengthTransferred; the call
    // is refused.
    EXPECT_EQ(WinUsb_ControlTransfer(opened.usb, WINUSB_SETUP_PACKET{0x40, 1, 0, 0, 8}, data.data(), 4,
                                     nullptr, nullptr),
              0);

    // A stall on the control pipe never halts it.
    EXPECT_EQ(opened.Control(0x40, FakeDevice::kStallRequest, data), 0);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    // The next control request on the same pipe succeeds.
    EXPECT_NE(opened.Control(0x40, 0x01, data), 0);

    // Without AUTO_CLEAR_STALL a stalled pipe stays halted.
    EXPECT_EQ(opened.Write(0x01, {FakeDevice::kStallRequest}), 0);
    // The halted pipe fails this write before it reaches the device, so nothing is recorded.
    EXPECT_EQ(opened.Write(0x01, {0x02}), 0);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_TRUE(device->Written().empty());

    // With it only the stalled transfer fails.
    EXPECT_NE(WinUsb_SetPipePolicy(opened.usb, 0x01, AUTO_CLEAR_STALL, 1, &on), 0);
    EXPECT_EQ(opened.Write(0x01, {FakeDevice::kStallRequest}), 0);
    EXPECT_NE(opened.Write(0x01, {0x02}), 0);
    // Only the {0x02} write was recorded; the stalled one never is.
    EXPECT_EQ(device->Written().size(), 1u);
}

}  // namespace
