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

static_assert(LitGain * MaskOn * 128 < 255 && GapGain * MaskOn * 128 < 255,
              "a level's multipliers are bytes, and a row's two add up to below 256");

// One output row of the CRT look from scaled rows: each byte min(255, (a * ma + b * mb + 64) >> 7)
// with the multipliers of its place modulo 48 (b and mb only for a row of two parts). The sum
// stays below 65536 as a row's two multipliers add up to below 256; with SSE2 as BlendBytes.
template <bool Two>
void LightBytes(const uint8_t* a, const uint8_t* ma, const uint8_t* b, const uint8_t* mb, uint8_t* out, size_t bytes)
{
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(64);
    __m128i weightA[6];
    __m128i weightB[6];
    for (int q = 0; q < 3; ++q) {
        __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ma + 16 * q));
        weightA[2 * q] = _mm_unpacklo_epi8(m, zero);
        weightA[2 * q + 1] = _mm_unpackhi_epi8(m, zero);
        if constexpr (Two) {
            m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mb + 16 * q));
            weightB[2 * q] = _mm_unpacklo_epi8(m, zero);
            weightB[2 * q + 1] = _mm_unpackhi_epi8(m, zero);
        }
    }
    auto sixteen = [&](size_t at, int q) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), weightA[2 * q]), half);
        __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), weightA[2 * q + 1]), half);
        if constexpr (Two) {
            __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), weightB[2 * q]));
            high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), weightB[2 * q + 1]));
        }
        // At most 313 after the shift: the pack's saturation is the clip.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                         _mm_packus_epi16(_mm_srli_epi16(low, 7), _mm_srli_epi16(high, 7)));
    };
    for (; k + 48 <= bytes; k += 48) {
        sixteen(k, 0);
        sixteen(k + 16, 1);
        sixteen(k + 32, 2);
    }
    for (; k + 16 <= bytes; k += 16)
        sixteen(k, int(k % 48 / 16));
#endif
    for (; k < bytes; ++k) {
        unsigned sum = unsigned(a[k] * ma[k % 48]) + 64;
        if constexpr (Two)
            sum += unsigned(b[k] * mb[k % 48]);
        sum >>= 7;
        out[k] = uint8_t(sum < 255 ? sum : 255);
    }
}

// The table of one level and variant: for each colour register, its texel repeated through the
// multipliers of bytes 0 to Bytes - 1, each as LightBytes makes a row of one part, and zeros
// to the end of its CrtEntryBytes.
template <int Bytes>
__attribute__((always_inline)) inline void BuildCrtTable(const uint32_t* colours, const uint8_t* multiplier,
                                                         uint8_t* table)
{
    constexpr int Vectors = (Bytes + 15) / 16;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(64);
    const __m128i place = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i weights[2 * Vectors];
    __m128i keep[Vectors];
    for (int q = 0; q < Vectors; ++q) {
        __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(multiplier + 16 * q));
        weights[2 * q] = _mm_unpacklo_epi8(m, zero);
        weights[2 * q + 1] = _mm_unpackhi_epi8(m, zero);
        keep[q] = _mm_cmplt_epi8(place, _mm_set1_epi8(char(Bytes - 16 * q)));
    }
    for (int c = 0; c < 256; ++c, table += CrtEntryBytes) {
        // The colour in all four texels: the low and the high halves widen alike.
        __m128i wide = _mm_unpacklo_epi8(_mm_set1_epi32(int(colours[c])), zero);
        for (int q = 0; q < Vectors; ++q) {
            __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(wide, weights[2 * q]), half), 7);
            __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(wide, weights[2 * q + 1]), half), 7);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(table + 16 * q),
                             _mm_and_si128(_mm_packus_epi16(low, high), keep[q]));
        }
    }
