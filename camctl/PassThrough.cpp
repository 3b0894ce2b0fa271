// Exports that hand a call straight to the transport export of the same name.

#include <array>

#include "camctl/Transport.h"
#include "camctl/ZevCam.h"

using celvix::camctl::Bind;

namespace {

using IdCall = uint8_t(const char*);
using ControlCall = uint8_t(const char*, uint8_t, uint8_t, uint8_t*);
using ControlCallEx = uint8_t(const char*, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t*);
using InterruptCall = uint8_t(const char*, uint8_t, uint8_t*);
using BlockReadCall = uint8_t(const char*, uint32_t, uint32_t, uint8_t*);
using ProgressReadCall = uint8_t(const char*, uint32_t, uint32_t, uint8_t*, int32_t*);

// A missing transport or export makes the call a failure that touches nothing.
template <typename Function, typename... Args>
uint8_t Forward(const char* name, Args... args) {
    // Bind resolves the export by name on every call, so a transport that appears or disappears
    // between calls is seen at once; null means the library or the export was not found.
    Function* function = Bind<Function>(name);
    // A null export gives 0, the failure result these exports share, and the arguments are never
    // passed on, so buffers and progress stay as the caller left them.
    return function == nullptr ? 0 : function(args...);
}

// One byte per product slot, zero until setShareByte writes it, kept for the life of the library
// and never sent to the transport.
std::array<uint8_t, celvix::usb::kSlotCount> shareBytes{};

}  // namespace

// This export and the ones down to readUSB2 pass their arguments unchanged and in order to the
// transport export named in the string, returning its result.
uint8_t checkCamera(const char* id) {
    return Forward<IdCall>("ZEVUSB_Check", id);
}
uint8_t openCamera(const char* id) {
    return Forward<IdCall>("ZEVUSB_Open", id);
}
uint8_t closeCamera(const char* id) {
    return Forward<IdCall>("ZEVUSB_Close", id);
}

uint8_t vendTXD(const char* id, uint8_t request, uint8_t length, uint8_t* buffer) {
    return Forward<ControlCall>("ZEVUSB_vTXD", id, request, length, buffer);
}

uint8_t vendRXD(const char* id, uint8_t request, uint8_t length, uint8_t* buffer) {
    return Forward<ControlCall>("ZEVUSB_vRXD", id, request, length, buffer);
}

// index comes before value both here and in the transport call; both are uint16_t, so a swap at
// either end would not be caught by the types.
uint8_t vendTXD_Ex(const char* id, uint8_t request, uint8_t length, uint16_t index, uint16_t value,
                   uint8_t* buffer) {
    return Forward<ControlCallEx>("ZEVUSB_vTXD_Ex", id, request, length, index, value, buffer);
}

uint8_t vendRXD_Ex(const char* id, uint8_t request, uint8_t length, uint16_t index, uint16_t value,
                   uint8_t* buffer) {
    return Forward<ControlCallEx>("ZEVUSB_vRXD_Ex", id, request, length, index, value, buffer);
}

uint8_t sendInterrupt(const char* id, uint8_t length, uint8_t* buffer) {
    return Forward<InterruptCall>("ZEVUSB_iTXD", id, length, buffer);
}

uint8_t getFromInterrupt(const char* id, uint8_t length, uint8_t* buffer) {
    return Forward<InterruptCall>("ZEVUSB_iRXD", id, length, buffer);
}

uint8_t readUSB2B(const char* id, uint32_t blockSize, uint32_t blockCount, uint8_t* buffer,
                  int32_t* progress) {
    return Forward<ProgressReadCall>("ZEVUSB_readUSB2B", id, blockSize, blockCount, buffer, progress);
}

uint8_t readUSB2(const char* id, uint32_t blockSize, uint32_t blockCount, uint8_t* buffer) {
    return Forward<BlockReadCall>("ZEVUSB_readUSB2", id, blockSize, blockCount, buffer);
}

// Reads one block through the plain readUSB2 export: size becomes the block size and the count is
// fixed at 1, so size 4096 asks the transport for one 4096-byte block.
uint8_t readUSB2_OnePackage3(const char* id, uint32_t size, uint8_t* buffer) {
    return Forward<BlockReadCall>("ZEVUSB_readUSB2", id, size, uint32_t{1}, buffer);
}

// An id naming no product gives 0, which cannot be told apart from a slot whose byte is 0.
uint8_t getShareByte(const char* id) {
    int slot = celvix::camctl::SlotOf(id);
    return slot < 0 ? 0 : shareBytes[static_cast<size_t>(slot)];
}

// An id naming no product is ignored, so a later getShareByte with it still gives 0.
void setShareByte(const char* id, uint8_t value) {
    int slot = celvix::camctl::SlotOf(id);
    if (slot >= 0) {
        shareBytes[static_cast<size_t>(slot)] = value;
    }
}
