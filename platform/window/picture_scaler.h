// The CPU's enlargement of the 320 x 200 picture: into the window's own surface where no GPU
// draws, and into the one texture that the renderer copies with nearest-neighbour otherwise;
// in the CRT look with the scan lines and the aperture mask in the same pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/vga.h"
#include "platform/window/window_settings.h"

// Where one output pixel along an axis comes from: the source pixel, and the share (0 to 256)
// of the source pixel after it that is blended in; 0 for all but a blended pixel.
struct PixelSource {
    uint16_t Source = 0;
    uint16_t Blend = 0;
};

// The CRT look's scan lines: each of the 200 rows is two of the VGA's 400 lines, the first
// lit, the second in the dark between lines (the gap, darker by GapToLit); the aperture mask
// gives every third output column's red, the next one's green and the one after's blue a
// little more than the other two channels. Together they keep a colour's average over a
// row's two lines and a mask's three columns, short of the brightest channels, which clip.
inline constexpr int ScanLines = 400;
inline constexpr double LitGain = 1.15; // a lit line's brightness against the frame's
inline constexpr double GapGain = 0.85; // the gap's
inline constexpr double MaskOn = 1.06;  // the channel of the column's phosphor
inline constexpr double MaskOff = 0.97; // the other two
inline constexpr double GapToLit = GapGain / LitGain;

// A stretch of an output row: Count columns of source column Source, or, where Blend is not 0,
// one column that blends Source with the column after it.
struct ColumnStep {
    uint16_t Source = 0;
    uint16_t Count = 0;
    uint16_t Blend = 0;
};

// The CRT look's light of one kind of output row, as multipliers in 128ths for each byte of an
// output row by its place modulo 48 (the mask's three columns, 12 bytes, fill three 16-byte
// vectors four times): the lit line's or the gap's gain, or a share of them, through the mask
// on the colour channels; on alpha the share of the row's alpha that it takes.
struct CrtLevel {
    uint8_t Multiplier[48] = {};
};

// An output row of the CRT look: source row Source[0]'s light at level Level[0], and where
// Source[1] is not -1 (a row across a gap and the next row's lit line), source row
// Source[1]'s at Level[1] added; the sum, channel by channel, clipped at full.
struct CrtRow {
    int16_t Source[2] = {-1, -1};
    uint16_t Level[2] = {};
    bool operator==(const CrtRow&) const = default;
};

// One entry of the CRT look's tables: the texels of one source pixel, up to eight.
inline constexpr size_t CrtEntryBytes = 32;

// Eight output columns for the vector unit: each takes source column First + Index[k] blended
// with the one after it by Blend[k], so no column is more than seven beyond the first.
struct ColumnBlock {
    uint16_t First = 0;
    int32_t Index[8] = {};
    // The blends as the vector unit takes them: for columns 0, 1, 4, 5 and for 2, 3, 6, 7, each
    // repeated for the four channels.
    uint16_t Blend[2][16] = {};
};

