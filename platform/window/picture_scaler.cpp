#include "platform/window/picture_scaler.h"

#include <cstring>
#include <utility>

#include "platform/window/frame_convert.h"

namespace {

constexpr int64_t Whole = 256;
// The most texels one column stretch writes beyond its own (ScaleByColumns).
constexpr int StepSpare = 8;

using FourTexels = uint32_t __attribute__((vector_size(16)));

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

// Channel by channel, which the compiler turns into 16-bit vector multiplies.
void MixRow(const uint32_t* __restrict upper, const uint32_t* __restrict lower, uint16_t blend,
            uint32_t* __restrict out, int texels)
{
    const uint8_t* a = reinterpret_cast<const uint8_t*>(upper);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(lower);
    uint8_t* line = reinterpret_cast<uint8_t*>(out);
    const uint16_t keep = uint16_t(Whole - blend);
    for (size_t k = 0, bytes = size_t(texels) * 4; k < bytes; ++k)
        line[k] = uint8_t(uint16_t(a[k] * keep + b[k] * blend) >> 8);
}

void StoreFour(uint32_t* out, FourTexels texels) { std::memcpy(out, &texels, sizeof texels); }

// Output vector J of the Across vectors that four source texels become.
template <int Across, int J>
FourTexels Spread(FourTexels four)
{
    return __builtin_shufflevector(four, four, (4 * J) / Across, (4 * J + 1) / Across, (4 * J + 2) / Across,
                                   (4 * J + 3) / Across);
}

// A source row widened Across times: four source texels in, Across 16-byte writes out.
template <int Across>
void Widen(const uint32_t* source, uint32_t* out)
{
    static_assert(ScreenWidth % 4 == 0);
    for (int x = 0; x < ScreenWidth; x += 4, out += 4 * Across) {
        FourTexels four;
        std::memcpy(&four, source + x, sizeof four);
        [&]<int... J>(std::integer_sequence<int, J...>) {
            (StoreFour(out + 4 * J, Spread<Across, J>(four)), ...);
        }(std::make_integer_sequence<int, Across>{});
    }
}

void WidenAny(const uint32_t* source, uint32_t* out, int across)
{
    switch (across) {
    case 1: std::memcpy(out, source, ScreenWidth * sizeof *out); return;
    case 2: Widen<2>(source, out); return;
    case 3: Widen<3>(source, out); return;
    case 4: Widen<4>(source, out); return;
    case 5: Widen<5>(source, out); return;
    case 6: Widen<6>(source, out); return;
    case 7: Widen<7>(source, out); return;
    case 8: Widen<8>(source, out); return;
    default:
        for (int x = 0; x < ScreenWidth; ++x, out += across)
            for (int k = 0; k < across; ++k)
                out[k] = source[x];
    }
}

// A source row through the column stretches: each stretch writes its colour eight texels at a
// time from its start, the next stretch writing over what went beyond it.
void ScaleByColumns(const uint32_t* source, const ScalePlan& plan, uint32_t* out)
{
    for (const ColumnStep& step : plan.Steps) {
        if (step.Blend) {
            *out++ = Mix(source[step.Source], source[step.Source + 1], step.Blend);
            continue;
        }
        FourTexels colour = {source[step.Source], source[step.Source], source[step.Source], source[step.Source]};
        for (int k = 0; k < step.Count; k += StepSpare) {
            StoreFour(out + k, colour);
            StoreFour(out + k + 4, colour);
        }
        out += step.Count;
    }
}

// Source rows as converted texels: straight from a converted frame, or converted as asked for.
struct ConvertedFrame {
    const uint32_t* Frame;
    const uint32_t* Row(ScalePlan&, int y) const { return Frame + y * ScreenWidth; }
};

struct FrameBufferRows {
    const uint32_t* Colours;
    const uint32_t* Row(ScalePlan& plan, int y) const
    {
        int slot = y & 1;
        if (plan.ConvertedOf[slot] != y) {
            ConvertRowToArgb(Colours, y, plan.Converted[slot]);
            plan.ConvertedOf[slot] = y;
        }
        return plan.Converted[slot];
    }
};

template <class Rows>
const uint32_t* ScaledRow(const Rows& rows, ScalePlan& plan, int y)
{
    int slot = y & 1;
    if (plan.RowOf[slot] != y) {
        ScaleByColumns(rows.Row(plan, y), plan, plan.Scaled[slot].data());
        plan.RowOf[slot] = y;
    }
    return plan.Scaled[slot].data();
}

// Where every source column is Across output columns, a row blend is the same on the source
// row as on the widened one, so rows are blended at 320 texels and then widened.
template <class Rows>
void Scale(const Rows& rows, ScalePlan& plan, void* out, int pitchBytes)
{
    plan.RowOf[0] = plan.RowOf[1] = -1;
    plan.ConvertedOf[0] = plan.ConvertedOf[1] = -1;
    uint8_t* line = static_cast<uint8_t*>(out);
    if (plan.Across > 0) {
        for (const PixelSource& row : plan.Rows) {
            const uint32_t* upper = rows.Row(plan, row.Source);
            if (row.Blend != 0) {
                MixRow(upper, rows.Row(plan, row.Source + 1), row.Blend, plan.Mixed, ScreenWidth);
                upper = plan.Mixed;
            }
            WidenAny(upper, reinterpret_cast<uint32_t*>(line), plan.Across);
            line += pitchBytes;
        }
        return;
    }
    for (const PixelSource& row : plan.Rows) {
        const uint32_t* upper = ScaledRow(rows, plan, row.Source);
        if (row.Blend == 0)
            std::memcpy(line, upper, size_t(plan.Width) * sizeof *upper);
        else
            MixRow(upper, ScaledRow(rows, plan, row.Source + 1), row.Blend, reinterpret_cast<uint32_t*>(line),
                   plan.Width);
        line += pitchBytes;
    }
}

std::vector<ColumnStep> StepsOf(const std::vector<PixelSource>& columns)
{
    std::vector<ColumnStep> steps;
    for (const PixelSource& column : columns) {
        if (column.Blend != 0)
            steps.push_back({column.Source, 1, column.Blend});
        else if (!steps.empty() && steps.back().Blend == 0 && steps.back().Source == column.Source)
            ++steps.back().Count;
        else
            steps.push_back({column.Source, 1, 0});
    }
    return steps;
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
    plan.Steps = StepsOf(plan.Columns);
    for (std::vector<uint32_t>& row : plan.Scaled)
        row.assign(plan.Across ? 0 : size_t(width) + StepSpare, 0);
}

void ScalePicture(const uint32_t* frame, ScalePlan& plan, void* out, int pitchBytes)
{
    Scale(ConvertedFrame{frame}, plan, out, pitchBytes);
}

void ScaleFrameBuffer(const uint32_t* colours, ScalePlan& plan, void* out, int pitchBytes)
{
    Scale(FrameBufferRows{colours}, plan, out, pitchBytes);
}
