#include "platform/window/picture_scaler.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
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

// Channel by channel: a's with b's share blend of 256. Sixteen channels at a time in 16 bits
// where the processor has SSE2 (which the compiler does not find in the plain loop at -O2).
void BlendBytes(const uint8_t* a, const uint8_t* b, uint16_t blend, uint8_t* out, size_t bytes)
{
    const uint16_t keep = uint16_t(Whole - blend);
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i keeps = _mm_set1_epi16(short(keep));
    const __m128i blends = _mm_set1_epi16(short(blend));
    for (; k + 16 <= bytes; k += 16) {
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(first, zero), keeps),
                                    _mm_mullo_epi16(_mm_unpacklo_epi8(second, zero), blends));
        __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(first, zero), keeps),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(second, zero), blends));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
    }
#endif
    for (; k < bytes; ++k)
        out[k] = uint8_t(uint16_t(a[k] * keep + b[k] * blend) >> 8);
}

void MixRow(const uint32_t* upper, const uint32_t* lower, uint16_t blend, uint32_t* out, int texels)
{
    BlendBytes(reinterpret_cast<const uint8_t*>(upper), reinterpret_cast<const uint8_t*>(lower), blend,
               reinterpret_cast<uint8_t*>(out), size_t(texels) * 4);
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

// Where the picture comes from: texels already converted, or the frame buffer through colours.
struct PictureSource {
    const uint32_t* Frame = nullptr;
    const uint32_t* Colours = nullptr;
};

// Source row y, converted (or copied, so that the blocks have their texels to spare) once for
// as long as the plan keeps it.
const uint32_t* ConvertedRow(const PictureSource& picture, ScalePlan& plan, int y)
{
    int slot = y & 1;
    if (plan.ConvertedOf[slot] != y) {
        if (picture.Frame)
            std::memcpy(plan.Converted[slot], picture.Frame + y * ScreenWidth, ScreenWidth * sizeof(uint32_t));
        else
            ConvertRowToArgb(picture.Colours, y, plan.Converted[slot]);
        plan.ConvertedOf[slot] = y;
    }
    return plan.Converted[slot];
}

const uint32_t* ScaledRow(const PictureSource& picture, ScalePlan& plan, int y)
{
    int slot = y & 1;
    if (plan.RowOf[slot] != y) {
        const uint32_t* source = ConvertedRow(picture, plan, y);
        if (plan.Across > 0)
            WidenAny(source, plan.Scaled[slot].data(), plan.Across);
#if VELORIN_SCALER_AVX2
        else if (!plan.Blocks.empty())
            ScaleByBlocks(source, plan, plan.Scaled[slot].data());
#endif
        else
            ScaleByColumns(source, plan, plan.Scaled[slot].data());
        plan.RowOf[slot] = y;
    }
    return plan.Scaled[slot].data();
}

uint8_t Masked(uint8_t light, uint8_t weight)
{
    uint16_t product = uint16_t(light * weight) >> 7;
    return uint8_t(product < 255 ? product : 255);
}

// Channel by channel: in through the multipliers of the lit line's mask and of the gap's (in
// 128ths) into the two lines, light beyond full clipped; with SSE2 as BlendBytes.
void MaskBytes(const uint8_t* in, const uint8_t* litMask, const uint8_t* gapMask, uint8_t* lit, uint8_t* gap,
               size_t bytes)
{
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= bytes; k += 16) {
        __m128i light = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        __m128i low = _mm_unpacklo_epi8(light, zero);
        __m128i high = _mm_unpackhi_epi8(light, zero);
        // At most 255 * 2 after the shift: the pack's saturation is the clip.
        __m128i litWeight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(litMask + k));
        __m128i gapWeight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gapMask + k));
        __m128i litLow = _mm_srli_epi16(_mm_mullo_epi16(low, _mm_unpacklo_epi8(litWeight, zero)), 7);
        __m128i litHigh = _mm_srli_epi16(_mm_mullo_epi16(high, _mm_unpackhi_epi8(litWeight, zero)), 7);
        __m128i gapLow = _mm_srli_epi16(_mm_mullo_epi16(low, _mm_unpacklo_epi8(gapWeight, zero)), 7);
        __m128i gapHigh = _mm_srli_epi16(_mm_mullo_epi16(high, _mm_unpackhi_epi8(gapWeight, zero)), 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lit + k), _mm_packus_epi16(litLow, litHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gap + k), _mm_packus_epi16(gapLow, gapHigh));
    }
#endif
    for (; k < bytes; ++k) {
        lit[k] = Masked(in[k], litMask[k]);
        gap[k] = Masked(in[k], gapMask[k]);
    }
}