#else
    for (int c = 0; c < 256; ++c, table += CrtEntryBytes)
        for (int k = 0; k < 16 * Vectors; ++k) {
            unsigned sum = (unsigned(colours[c] >> (8 * (k % 4)) & 0xFF) * multiplier[k] + 64) >> 7;
            table[k] = k < Bytes ? uint8_t(sum < 255 ? sum : 255) : 0;
        }
#endif
}

// The tables start a cache line on, after the entry of zeros, so that no entry straddles two
// lines.
constexpr size_t CrtTableAlignment = 64;

uint8_t* FirstCrtTable(ScalePlan& plan)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(plan.CrtTables.data()) + CrtEntryBytes;
    return reinterpret_cast<uint8_t*>((at + CrtTableAlignment - 1) & ~uintptr_t(CrtTableAlignment - 1));
}

template <int Across>
__attribute__((always_inline)) inline void BuildCrtTablesOf(const uint32_t* colours, ScalePlan& plan)
{
    uint8_t* table = FirstCrtTable(plan);
    for (const CrtLevel& level : plan.Levels)
        for (int variant = 0; variant < plan.CrtVariants; ++variant, table += 256 * CrtEntryBytes)
            // Source column i's first output column is Across * i, whose phosphor is
            // Across * i % 3; the multipliers repeat every 12 bytes.
            BuildCrtTable<4 * Across>(colours, level.Multiplier + 4 * Across * variant % 12, table);
}

#if VELORIN_SCALER_AVX2
// The same in the AVX2 encoding, whose three operands spare the copies of registers.
template <int Across>
__attribute__((target("avx2"))) void BuildCrtTablesAvx2(const uint32_t* colours, ScalePlan& plan)
{
    BuildCrtTablesOf<Across>(colours, plan);
}
#endif

template <int Across>
void BuildCrtTables(const uint32_t* colours, ScalePlan& plan)
{
#if VELORIN_SCALER_AVX2
    if (plan.CrtAvx2) {
        BuildCrtTablesAvx2<Across>(colours, plan);
        return;
    }
#endif
    BuildCrtTablesOf<Across>(colours, plan);
}

// Source row y's pixels as offsets into a table (colour register times CrtEntryBytes), read
// from video memory once for as long as the plan keeps them.
const uint16_t* SourceOffsets(ScalePlan& plan, int y)
{
    static_assert(CrtEntryBytes == 32);
    int slot = y & 1;
    if (plan.OffsetsOf[slot] != y) {
        const uint64_t* words = VideoWords + y * ScreenWidth / 8;
        uint16_t* offsets = plan.Offsets[slot];
        for (int k = 0; k < ScreenWidth / 8; k += 2, offsets += 16) {
            uint64_t low = LoadRelaxed(words + k);
            uint64_t high = LoadRelaxed(words + k + 1);
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            __m128i sixteen = _mm_set_epi64x(int64_t(high), int64_t(low));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets), _mm_slli_epi16(_mm_unpacklo_epi8(sixteen, zero), 5));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + 8),
                             _mm_slli_epi16(_mm_unpackhi_epi8(sixteen, zero), 5));
#else
            for (int b = 0; b < 8; ++b) {
                offsets[b] = uint16_t((low >> (8 * b) & 0xFF) << 5);
                offsets[b + 8] = uint16_t((high >> (8 * b) & 0xFF) << 5);
            }
#endif
        }
        plan.OffsetsOf[slot] = y;
    }
    return plan.Offsets[slot];
}

// An entry's first Size bytes, from one table or the two added with saturation, which is the
// clip of the two parts' sum.
template <int Size, bool Two>
void CopyEntry(const uint8_t* a, const uint8_t* b, uint8_t* out)
{
#if defined(__SSE2__)
    for (int q = 0; q < Size; q += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + q));
        if constexpr (Two)
            x = _mm_adds_epu8(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + q)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + q), x);
    }
#else
    for (int k = 0; k < Size; ++k) {
        unsigned sum = a[k] + (Two ? b[k] : 0u);
        out[k] = uint8_t(sum < 255 ? sum : 255);
    }
