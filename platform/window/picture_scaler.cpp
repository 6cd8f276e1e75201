#include "platform/window/picture_scaler.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) || defined(__i386__)
#define VELORIN_SCALER_AVX2 1
// Eight columns at a time: the block's source texels and their neighbours gathered by index
// from two loads, blended channel by channel in 16 bits as a * 256 + (b - a) * blend, which
// is a * (256 - blend) + b * blend in arithmetic modulo 65536 and below 65536 itself.
__attribute__((target("avx2"))) void ScaleByBlocks(const uint32_t* source, const ScalePlan& plan, uint32_t* out)
{
    const __m256i zero = _mm256_setzero_si256();
    for (const ColumnBlock& block : plan.Blocks) {
        __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block.Index));
        __m256i upper = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + block.First)), index);
        __m256i lower = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + block.First + 1)), index);
        __m256i mixed[2];
        for (int half = 0; half < 2; ++half) {
            __m256i a = half ? _mm256_unpackhi_epi8(upper, zero) : _mm256_unpacklo_epi8(upper, zero);
            __m256i b = half ? _mm256_unpackhi_epi8(lower, zero) : _mm256_unpacklo_epi8(lower, zero);
            __m256i blend = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block.Blend[half]));
            __m256i sum = _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), blend));
            mixed[half] = _mm256_srli_epi16(sum, 8);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(mixed[0], mixed[1]));
        out += 8;
    }
    for (size_t x = plan.Blocks.size() * 8; x < plan.Columns.size(); ++x) {
        const PixelSource& column = plan.Columns[x];
        *out++ = column.Blend ? Mix(source[column.Source], source[column.Source + 1], column.Blend)
                              : source[column.Source];
    }
}

bool VectorUnitTakesBlocks() { return __builtin_cpu_supports("avx2"); }
#else
bool VectorUnitTakesBlocks() { return false; }
#endif

// Source row y, converted once for as long as the plan keeps it.
const uint32_t* ConvertedRow(const uint32_t* colours, ScalePlan& plan, int y)
{
    int slot = y & 1;
    if (plan.ConvertedOf[slot] != y) {
        ConvertRowToArgb(colours, y, plan.Converted[slot]);
        plan.ConvertedOf[slot] = y;
    }
    return plan.Converted[slot];
}

const uint32_t* ScaledRow(const uint32_t* colours, ScalePlan& plan, int y)
{
    int slot = y & 1;
    if (plan.RowOf[slot] != y) {
        const uint32_t* source = ConvertedRow(colours, plan, y);
#if VELORIN_SCALER_AVX2
        if (!plan.Blocks.empty())
            ScaleByBlocks(source, plan, plan.Scaled[slot].data());
        else
#endif
            ScaleByColumns(source, plan, plan.Scaled[slot].data());
        plan.RowOf[slot] = y;
    }
    return plan.Scaled[slot].data();
}

std::vector<ColumnBlock> BlocksOf(const std::vector<PixelSource>& columns)
{
    std::vector<ColumnBlock> blocks(columns.size() / 8);
    for (size_t b = 0; b < blocks.size(); ++b) {
        ColumnBlock& block = blocks[b];
        block.First = columns[8 * b].Source;
        for (int k = 0; k < 8; ++k) {
            const PixelSource& column = columns[8 * b + size_t(k)];
            if (column.Source < block.First || column.Source - block.First > 7)
                return {};
            block.Index[k] = column.Source - block.First;
            // unpacklo takes columns 0, 1 of each 128-bit half (4, 5 in the upper), unpackhi 2, 3.
            int half = (k & 2) ? 1 : 0;
            int slot = (k & 1) + (k >= 4 ? 2 : 0);
            for (int channel = 0; channel < 4; ++channel)
                block.Blend[half][4 * slot + channel] = column.Blend;
        }
    }
    return blocks;
}

// Where every source column is Across output columns, a row blend is the same on the source
// row as on the widened one, so rows are blended at 320 texels and then widened.
void Scale(const uint32_t* colours, ScalePlan& plan, void* out, int pitchBytes)
{
    plan.RowOf[0] = plan.RowOf[1] = -1;
    plan.ConvertedOf[0] = plan.ConvertedOf[1] = -1;
    uint8_t* line = static_cast<uint8_t*>(out);
    if (plan.Across > 0) {
        for (const PixelSource& row : plan.Rows) {
            const uint32_t* upper = ConvertedRow(colours, plan, row.Source);
            if (row.Blend != 0) {
                MixRow(upper, ConvertedRow(colours, plan, row.Source + 1), row.Blend, plan.Mixed, ScreenWidth);
                upper = plan.Mixed;
            }
            WidenAny(upper, reinterpret_cast<uint32_t*>(line), plan.Across);
            line += pitchBytes;
        }
        return;
    }
    for (const PixelSource& row : plan.Rows) {
        const uint32_t* upper = ScaledRow(colours, plan, row.Source);
        if (row.Blend == 0)
            std::memcpy(line, upper, size_t(plan.Width) * sizeof *upper);
        else
            MixRow(upper, ScaledRow(colours, plan, row.Source + 1), row.Blend, reinterpret_cast<uint32_t*>(line),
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
    plan.Blocks.clear();
    if (plan.Across == 0 && VectorUnitTakesBlocks())
        plan.Blocks = BlocksOf(plan.Columns);
    for (std::vector<uint32_t>& row : plan.Scaled)
        row.assign(plan.Across ? 0 : size_t(width) + StepSpare, 0);
}

void ScaleFrameBuffer(const uint32_t* colours, ScalePlan& plan, void* out, int pitchBytes)
{
    Scale(colours, plan, out, pitchBytes);
}
