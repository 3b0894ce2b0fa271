#pragma once

// How ZEVCAM reaches the USB transport: by the transport's program name at the moment of each
// call, so a transport that is missing (or replaced in a test) is simply not there for the call.

#include <cstdint>

#include "usb/ProductTable.h"

namespace celvix::camctl {

// The transport's export `name`, or null when the library or the export cannot be found. The
// library is never released: the transport keeps its open devices in it.
void* TransportExport(const char* name);

template <typename Function>
Function* Bind(const char* name) {
    return reinterpret_cast<Function*>(TransportExport(name));
}

// The per-product slot of an identification string, -1 when it names no product.
inline int SlotOf(const char* id) {
    return celvix::usb::ProductSlot(id);
}

}  // namespace celvix::camctl
