#pragma once

// How a camera puts an image on the wire. Each model family reads its sensor out in its own
// order; an encoder turns the image a camera sees into the lead samples and image samples it
// sends, which the program's conversion turns back into the image.

#include <cstdint>
#include <memory>
#include <span>

#include "sim/camera/FrameContent.h"
#include "sim/camera/ProductProfiles.h"
#include "sim/camera/RegisterSettings.h"
#include "sim/encoders/Readout.h"

namespace celvix::sim {

struct ImageSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

class FrameEncoder {
  public:
    virtual ~FrameEncoder() = default;
    // The image, in final pixel order, whose readout these settings ask for.
    virtual ImageSize ImageSizeFor(const RegisterSettings& registers) const = 0;
    // Writes the lead samples and the image in readout order into `out`, which holds exactly
    // registers.PayloadBytes() bytes. `image` has the size ImageSizeFor gave.
    virtual void Encode(const Image& image, const RegisterSettings& registers, uint32_t serial,
                        std::span<uint8_t> out) const = 0;
};

// Lead samples (LeadValue) then the image line after line, LineSize × LineCount samples in the
// given byte order.
class PlainEncoder : public FrameEncoder {
  public:
    explicit PlainEncoder(bool bigEndian) : bigEndian_(bigEndian) {}
    ImageSize ImageSizeFor(const RegisterSettings& registers) const override;
    void Encode(const Image& image, const RegisterSettings& registers, uint32_t serial,
                std::span<uint8_t> out) const override;

  private:
    bool bigEndian_;
};

// The readout order of a model family (sim/encoders): the image is the one the program's
// conversion makes of the frame, shared out over the samples the conversion adds up. A shape the
// family's readout does not have is sent as a PlainEncoder(true) sends it.
class ReadoutEncoder : public FrameEncoder {
  public:
    explicit ReadoutEncoder(ReadoutFamily family) : family_(family) {}
    ImageSize ImageSizeFor(const RegisterSettings& registers) const override;
    void Encode(const Image& image, const RegisterSettings& registers, uint32_t serial,
                std::span<uint8_t> out) const override;

  private:
    ReadoutFamily family_;
    PlainEncoder plain_{true};
};

// The encoder a camera of this family starts with.
std::shared_ptr<const FrameEncoder> DefaultEncoderFor(ModelFamily family);

}  // namespace celvix::sim