#endif
}

// Where a row's tables are: level A's (and B's for a row of two parts), one pointer for each
// source column's variant, i % 3.
struct RowTables {
    const uint8_t* A[3];
    const uint8_t* B[3];
};

// One output row from the tables: each source pixel's entry stored 16 or 32 bytes at a time,
// Across * 4 bytes on from the one before, which its spare bytes are written over by; the last
// pixels' are cut to size.
template <int Across, bool Two>
void LookUpRow(const uint16_t* first, const uint16_t* second, const RowTables& tables, uint8_t* out)
{
    constexpr int Bytes = Across * 4;
    constexpr int Size = Bytes <= 16 ? 16 : 32;
    auto put = [&](int i, int variant, uint8_t* at) {
        CopyEntry<Size, Two>(tables.A[variant] + first[i],
                             Two ? tables.B[variant] + second[i] : nullptr, at);
    };
    // The pixels whose whole store ends within the row.
    constexpr int Entire = (ScreenWidth * Bytes - Size) / Bytes + 1;
    int i = 0;
    for (; i + 3 <= Entire; i += 3) {
        put(i, 0, out + i * Bytes);
        put(i + 1, 1, out + (i + 1) * Bytes);
        put(i + 2, 2, out + (i + 2) * Bytes);
    }
    for (; i < ScreenWidth; ++i) {
        if (i < Entire) {
            put(i, i % 3, out + i * Bytes);
            continue;
        }
        uint8_t last[Size];
        put(i, i % 3, last);
        std::memcpy(out + i * Bytes, last, Bytes);
    }
}

#if defined(__SSE2__)
// As LookUpRow where Across is 3: four pixels' 12-byte entries, shifted together over the zeros
// after each, fill three 16-byte stores, as many as the clean look's.
template <bool Two>
void LookUpRowOfThrees(const uint16_t* first, const uint16_t* second, const RowTables& tables, uint8_t* out)
{
    static_assert(ScreenWidth % 4 == 0);
    auto entry = [&](int i) {
        __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.A[0] + first[i]));
        if constexpr (Two)
            e = _mm_adds_epu8(
                e, _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.B[0] + second[i])));
        return e;
    };
    for (int i = 0; i < ScreenWidth; i += 4, out += 48) {
        __m128i e0 = entry(i);
        __m128i e1 = entry(i + 1);
        __m128i e2 = entry(i + 2);
        __m128i e3 = entry(i + 3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(e0, _mm_slli_si128(e1, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_or_si128(_mm_srli_si128(e1, 4), _mm_slli_si128(e2, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_or_si128(_mm_srli_si128(e2, 8), _mm_slli_si128(e3, 4)));
    }
}
#endif

#if VELORIN_SCALER_AVX2
template <int Bytes, bool Two>
__attribute__((target("avx2"), always_inline)) inline __m256i OneEntry(const uint8_t* const* a,
                                                                        const uint8_t* const* b, int v,
                                                                        const uint16_t* first, const uint16_t* second,
                                                                        int i)
{
    __m256i entry = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a[v] + first[i]));
    if constexpr (Two)
        entry = _mm256_adds_epu8(
            entry, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b[v] + second[i])));
    return entry;
}

