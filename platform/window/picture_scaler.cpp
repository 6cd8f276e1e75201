#include "platform/window/picture_scaler.h"

#include <cstring>

#include "platform/pc/vga.h"

namespace {

constexpr int64_t Whole = 256;

// Bilinear: the output pixel's centre in source pixels, between the two centres around it.
PixelSource SmoothSource(int x, int64_t sourceSize, int64_t outputSize)
{
    int64_t at = (2 * x + 1) * sourceSize - outputSize;
    int64_t per = 2 * outputSize;
    if (at <= 0)
        return {};
    int64_t source = at / per;
    if (source >= sourceSize - 1)
        return {uint16_t(sourceSize - 1), 0};
    int64_t blend = ((at % per) * Whole + per / 2) / per;
    if (blend == Whole)
        return {uint16_t(source + 1), 0};
    return {uint16_t(source), uint16_t(blend)};
}

// The output pixel [x, x + 1) covers [x * S / D, (x + 1) * S / D) of the source, less than
// one source pixel when enlarging, so it crosses at most one edge.
PixelSource SharpSource(int x, int64_t sourceSize, int64_t outputSize)
{
    int64_t left = x * sourceSize;
    int64_t right = left + sourceSize;
    int64_t source = left / outputSize;
    int64_t edge = (source + 1) * outputSize;
    if (right <= edge)
        return {uint16_t(source), 0};
    int64_t blend = ((right - edge) * Whole + sourceSize / 2) / sourceSize;
    if (blend == 0)
        return {uint16_t(source), 0};
    if (blend == Whole)
        return {uint16_t(source + 1), 0};
    return {uint16_t(source), uint16_t(blend)};
}

uint32_t Mix(uint32_t a, uint32_t b, uint32_t blend)
{
    uint32_t keep = uint32_t(Whole) - blend;
    uint32_t redBlue = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * blend) >> 8) & 0xFF00FFu;
    uint32_t greenAlpha = ((((a >> 8) & 0xFF00FFu) * keep + ((b >> 8) & 0xFF00FFu) * blend)) & 0xFF00FF00u;
    return redBlue | greenAlpha;
}

void ScaleRow(const uint32_t* source, const ScalePlan& plan, uint32_t* out)
{
    if (plan.Across == 1) {
        std::memcpy(out, source, ScreenWidth * sizeof *out);
        return;
    }
    if (plan.Across > 1) {
        for (int x = 0; x < ScreenWidth; ++x, out += plan.Across)
            for (int k = 0; k < plan.Across; ++k)
                out[k] = source[x];
        return;
    }
    for (const PixelSource& column : plan.Columns) {
        uint32_t colour = source[column.Source];
        *out++ = column.Blend ? Mix(colour, source[column.Source + 1], column.Blend) : colour;
    }
}

const uint32_t* ScaledRow(const uint32_t* frame, ScalePlan& plan, int row)
{
    int slot = row & 1;
    if (plan.RowOf[slot] != row) {
        ScaleRow(frame + row * ScreenWidth, plan, plan.Scaled[slot].data());
        plan.RowOf[slot] = row;
    }
    return plan.Scaled[slot].data();
}

} // namespace

std::vector<PixelSource> PlanAxis(ScaleChoice scale, int sourceSize, int outputSize)
{
    std::vector<PixelSource> plan(size_t(outputSize > 0 ? outputSize : 0));
    for (int x = 0; x < outputSize; ++x) {
        if (scale == ScaleChoice::Smooth || (scale == ScaleChoice::Sharp && outputSize < sourceSize))
            plan[size_t(x)] = SmoothSource(x, sourceSize, outputSize);
        else if (scale == ScaleChoice::Sharp)
            plan[size_t(x)] = SharpSource(x, sourceSize, outputSize);
        else
            plan[size_t(x)] = {uint16_t((2 * int64_t(x) + 1) * sourceSize / (2 * int64_t(outputSize))), 0};
    }
    return plan;
}

void PlanScaling(ScaleChoice scale, int width, int height, ScalePlan& plan)
{
    if (width == plan.Width && height == plan.Height && scale == plan.Scale)
        return;
    plan.Scale = scale;
    plan.Width = width;
    plan.Height = height;
    plan.Columns = PlanAxis(scale, ScreenWidth, width);
    plan.Rows = PlanAxis(scale, ScreenHeight, height);
    plan.Across = width % ScreenWidth == 0 ? width / ScreenWidth : 0;
    for (int x = 0; x < width && plan.Across; ++x)
        if (plan.Columns[size_t(x)].Blend != 0 || plan.Columns[size_t(x)].Source != x / plan.Across)
            plan.Across = 0;
    for (std::vector<uint32_t>& row : plan.Scaled)
        row.assign(size_t(width), 0);
}

void ScalePicture(const uint32_t* frame, ScalePlan& plan, void* out, int pitchBytes)
{
    plan.RowOf[0] = plan.RowOf[1] = -1;
    uint8_t* line = static_cast<uint8_t*>(out);
    const size_t rowBytes = size_t(plan.Width) * sizeof(uint32_t);
    for (const PixelSource& row : plan.Rows) {
        const uint32_t* upper = ScaledRow(frame, plan, row.Source);
        if (row.Blend == 0) {
            std::memcpy(line, upper, rowBytes);
        } else {
            // Channel by channel, which the compiler turns into 16-bit vector multiplies.
            const uint8_t* a = reinterpret_cast<const uint8_t*>(upper);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(ScaledRow(frame, plan, row.Source + 1));
            const uint16_t blend = row.Blend;
            const uint16_t keep = uint16_t(Whole - blend);
            for (size_t k = 0; k < rowBytes; ++k)
                line[k] = uint8_t(uint16_t(a[k] * keep + b[k] * blend) >> 8);
        }
        line += pitchBytes;
    }
}
