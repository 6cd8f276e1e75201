/*
 * Enlarges the PC's picture to a recording's size by repeating pixels. A plan made beforehand
 * holds, for each axis, the source position under every output position and the output position
 * where each source position begins. Both enlargers follow it, building one output line per source
 * row and copying that line down for the row's repeats; one writes palette indices, the other
 * 32-bit colours.
 */
#include <cstring>

#include "platform/record/frame_encoders.h"

namespace {

// The source pixel under output pixel x's centre: [x + 1/2] * source / output, rounded down.
uint16_t SourceUnder(int x, int sourceSize, int outputSize)
{
    // Both sides are doubled to keep the half in whole numbers: with 200 rows on 480, output row 1
    // gives 600 / 960 = 0 and row 2 gives 1000 / 960 = 1.
    return uint16_t((2 * int64_t(x) + 1) * sourceSize / (2 * int64_t(outputSize)));
}

void PlanAxis(int sourceSize, int outputSize, uint16_t* steps, uint16_t* first)
{
    int next = 0;
    for (int x = 0; x < outputSize; ++x) {
        steps[x] = SourceUnder(x, sourceSize, outputSize);
        // An output at least as large as the source gives every source pixel one at least.
        while (next <= steps[x])
            first[next++] = uint16_t(x);
    }
    // One entry past the last source pixel holds outputSize, so first[k + 1] - first[k] is the
    // repeat count for the last pixel too.
    while (next <= sourceSize)
        first[next++] = uint16_t(outputSize);
}

} // namespace

void PlanRecordPicture(int width, int height, RecordPicture& plan)
{
    plan.Width = width;
    plan.Height = height;
    PlanAxis(ScreenWidth, width, plan.Columns, plan.FirstColumn);
    PlanAxis(ScreenHeight, height, plan.Rows, plan.FirstRow);
}

void EnlargeIndices(const uint8_t* pixels, const RecordPicture& plan, uint8_t* out)
{
    const size_t width = size_t(plan.Width);
    for (int row = 0; row < ScreenHeight; ++row) {
        uint8_t* line = out + plan.FirstRow[row] * width;
        const uint8_t* source = pixels + row * ScreenWidth;
        for (int x = 0; x < ScreenWidth; ++x)
            std::memset(line + plan.FirstColumn[x], source[x], size_t(plan.FirstColumn[x + 1] - plan.FirstColumn[x]));
        for (int copy = plan.FirstRow[row] + 1; copy < plan.FirstRow[row + 1]; ++copy)
            std::memcpy(out + copy * width, line, width);
    }
}

void EnlargeColours(const uint8_t* pixels, const uint8_t* dac, const RecordPicture& plan, uint32_t* out)
{
    uint32_t colours[256];
    // Expanded afresh on each call, as every frame brings its own DAC: opaque, red in bits 16 to
    // 23, green in 8 to 15, blue lowest.
    for (int k = 0; k < 256; ++k)
        colours[k] = 0xFF000000u | uint32_t(ExpandIntensity(dac[3 * k])) << 16 |
                     uint32_t(ExpandIntensity(dac[3 * k + 1])) << 8 | ExpandIntensity(dac[3 * k + 2]);
    const size_t width = size_t(plan.Width);
    for (int row = 0; row < ScreenHeight; ++row) {
        uint32_t* line = out + plan.FirstRow[row] * width;
        const uint8_t* source = pixels + row * ScreenWidth;
        for (int x = 0; x < plan.Width; ++x)
            line[x] = colours[source[plan.Columns[x]]];
        for (int copy = plan.FirstRow[row] + 1; copy < plan.FirstRow[row + 1]; ++copy)
            std::memcpy(out + copy * width, line, width * sizeof *out);
    }
}