// As LookUpRowOfThrees, eight pixels at a time: each 128-bit lane shifts four pixels' entries
// together, and the two lanes' 48 bytes go out in order in three 32-byte stores.
template <bool Two>
__attribute__((target("avx2"))) void LookUpRowOfThreesAvx2(const uint16_t* first, const uint16_t* second,
                                                           const RowTables& tables, uint8_t* out)
{
    static_assert(ScreenWidth % 8 == 0);
    const uint8_t* a = tables.A[0];
    const uint8_t* b = tables.B[0];
    for (int i = 0; i < ScreenWidth; i += 8, out += 96) {
        __m256i e[4];
        for (int k = 0; k < 4; ++k) {
            e[k] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + first[i + k]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + first[i + 4 + k])), 1);
            if constexpr (Two)
                e[k] = _mm256_adds_epu8(
                    e[k], _mm256_inserti128_si256(
                              _mm256_castsi128_si256(
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + second[i + k]))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + second[i + 4 + k])), 1));
        }
        __m256i v0 = _mm256_or_si256(e[0], _mm256_bslli_epi128(e[1], 12));
        __m256i v1 = _mm256_or_si256(_mm256_bsrli_epi128(e[1], 4), _mm256_bslli_epi128(e[2], 8));
        __m256i v2 = _mm256_or_si256(_mm256_bsrli_epi128(e[2], 8), _mm256_bslli_epi128(e[3], 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(v0, v1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_blend_epi32(v2, v0, 0xF0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(v1, v2, 0x31));
    }
}

// As LookUpRow where an entry is more than 16 bytes: one 32-byte store a pixel.
template <int Across, bool Two>
__attribute__((target("avx2"))) void LookUpRowAvx2(const uint16_t* first, const uint16_t* second,
                                                   const RowTables& tables, uint8_t* out)
{
    constexpr int Bytes = Across * 4;
    static_assert(Bytes > 16 && Bytes <= 32);
    constexpr int Row = ScreenWidth * Bytes;
    int i = 0;
    for (; (i + 2) * Bytes + 32 <= Row; i += 3) {
        uint8_t* at = out + i * Bytes;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                            OneEntry<Bytes, Two>(tables.A, tables.B, 0, first, second, i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + Bytes),
                            OneEntry<Bytes, Two>(tables.A, tables.B, 1, first, second, i + 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 2 * Bytes),
                            OneEntry<Bytes, Two>(tables.A, tables.B, 2, first, second, i + 2));
    }
    for (; i < ScreenWidth; ++i) {
        alignas(32) uint8_t last[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(last),
                           OneEntry<Bytes, Two>(tables.A, tables.B, i % 3, first, second, i));
        std::memcpy(out + i * Bytes, last, Bytes);
    }
}
#endif

template <int Across>
void LookUpCrtRow(ScalePlan& plan, const CrtRow& row, uint8_t* out)
{
    const size_t variantBytes = plan.CrtVariants > 1 ? 256 * CrtEntryBytes : 0;
    const size_t levelBytes = 256 * CrtEntryBytes * size_t(plan.CrtVariants);
    const uint8_t* base = FirstCrtTable(plan);
    RowTables tables{};
    for (int v = 0; v < 3; ++v) {
        tables.A[v] = base + row.Level[0] * levelBytes + size_t(v) * variantBytes;
        tables.B[v] = base + row.Level[1] * levelBytes + size_t(v) * variantBytes;
    }
    const uint16_t* first = SourceOffsets(plan, row.Source[0]);
    const bool two = row.Source[1] >= 0;
    const uint16_t* second = two ? SourceOffsets(plan, row.Source[1]) : nullptr;
#if VELORIN_SCALER_AVX2
    if constexpr (Across == 3) {
        if (plan.CrtAvx2) {
            if (two)
                LookUpRowOfThreesAvx2<true>(first, second, tables, out);
            else
                LookUpRowOfThreesAvx2<false>(first, second, tables, out);
            return;
        }
    }
#endif
#if defined(__SSE2__)
    if constexpr (Across == 3) {
        if (two)
            LookUpRowOfThrees<true>(first, second, tables, out);
        else
            LookUpRowOfThrees<false>(first, second, tables, out);
        return;
    }
#endif
#if VELORIN_SCALER_AVX2
    if constexpr (Across > 4) {
        if (plan.CrtAvx2) {
            if (two)
                LookUpRowAvx2<Across, true>(first, second, tables, out);
            else
                LookUpRowAvx2<Across, false>(first, second, tables, out);
            return;
        }
    }
#endif
    if (two)
        LookUpRow<Across, true>(first, second, tables, out);
    else
        LookUpRow<Across, false>(first, second, tables, out);
}