// How the picture goes into an output of Width x Height pixels, worked out once per size: the
// column plan and the row plan.
struct ScalePlan {
    ScaleChoice Scale = ScaleChoice::Sharp;
    LookChoice Look = LookChoice::Clean;
    int Width = 0;
    int Height = 0;
    std::vector<PixelSource> Columns;
    // Over the 200 source rows; in the CRT look over the 400 scan lines (line 2k + 1 is row
    // k's gap).
    std::vector<PixelSource> Rows;
    // Each source column exactly this many output columns wide; 0 where they are not all equal.
    int Across = 0;
    // The column plan as stretches, for Across 0; and as blocks of eight columns, the last
    // Width % 8 columns left to Columns, where the vector unit can take them all (Blocks empty
    // where not).
    std::vector<ColumnStep> Steps;
    std::vector<ColumnBlock> Blocks;
    // Where Across is 0, or in the CRT look: two source rows as output rows (columns scaled, a
    // few texels to spare at the end), one of which is source row RowOf[k].
    std::vector<uint32_t> Scaled[2];
    int RowOf[2] = {-1, -1};
    // Two source rows as texels (the frame buffer's, converted), source row ConvertedOf[k]; the
    // eight texels after a row are there for the blocks, which read them and blend in none.
    uint32_t Converted[2][ScreenWidth + 8] = {};
    int ConvertedOf[2] = {-1, -1};
    // A blend of two source rows, for Across above 0.
    uint32_t Mixed[ScreenWidth] = {};
    // The CRT look: each output row's light (CrtRows), each level's multipliers, and where
    // the picture comes from the frame buffer at a whole multiple, the tables of the levels
    // (CrtTables: for level l, variant v and colour register c, the Across texels that one
    // source pixel becomes and zeros to CrtEntryBytes, at (1 + (l * CrtVariants + v) * 256 + c)
    // * CrtEntryBytes bytes, after an entry of zeros; empty where the levels are too many or
    // the columns not a whole multiple of at most 8). Variant v is for the source columns i
    // with i % 3 == v, whose mask starts at another phosphor (one variant where Across is a
    // multiple of 3). CrtAvx2: the tables and, at Across 3 and above 4, the rows made with AVX2
    // (32-byte stores). Two source rows' pixels as offsets into a table (colour register times
    // CrtEntryBytes), row OffsetsOf[k].
    std::vector<CrtRow> CrtRows;
    std::vector<CrtLevel> Levels;
    std::vector<uint8_t> CrtTables;
    int CrtVariants = 0;
    bool CrtAvx2 = false;
    uint16_t Offsets[2][ScreenWidth] = {};
    int OffsetsOf[2] = {-1, -1};
};

// The plan of one axis: where each of outputSize pixels comes from in sourceSize ones (both at
// least 1).
// Sharp: each output pixel takes the source pixels it covers by their share of it, so every
// source pixel is equally wide to a fraction of an output pixel and at most one output pixel
// at each edge is a blend (below one multiple, smooth). Smooth: bilinear between the two
// nearest pixel centres. Nearest and Integer: the source pixel under the output pixel's centre.
std::vector<PixelSource> PlanAxis(ScaleChoice scale, int sourceSize, int outputSize);

// Prepares plan for an output of width x height (both at least 1) in the look; nothing when
// the plan is already for that scale, size and look. The CRT look plans the rows over the
// scan lines as scale plans them over rows (sharp: every line equally tall, a blend at its
// edges), and its mask takes the output's columns as they come, three to a triad.
void PlanScaling(ScaleChoice scale, int width, int height, ScalePlan& plan, LookChoice look = LookChoice::Clean);

// frame: 320 x 200 32-bit texels (as ConvertFrameToArgb writes them, rows 320 texels apart) into
// out, plan.Height rows of plan.Width texels, pitchBytes apart. Each output pixel is its
// column's source texel or the blend of two (each 8-bit channel a * (256 - blend) + b * blend,
// the sum's bits 8 to 15), and each output row its row's source row so scaled or the same
// blend of two such rows. In the CRT look the rows are planned over the scan lines: each
// output row's light is that of the one or two scan lines it covers by their shares, through
// the mask (the scaled texel's channel times the row level's multiplier, rounded), added up
// and only then clipped at full, so that a row blending a lit line with a gap is as bright as
// the two lines' light together. The alpha byte stays the frame's.
void ScalePicture(const uint32_t* frame, ScalePlan& plan, void* out, int pitchBytes);

// As ScalePicture, from the frame buffer itself through colours (BuildArgbColours,
// frame_convert.h): each source row is converted once, as the plan first needs it. In the CRT
// look at a whole multiple (CrtTables not empty) each output texel comes from the colour
// registers' tables, built afresh from colours at each call, and a row of two scan lines adds
// the two tables' texels clipped at full: within 1 per channel of ScalePicture on the
// converted frame (each part rounded on its own), and the same where a row has one part.
void ScaleFrameBuffer(const uint32_t* colours, ScalePlan& plan, void* out, int pitchBytes);
