/*
 * Checks the camera model table and the capture, preview and focus columns it points to, both
 * against each other and against the buffer sizes. Every row must be found by its name, and each
 * button's dispatch list must name each model once, with the routine that the row gives it. Every
 * offered binning must have a frame whose packet-rounded transfer and whose conversion fit the
 * capture buffer, and every rectangle must lie within its frame. Helpers clip rectangles to a
 * frame, count the bytes of a transfer in whole packets, and ask whether any model that uses a
 * routine offers a bin.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/main/Acquisition.h"
#include "app/main/AppState.h"
#include "app/main/CameraModels.h"
#include "app/main/Capture.h"

namespace {

using celvix::PixelRect;
using celvix::Rect16;
using celvix::models::FindModel;
using celvix::models::FrameSize;
using celvix::models::ModelNameIn;
using celvix::models::ModelNameIs;
using celvix::models::ModelProfile;
using celvix::models::ModelProfiles;

// The bin index is zero-based, so index 0 is labelled "bin 1", matching the 1 x 1 naming.
std::string Where(const ModelProfile& profile, size_t binIndex) {
    return std::string(profile.name) + " bin " + std::to_string(binIndex + 1);
}

// Copies the fields one for one, so that PixelRect's clipping and emptiness tests can be applied
// to a table rectangle.
PixelRect ToPixels(const Rect16& rect) {
    return PixelRect{rect.x, rect.y, rect.width, rect.height};
}

// What a reader of the rectangle sees on the frame: the part inside it.
PixelRect SeenOn(const Rect16& rect, const FrameSize& frame) {
    return ToPixels(rect).ClippedTo(frame.width, frame.height);
}

// A dispatcher's list must name models of the table, each once.
void ExpectNamesExistingModels(const char* list, std::span<const std::string_view> names) {
    // Failures carry the list's name. An unknown name and a repeated name are reported separately,
    // so a repeated unknown name fails twice.
    SCOPED_TRACE(list);
    std::set<std::string_view> seen;
    for (std::string_view name : names) {
        EXPECT_NE(FindModel(name), nullptr) << name;
        EXPECT_TRUE(seen.insert(name).second) << name << " twice";
    }
}

TEST(ModelNames, MatchWholeNamesWithoutRegardToCase) {
    struct Case {
        std::string_view cameraModel;
        std::string_view name;
        bool matches;
    };
    // Only a whole name matches. A prefix ("ZEV5" for "ZEV5L"), a longer name, the empty string
    // and a trailing space all fail, while letter case is ignored.
    const Case cases[] = {
        {"ZEV6L", "ZEV6L", true}, {"zev6l", "ZEV6L", true},  {"Zev6Pro", "ZEV6PRO", true},
        {"ZEV5", "ZEV5L", false}, {"ZEV5L", "ZEV5", false},  {"ZEV6", "ZEV6PRO", false},
        {"", "ZEV5", false},      {"ZEV000", "ZEV5", false}, {"ZEV5 ", "ZEV5", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelNameIs(c.cameraModel, c.name), c.matches) << c.cameraModel << " / " << c.name;
    }
    // ModelNameIn matches a name against any entry of the list in the same way, and an empty list
    // matches nothing.
    const std::string_view list[] = {"ZEV7PRO", "ZEV7"};
    EXPECT_TRUE(ModelNameIn("zev7", list));
    EXPECT_FALSE(ModelNameIn("ZEV7P", list));
    EXPECT_FALSE(ModelNameIn("ZEV7", {}));
}

TEST(ModelTable, RowsAreFoundByNameAndNoPlaceholderHasOne) {
    // Pins the row count. The scan-order and capture-list size checks below compare against this
    // same table size.
    ASSERT_EQ(ModelProfiles().size(), 23u);
    for (const ModelProfile& profile : ModelProfiles()) {
        // Address equality proves FindModel returns a pointer into the table itself, and
        // ModelIndex equals the row's position, taken as a pointer difference from data().
        EXPECT_EQ(FindModel(profile.name), &profile);
        EXPECT_EQ(celvix::models::ModelIndex(profile), &profile - ModelProfiles().data());
    }
    EXPECT_EQ(FindModel("zevr9k"), FindModel("ZEVR9K"));
    // The kNoModel placeholder, the empty name and a name outside the table all give nullptr.
    EXPECT_EQ(FindModel(celvix::models::kNoModel), nullptr);
    EXPECT_EQ(FindModel(""), nullptr);
    EXPECT_EQ(FindModel("ZEV6S"), nullptr);
}

TEST(ModelTable, NamesItemsAndIdentificationStringsAreDistinct) {
    std::set<std::string_view> names, items, ids;
    for (const ModelProfile& profile : ModelProfiles()) {
        SCOPED_TRACE(std::string(profile.name));
        // A false second member of insert's result means the value was already present in another
        // row.
        EXPECT_TRUE(names.insert(profile.name).second);
        EXPECT_TRUE(items.insert(profile.menuItem).second);
        EXPECT_TRUE(ids.insert(profile.cameraId).second);
        // Only the first five characters select the product; the rest is "-0".
        ASSERT_EQ(profile.cameraId.size(), 7u);
        EXPECT_EQ(profile.cameraId.substr(5), "-0");
        EXPECT_EQ(profile.scanCaption.front(), '[');
        EXPECT_EQ(profile.scanCaption.back(), ']');
    }
}

TEST(ModelTable, EveryDispatcherListNamesExistingModels) {
    // Distinct existing names plus a size equal to the table's means the scan order lists every
    // row exactly once.
    ExpectNamesExistingModels("scan", celvix::models::ScanOrder());
    EXPECT_EQ(celvix::models::ScanOrder().size(), ModelProfiles().size());

    // The capture button calls, for every model, the routine of the model's row, and each
    // routine once.
    std::vector<std::string_view> captureNames;
    std::set<int> routines;
    // Each dispatch entry pairs one capture routine with the model names it serves. A repeated
    // routine fails the set insertion.
    for (const celvix::capture::DispatchTest& test : celvix::capture::DispatchTests()) {
        EXPECT_TRUE(routines.insert(int(test.routine)).second) << int(test.routine);
        for (std::string_view name : test.Names()) {
            captureNames.push_back(name);
            // Unknown names are skipped here; ExpectNamesExistingModels below reports them.
            if (const ModelProfile* profile = FindModel(name)) {
                ASSERT_NE(profile->capture, nullptr) << name;
                EXPECT_EQ(profile->capture->routine, test.routine) << name;
            }
        }
    }
    ExpectNamesExistingModels("capture", captureNames);
    // With no repeats and a count equal to the table's, every model sits in exactly one list. The
    // routine count check then means every routine has a list.
    EXPECT_EQ(captureNames.size(), ModelProfiles().size());
    EXPECT_EQ(routines.size(), size_t(celvix::models::kCaptureRoutineCount));
}

TEST(ModelTable, EveryBinAModelOffersHasAFrameThatFitsTheCaptureBuffer) {
    for (const ModelProfile& profile : ModelProfiles()) {
        const auto& row = profile.selection;
        // Index 0 is the 1 x 1 bin; the message says a selection moves the check there, so every
        // row must offer it.
        EXPECT_TRUE(row.bins[0]) << profile.name << " lacks 1x1, where a selection moves the check";
        for (size_t i = 0; i < row.bins.size(); ++i) {
            if (!row.bins[i]) {
                continue;
            }
            SCOPED_TRACE(Where(profile, i));
            ASSERT_TRUE(profile.captureFrame[i].has_value());
            const FrameSize frame = *profile.captureFrame[i];
            EXPECT_GT(frame.width, 0);
            EXPECT_GT(frame.height, 0);
            // Two bytes per pixel. Widening to size_t before multiplying keeps a large width times
            // height from overflowing the narrower field type.
            EXPECT_LE(size_t{frame.width} * frame.height * 2, celvix::kCaptureBufferBytes);
            // Capture needs an image area for every bin it can run.
            EXPECT_TRUE(row.imageArea[i].has_value());
        }
        const FrameSize preview = row.previewBitmap;
        EXPECT_GT(preview.width, 0) << profile.name;
        // The preview bitmap is checked for every row, whichever bins the row offers.
        EXPECT_LE(size_t{preview.width} * preview.height * 2, celvix::kPreviewBufferBytes) << profile.name;
    }
}

// Image areas lie inside their frames; overscan rectangles may reach past the edge, and their
// readers cut them there, but something of each must remain to be measured.
TEST(ModelTable, EveryRectangleFitsItsFrameOrIsClippedToIt) {
    for (const ModelProfile& profile : ModelProfiles()) {
        const auto& row = profile.selection;
        for (size_t i = 0; i < row.bins.size(); ++i) {
            // Every bin that has a frame is checked, including bins the row does not offer.
            if (!profile.captureFrame[i]) {
                continue;
            }
            SCOPED_TRACE(Where(profile, i));
            const FrameSize frame = *profile.captureFrame[i];
            if (const auto& area = row.imageArea[i]) {
                const PixelRect seen = SeenOn(*area, frame);
                // A clipped result equal to the original means the image area lies wholly inside
                // the frame.
                EXPECT_TRUE(seen.x == area->x && seen.y == area->y && seen.width == area->width &&
                            seen.height == area->height)
                    << "image area reaches past the frame";
                EXPECT_FALSE(ToPixels(*area).Empty());
            }
            if (const auto& overscan = row.overscan[i]) {
                // Overscan may be clipped, but it must keep some pixels on the frame.
                EXPECT_FALSE(SeenOn(*overscan, frame).Empty()) << "overscan lies outside the frame";
            }
        }
    }
}

TEST(ModelTable, ModelsWithoutAnImageAreaOfTheirOwnUseTheWholeFrame) {
    // For these models the image area at every offered bin must be exactly the whole frame,
    // starting at the origin.
    for (std::string_view name : {"ZEV63", "ZEV71", "ZEVR9K", "VRN9P"}) {
        const ModelProfile* profile = FindModel(name);
        ASSERT_NE(profile, nullptr);
        for (size_t i = 0; i < profile->selection.bins.size(); ++i) {
            if (!profile->selection.bins[i]) {
                continue;
            }
            SCOPED_TRACE(Where(*profile, i));
            // Dereferences without a check, relying on the rule, tested above, that every offered
            // bin has a frame.
            const FrameSize frame = *profile->captureFrame[i];
            EXPECT_EQ(profile->selection.imageArea[i], (Rect16{0, 0, frame.width, frame.height}));
        }
    }
}

// The packets a frame of this geometry takes, as the register block functions count them.
uint64_t TransferBytes(const celvix::models::CaptureGeometry& geometry, uint16_t lead) {
    // Two bytes for each of lineSize × lineCount samples plus the lead, rounded up to whole
    // packets. For example, lineSize 10, lineCount 3 and lead 2 give 64 bytes, which a 48-byte
    // packet size rounds up to 96.
    const uint64_t total = 2 * (uint64_t{geometry.lineSize} * geometry.lineCount + lead);
    const uint64_t packets = (total + geometry.packetSize - 1) / geometry.packetSize;
    return packets * geometry.packetSize;
}

// True when some model that runs the routine offers the bin.
bool SomeModelOffers(const celvix::models::CaptureColumns& columns, size_t binIndex) {
    for (const ModelProfile& profile : ModelProfiles()) {
        // Compares by address: a row's capture pointer names the columns of its routine.
        if (profile.capture == &columns && profile.selection.bins[binIndex]) {
            return true;
        }
    }
    return false;
}

TEST(CaptureColumns, EveryBranchFitsTheCaptureBufferAndItsConversionFitsTheTransfer) {
    using celvix::models::CaptureColumnsOf;
    using celvix::models::CaptureRoutine;
    using celvix::models::Conversion;
    // Routines are enumerated by casting 0 .. count-1, and the columns returned must carry the
    // same routine, so the columns table is indexed by routine.
    for (int r = 0; r < celvix::models::kCaptureRoutineCount; ++r) {
        const auto& columns = CaptureColumnsOf(CaptureRoutine(r));
        EXPECT_EQ(int(columns.routine), r);
        for (size_t i = 0; i < columns.bins.size(); ++i) {
            const auto& branch = columns.bins[i];
            if (!branch) {
                // A bin may lack a branch only when no model running this routine offers it.
                EXPECT_FALSE(SomeModelOffers(columns, i))
                    << columns.name << " bin " << i + 1 << " has no branch";
                continue;
            }
            SCOPED_TRACE(std::string(columns.name) + " bin " + std::to_string(i + 1));
            EXPECT_GT(branch->packetSize, 0u);
            // Each branch is checked once with its plain lead and once with its lead for the code
            // flag; an absent lead counts as 0.
            for (uint16_t lead : {branch->lead.value_or(0), branch->leadWithCodeFlag.value_or(0)}) {
                const uint64_t transfer = TransferBytes(*branch, lead);
                const uint64_t span =
                    celvix::capture::ConversionSpanBytes(branch->conversion, branch->frame, lead);
                EXPECT_LE(transfer, celvix::kCaptureBufferBytes);
                EXPECT_LE(span, celvix::kCaptureBufferBytes);
                // The frame shown lies within what the conversion leaves.
                EXPECT_LE(2 * uint64_t{branch->frame.width} * branch->frame.height, span);
                // A bin that a model offers converts only what arrived; the strip readouts that
                // none offers read more and get the rest zeroed.
                if (SomeModelOffers(columns, i)) {
                    EXPECT_LE(span, transfer);
                }
            }
            // The new layout and the ZEV7 show the frame as the lines arrived.
            if (columns.layout == celvix::models::RegisterLayout::New ||
                columns.routine == CaptureRoutine::Zev7) {
                EXPECT_EQ(branch->frame, (FrameSize{branch->lineSize, branch->lineCount}));
            }
            if (branch->conversion == Conversion::None) {
                // Only the new register layout may skip conversion.
                EXPECT_EQ(columns.layout, celvix::models::RegisterLayout::New);
            }
        }
    }
    // The largest transfer of all, that of the ZEV63 at 1 x 1.
    EXPECT_EQ(TransferBytes(*CaptureColumnsOf(CaptureRoutine::Zev63).bins[0], 0), 34'212'864u);
}

// The sizes a mode switch sets: every binning a model offers has one, the preview size is the
// preview bitmap the selection makes, and every focus frame holds the 800 x 200 focus window.
TEST(ViewFrames, EveryModeAModelOffersHasASize) {
    for (const ModelProfile& profile : ModelProfiles()) {
        // Each offered binning needs a view size, while a preview or focus size is optional per
        // row.
        for (size_t i = 0; i < celvix::models::kBinModes; ++i) {
            if (profile.selection.bins[i]) {
                EXPECT_TRUE(profile.view.capture[i]) << Where(profile, i);
            }
        }
        if (profile.view.preview) {
            EXPECT_EQ(*profile.view.preview, profile.selection.previewBitmap) << profile.name;
        }
        if (profile.view.focus) {
            EXPECT_GE(profile.view.focus->width, 800) << profile.name;
            EXPECT_GE(profile.view.focus->height, 200) << profile.name;
        }
    }
}

TEST(ViewFrames, SizesOfTheModesByModel) {
    // Takes a one-based bin, as the tests write it, and turns it into the array index.
    const auto capture = [](std::string_view model, int bin) {
        return FindModel(model)->view.capture[size_t(bin - 1)];
    };
    EXPECT_EQ(capture("ZEV2", 4), (FrameSize{528, 518}));
    EXPECT_EQ(capture("ZEV5", 3), (FrameSize{1194, 858}));
    EXPECT_EQ(capture("ZEV5L", 3), (FrameSize{1194, 858}));
    EXPECT_EQ(capture("ZEV63", 1), (FrameSize{4144, 4128}));
    // A bin without a size gives nullopt.
    EXPECT_EQ(capture("ZEV4", 3), std::nullopt);
    // The ZEV89's preview and its 4 x 4 capture differ; the ZEV5 and ZEV5L previews differ while
    // their captures agree.
    EXPECT_EQ(FindModel("ZEV89")->view.preview, (FrameSize{712, 560}));
    EXPECT_EQ(capture("ZEV89", 4), (FrameSize{768, 560}));
    EXPECT_NE(FindModel("ZEV5")->view.preview, FindModel("ZEV5L")->view.preview);
    EXPECT_EQ(FindModel("ZEV5")->view.capture, FindModel("ZEV5L")->view.capture);
    // Models without a mode keep the size in force.
    EXPECT_FALSE(FindModel("ZEV71")->view.preview);
    EXPECT_FALSE(FindModel("ZEV71")->view.focus);
    EXPECT_FALSE(FindModel("ZEVR9K")->view.focus);
    // A focus frame is what the focus readout delivers.
    EXPECT_EQ(FindModel("ZEV7PRO")->view.focus, (FrameSize{800, 596}));
    EXPECT_EQ(FindModel("ZEV52")->view.focus, (FrameSize{1664, 200}));
    EXPECT_EQ(FindModel("ZEV6L")->view.focus, (FrameSize{1664, 200}));
    EXPECT_EQ(FindModel("ZEV6")->view.focus, (FrameSize{3112, 200}));
}

}  // namespace

namespace {

using celvix::models::FocusColumns;
using celvix::models::PreviewColumns;

// The models a button's list names, each once, with the routine the list gives it.
template <typename Routine>
std::map<std::string_view, Routine> ListedModels(std::span<const celvix::capture::Dispatch<Routine>> tests,
                                                 size_t routineCount, bool everyRoutine) {
    // emplace fails on a name seen before, even under a different routine, so duplicates across
    // lists are reported. The routine set reports a routine listed twice.
    std::map<std::string_view, Routine> listed;
    std::set<int> routines;
    for (const auto& test : tests) {
        EXPECT_TRUE(routines.insert(int(test.routine)).second) << int(test.routine) << " twice";
        for (std::string_view name : test.Names()) {
            EXPECT_NE(FindModel(name), nullptr) << name;
            EXPECT_TRUE(listed.emplace(name, test.routine).second) << name << " twice";
        }
    }
    // The count check is skipped for the live focus list, since not every focus routine has a live
    // list.
    if (everyRoutine) {
        EXPECT_EQ(routines.size(), routineCount);
    }
    return listed;
}

TEST(ModelTable, ThePreviewFocusAndLiveListsNameTheRoutinesOfTheTable) {
    using celvix::acquisition::FocusDispatch;
    using celvix::acquisition::LiveFocusDispatch;
    using celvix::acquisition::LivePreviewDispatch;
    using celvix::acquisition::PreviewDispatch;
    const auto preview = ListedModels(PreviewDispatch(), celvix::models::kPreviewRoutineCount, true);
    const auto livePreview = ListedModels(LivePreviewDispatch(), celvix::models::kPreviewRoutineCount, true);
    const auto focus = ListedModels(FocusDispatch(), celvix::models::kFocusRoutineCount, true);
    const auto liveFocus = ListedModels(LiveFocusDispatch(), celvix::models::kFocusRoutineCount, false);
    // The live preview runs for the models the preview runs for, with the same frame.
    EXPECT_EQ(livePreview, preview);
    for (const ModelProfile& profile : ModelProfiles()) {
        SCOPED_TRACE(std::string(profile.name));
        const auto previewed = preview.find(profile.name);
        // A model appears in a list exactly when its row has columns of that kind, and then with
        // the row's routine.
        ASSERT_EQ(previewed != preview.end(), profile.preview != nullptr);
        if (profile.preview != nullptr) {
            EXPECT_EQ(profile.preview->routine, previewed->second);
            EXPECT_FALSE(profile.preview->live.name.empty());
        }
        const auto focused = focus.find(profile.name);
        ASSERT_EQ(focused != focus.end(), profile.focus != nullptr);
        if (profile.focus != nullptr) {
            EXPECT_EQ(profile.focus->routine, focused->second);
        }
        const auto live = liveFocus.find(profile.name);
        ASSERT_EQ(live != liveFocus.end(), profile.liveFocus != nullptr);
        if (profile.liveFocus != nullptr) {
            ASSERT_NE(profile.focus, nullptr);
            EXPECT_EQ(profile.focus->routine, live->second);
            // The live-focus pointer must address the live member inside the row's own focus
            // columns.
            EXPECT_EQ(profile.liveFocus, &*profile.focus->live);
        }
    }
    // Models with a single focus frame but no live one.
    for (std::string_view name : {"ZEV4E", "ZEV76"}) {
        EXPECT_NE(FindModel(name)->focus, nullptr) << name;
        EXPECT_EQ(FindModel(name)->liveFocus, nullptr) << name;
    }
}

// Like TransferBytes, but it takes the lead from the geometry and the packet size as a parameter,
// so the live packet size can be tried too.
uint64_t Transfer(const celvix::models::FrameGeometry& geometry, uint32_t packetSize) {
    const uint64_t total = 2 * (uint64_t{geometry.lineSize} * geometry.lineCount + geometry.lead.value_or(0));
    return (total + packetSize - 1) / packetSize * packetSize;
}

TEST(PreviewColumns, EveryFrameFitsThePreviewBufferAndIsTheFrameTheSelectionSizes) {
    for (int r = 0; r < celvix::models::kPreviewRoutineCount; ++r) {
        const PreviewColumns& columns = celvix::models::PreviewColumnsOf(celvix::models::PreviewRoutine(r));
        SCOPED_TRACE(std::string(columns.name));
        EXPECT_EQ(int(columns.routine), r);
        const auto& geometry = columns.geometry;
        for (uint32_t packetSize :
             {geometry.packetSize, columns.live.packetSize.value_or(geometry.packetSize)}) {
            EXPECT_LE(Transfer(geometry, packetSize), celvix::kPreviewBufferBytes);
        }
        const uint64_t span = celvix::capture::ConversionSpanBytes(geometry.conversion, geometry.frame,
                                                                   geometry.lead.value_or(0));
        // Only the regular packet size bounds the conversion span.
        EXPECT_LE(span, Transfer(geometry, geometry.packetSize)) << "converts only what arrived";
        EXPECT_LE(2 * uint64_t{geometry.frame.width} * geometry.frame.height, span);
        // The new layout shows the lines as they arrive, without conversion; the other layouts
        // must convert.
        if (columns.layout == celvix::models::RegisterLayout::New) {
            EXPECT_EQ(geometry.frame, (FrameSize{geometry.lineSize, geometry.lineCount}));
            EXPECT_EQ(geometry.conversion, celvix::models::Conversion::None);
        } else {
            EXPECT_NE(geometry.conversion, celvix::models::Conversion::None);
        }
        // Every row that uses these columns must size its preview bitmap to the frame they
        // deliver.
        for (const ModelProfile& profile : ModelProfiles()) {
            if (profile.preview == &columns) {
                EXPECT_EQ(profile.selection.previewBitmap, geometry.frame) << profile.name;
            }
        }
    }
}

TEST(FocusColumns, EveryFrameFitsTheFocusBufferAndIsAStripOrTheWholeFrame) {
    for (int r = 0; r < celvix::models::kFocusRoutineCount; ++r) {
        const FocusColumns& columns = celvix::models::FocusColumnsOf(celvix::models::FocusRoutine(r));
        SCOPED_TRACE(std::string(columns.name));
        EXPECT_EQ(int(columns.routine), r);
        const auto& geometry = columns.geometry;
        EXPECT_LE(Transfer(geometry, geometry.packetSize), celvix::kFocusBufferBytes);
        // The strip readouts convert more lines than a focus frame sends; the rest is zeroed.
        EXPECT_LE(celvix::capture::ConversionSpanBytes(geometry.conversion, geometry.frame,
                                                       geometry.lead.value_or(0)),
                  celvix::kFocusBufferBytes);
        // Wide enough for the assistant's 800-pixel window; a strip of 200 rows, or a whole frame.
        EXPECT_GE(geometry.frame.width, 800);
        // A focus window is present exactly when the frame is a 200-row strip.
        EXPECT_EQ(columns.window.has_value(), geometry.frame.height == 200);
        if (columns.live) {
            EXPECT_FALSE(columns.live->name.empty());
        }
    }
}

}  // namespace