// The most bytes of tables a frame builds; beyond them the levels are too many to pay off.
constexpr size_t MostCrtTableBytes = 512 * 1024;
constexpr int MostTableAcross = 8;

// The frame's tables and its rows from them, for each Across its own code.
template <int Across>
void LookUpCrtRows(const uint32_t* colours, ScalePlan& plan, uint8_t* line, int pitchBytes)
{
    BuildCrtTables<Across>(colours, plan);
    const size_t bytes = size_t(plan.Width) * sizeof(uint32_t);
    const CrtRow* before = nullptr;
    for (const CrtRow& row : plan.CrtRows) {
        if (before && *before == row)
            std::memcpy(line, line - pitchBytes, bytes);
        else
            LookUpCrtRow<Across>(plan, row, line);
        before = &row;
        line += pitchBytes;
    }
}

void LookUpCrtRowsAny(const uint32_t* colours, ScalePlan& plan, uint8_t* line, int pitchBytes)
{
    switch (plan.Across) {
    case 1: LookUpCrtRows<1>(colours, plan, line, pitchBytes); return;
    case 2: LookUpCrtRows<2>(colours, plan, line, pitchBytes); return;
    case 3: LookUpCrtRows<3>(colours, plan, line, pitchBytes); return;
    case 4: LookUpCrtRows<4>(colours, plan, line, pitchBytes); return;
    case 5: LookUpCrtRows<5>(colours, plan, line, pitchBytes); return;
    case 6: LookUpCrtRows<6>(colours, plan, line, pitchBytes); return;
    case 7: LookUpCrtRows<7>(colours, plan, line, pitchBytes); return;
    case 8: LookUpCrtRows<8>(colours, plan, line, pitchBytes); return;
    default: return;
    }
}

// The level of multipliers for a light (the gain times the row's share of it) and the share of
// alpha (in 128ths), among the plan's levels or added to them.
uint16_t LevelOf(ScalePlan& plan, double light, int alpha)
{
    CrtLevel level;
    for (int k = 0; k < 48; ++k) {
        // The triad's red first: red is the texel's third byte.
        int channel = k % 4;
        int phosphor = 2 - k / 4 % 3;
        double weight = light * (channel == phosphor ? MaskOn : MaskOff);
        level.Multiplier[k] = channel == 3 ? uint8_t(alpha) : uint8_t(weight * 128 + 0.5);
    }
    for (size_t l = 0; l < plan.Levels.size(); ++l)
        if (std::memcmp(plan.Levels[l].Multiplier, level.Multiplier, sizeof level.Multiplier) == 0)
            return uint16_t(l);
    plan.Levels.push_back(level);
    return uint16_t(plan.Levels.size() - 1);
}

