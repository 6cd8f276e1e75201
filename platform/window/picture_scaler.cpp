#include "platform/window/picture_scaler.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    // Four texels at a time, each repeated by shuffles of their 32-bit lanes.
    if (plan.Across >= 2 && plan.Across <= 4) {
        static_assert(ScreenWidth % 4 == 0);
        auto* to = reinterpret_cast<__m128i*>(out);
        for (int x = 0; x < ScreenWidth; x += 4) {
            __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
            if (plan.Across == 2) {
                _mm_storeu_si128(to++, _mm_shuffle_epi32(four, 0x50));
                _mm_storeu_si128(to++, _mm_shuffle_epi32(four, 0xFA));
            } else if (plan.Across == 3) {
                _mm_storeu_si128(to++, _mm_shuffle_epi32(four, 0x40));
                _mm_storeu_si128(to++, _mm_shuffle_epi32(four, 0xA5));
                _mm_storeu_si128(to++, _mm_shuffle_epi32(four, 0xFE));
            } else {
                _mm_storeu_si128(to++, _mm_shuffle_epi32(four, 0x00));
                _mm_storeu_si128(to++, _mm_shuffle_epi32(four, 0x55));
                _mm_storeu_si128(to++, _mm_shuffle_epi32(four, 0xAA));
                _mm_storeu_si128(to++, _mm_shuffle_epi32(four, 0xFF));
            }
        }
        return;
    }
#endif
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
const uint32_t* ScanLine(const uint32_t* frame, ScalePlan& plan, int line)
{
    int row = line >> 1;
    int slot = row & 1;
    std::vector<uint32_t>* lines = &plan.Lines[2 * slot];
    if (plan.LinesOf[slot] != row) {
        MaskBytes(reinterpret_cast<const uint8_t*>(ScaledRow(frame, plan, row)), plan.Mask[0].data(),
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
    for (std::vector<uint32_t>& row : plan.Scaled)
        row.assign(size_t(width), 0);
    if (look == LookChoice::Crt)
        PlanMask(plan);
}

void ScalePicture(const uint32_t* frame, ScalePlan& plan, void* out, int pitchBytes)
{
    plan.RowOf[0] = plan.RowOf[1] = -1;
    plan.LinesOf[0] = plan.LinesOf[1] = -1;
    bool crt = plan.Look == LookChoice::Crt;
    auto source = [&](int at) { return crt ? ScanLine(frame, plan, at) : ScaledRow(frame, plan, at); };
    uint8_t* line = static_cast<uint8_t*>(out);
    const size_t rowBytes = size_t(plan.Width) * sizeof(uint32_t);
    for (const PixelSource& row : plan.Rows) {
        const uint32_t* upper = source(row.Source);
        if (row.Blend == 0) {
            std::memcpy(line, upper, rowBytes);
        } else {
            BlendBytes(reinterpret_cast<const uint8_t*>(upper),
                       reinterpret_cast<const uint8_t*>(source(row.Source + 1)), row.Blend, line, rowBytes);
        }
        line += pitchBytes;
    }
}