// Scan line line as an output row: its source row's scaled row through the mask of a lit line
// or a gap. A row's two lines are made together.
const uint32_t* ScanLine(const PictureSource& picture, ScalePlan& plan, int line)
{
    int row = line >> 1;
    int slot = row & 1;
    std::vector<uint32_t>* lines = &plan.Lines[2 * slot];
    if (plan.LinesOf[slot] != row) {
        MaskBytes(reinterpret_cast<const uint8_t*>(ScaledRow(picture, plan, row)), plan.Mask[0].data(),
                  plan.Mask[1].data(), reinterpret_cast<uint8_t*>(lines[0].data()),
                  reinterpret_cast<uint8_t*>(lines[1].data()), lines[0].size() * sizeof(uint32_t));
        plan.LinesOf[slot] = row;
    }
    return lines[line & 1].data();
}

// The multipliers of the mask, per byte of an ARGB texel in memory (blue, green, red, alpha) and
// column of the triad; alpha is the frame's.
void PlanMask(ScalePlan& plan)
{
    for (int gap = 0; gap < 2; ++gap) {
        double gain = gap ? GapGain : LitGain;
        plan.Mask[gap].resize(size_t(plan.Width) * 4);
        for (int x = 0; x < plan.Width; ++x) {
            // The triad's red first: red is the texel's third byte.
            int phosphor = 2 - x % 3;
            for (int channel = 0; channel < 4; ++channel) {
                double weight = channel == 3 ? 1.0 : gain * (channel == phosphor ? MaskOn : MaskOff);
                plan.Mask[gap][size_t(x) * 4 + size_t(channel)] = uint8_t(weight * 128 + 0.5);
            }
        }
    }
    for (std::vector<uint32_t>& line : plan.Lines)
        line.assign(size_t(plan.Width), 0);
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
void Scale(const PictureSource& picture, ScalePlan& plan, void* out, int pitchBytes)
{
    plan.RowOf[0] = plan.RowOf[1] = -1;
    plan.ConvertedOf[0] = plan.ConvertedOf[1] = -1;
    plan.LinesOf[0] = plan.LinesOf[1] = -1;
    uint8_t* line = static_cast<uint8_t*>(out);
    const bool crt = plan.Look == LookChoice::Crt;
    if (plan.Across > 0 && !crt) {
        for (const PixelSource& row : plan.Rows) {
            const uint32_t* upper = ConvertedRow(picture, plan, row.Source);
            if (row.Blend != 0) {
                MixRow(upper, ConvertedRow(picture, plan, row.Source + 1), row.Blend, plan.Mixed, ScreenWidth);
                upper = plan.Mixed;
            }
            WidenAny(upper, reinterpret_cast<uint32_t*>(line), plan.Across);
            line += pitchBytes;
        }
        return;
    }
    auto source = [&](int at) { return crt ? ScanLine(picture, plan, at) : ScaledRow(picture, plan, at); };
    for (const PixelSource& row : plan.Rows) {
        const uint32_t* upper = source(row.Source);
        if (row.Blend == 0)
            std::memcpy(line, upper, size_t(plan.Width) * sizeof *upper);
        else
            MixRow(upper, source(row.Source + 1), row.Blend, reinterpret_cast<uint32_t*>(line), plan.Width);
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

void PlanScaling(ScaleChoice scale, int width, int height, ScalePlan& plan, LookChoice look)
{
    if (width == plan.Width && height == plan.Height && scale == plan.Scale && look == plan.Look)
        return;
    plan.Scale = scale;
    plan.Look = look;
    plan.Width = width;
    plan.Height = height;
    plan.Columns = PlanAxis(scale, ScreenWidth, width);
    plan.Rows = PlanAxis(scale, look == LookChoice::Crt ? ScanLines : ScreenHeight, height);
    plan.Across = width % ScreenWidth == 0 ? width / ScreenWidth : 0;
    for (int x = 0; x < width && plan.Across; ++x)
        if (plan.Columns[size_t(x)].Blend != 0 || plan.Columns[size_t(x)].Source != x / plan.Across)
            plan.Across = 0;
    plan.Steps = StepsOf(plan.Columns);
    plan.Blocks.clear();
    if (plan.Across == 0 && VectorUnitTakesBlocks())
        plan.Blocks = BlocksOf(plan.Columns);
    bool scaledRows = plan.Across == 0 || look == LookChoice::Crt;
    for (std::vector<uint32_t>& row : plan.Scaled)
        row.assign(scaledRows ? size_t(width) + StepSpare : 0, 0);
    if (look == LookChoice::Crt)
        PlanMask(plan);
}

void ScalePicture(const uint32_t* frame, ScalePlan& plan, void* out, int pitchBytes)
{
    Scale({frame, nullptr}, plan, out, pitchBytes);
}

void ScaleFrameBuffer(const uint32_t* colours, ScalePlan& plan, void* out, int pitchBytes)
{
    Scale({nullptr, colours}, plan, out, pitchBytes);
}