// The CRT look's rows from the row plan over the scan lines: a lit line, a gap, a blend of a
// row's lit line and its gap (one source row at a share of each gain), or a blend of a row's
// gap and the next row's lit line (two source rows); and the tables' size, where they pay off.
void PlanCrt(ScalePlan& plan)
{
    plan.CrtRows.clear();
    plan.Levels.clear();
    for (const PixelSource& line : plan.Rows) {
        int blend = line.Blend;
        double gain = line.Source & 1 ? GapGain : LitGain;
        CrtRow row;
        row.Source[0] = int16_t(line.Source >> 1);
        if (blend == 0) {
            row.Level[0] = LevelOf(plan, gain, 128);
        } else if ((line.Source & 1) == 0) {
            row.Level[0] = LevelOf(plan, ((Whole - blend) * LitGain + blend * GapGain) / Whole, 128);
        } else {
            int alpha = int(Whole - blend + 1) / 2;
            row.Level[0] = LevelOf(plan, GapGain * double(Whole - blend) / Whole, alpha);
            row.Source[1] = int16_t(row.Source[0] + 1);
            row.Level[1] = LevelOf(plan, LitGain * double(blend) / Whole, 128 - alpha);
        }
        plan.CrtRows.push_back(row);
    }
    plan.CrtVariants = plan.Across % 3 ? 3 : 1;
    plan.CrtAvx2 = VectorUnitTakesBlocks();
    size_t bytes = plan.Levels.size() * size_t(plan.CrtVariants) * 256 * CrtEntryBytes;
    // An entry before the first, all zeros, for the pairs' second entries loaded from before
    // their start.
    if (plan.Across > 0 && plan.Across <= MostTableAcross && bytes <= MostCrtTableBytes)
        plan.CrtTables.assign(CrtTableAlignment + CrtEntryBytes + bytes, 0);
    else
        plan.CrtTables.clear();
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

// The CRT look's rows from the tables where the plan has them and the picture is the frame
// buffer's, from the scaled rows where not; a row the same as the one before it is copied.
void ScaleCrt(const PictureSource& picture, ScalePlan& plan, uint8_t* line, int pitchBytes)
{
    if (picture.Colours && !plan.CrtTables.empty()) {
        LookUpCrtRowsAny(picture.Colours, plan, line, pitchBytes);
        return;
    }
    const size_t bytes = size_t(plan.Width) * sizeof(uint32_t);
    const CrtRow* before = nullptr;
    for (const CrtRow& row : plan.CrtRows) {
        if (before && *before == row) {
            std::memcpy(line, line - pitchBytes, bytes);
        } else {
            const uint8_t* first = reinterpret_cast<const uint8_t*>(ScaledRow(picture, plan, row.Source[0]));
            const uint8_t* multipliers = plan.Levels[row.Level[0]].Multiplier;
            if (row.Source[1] < 0)
                LightBytes<false>(first, multipliers, nullptr, nullptr, line, bytes);
            else
                LightBytes<true>(first, multipliers,
                                 reinterpret_cast<const uint8_t*>(ScaledRow(picture, plan, row.Source[1])),
                                 plan.Levels[row.Level[1]].Multiplier, line, bytes);
        }
        before = &row;
        line += pitchBytes;
    }
}

// Where every source column is Across output columns, a row blend is the same on the source
// row as on the widened one, so rows are blended at 320 texels and then widened.
void Scale(const PictureSource& picture, ScalePlan& plan, void* out, int pitchBytes)
{
    plan.RowOf[0] = plan.RowOf[1] = -1;
    plan.ConvertedOf[0] = plan.ConvertedOf[1] = -1;
    plan.OffsetsOf[0] = plan.OffsetsOf[1] = -1;
    uint8_t* line = static_cast<uint8_t*>(out);
    if (plan.Look == LookChoice::Crt) {
        ScaleCrt(picture, plan, line, pitchBytes);
        return;
    }
    if (plan.Across > 0) {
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
    for (const PixelSource& row : plan.Rows) {
        const uint32_t* upper = ScaledRow(picture, plan, row.Source);
        if (row.Blend == 0)
            std::memcpy(line, upper, size_t(plan.Width) * sizeof *upper);
        else
            MixRow(upper, ScaledRow(picture, plan, row.Source + 1), row.Blend, reinterpret_cast<uint32_t*>(line),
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
    plan.CrtRows.clear();
    plan.Levels.clear();
    plan.CrtTables.clear();
    if (look == LookChoice::Crt)
        PlanCrt(plan);
}

void ScalePicture(const uint32_t* frame, ScalePlan& plan, void* out, int pitchBytes)
{
    Scale({frame, nullptr}, plan, out, pitchBytes);
}

void ScaleFrameBuffer(const uint32_t* colours, ScalePlan& plan, void* out, int pitchBytes)
{
    Scale({nullptr, colours}, plan, out, pitchBytes);
}
