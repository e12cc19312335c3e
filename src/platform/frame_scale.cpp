#include "platform/frame_scale.h"

#include <algorithm>
#include <cstring>

namespace {

// Output pixel i of `size` covers [i, i + 1) * source / size of the source; as size >= source it
// touches at most two source pixels. Shares are rounded to 256ths.
void make_axis(int source, int size, std::vector<int32_t>& first, std::vector<uint16_t>& weight) {
    first.resize(size_t(size));
    weight.resize(size_t(size));
    for (int i = 0; i < size; ++i) {
        int64_t left = int64_t(i) * source;  // in 1/size of a source pixel
        int64_t right = left + source;
        int64_t index = left / size;
        int64_t edge = (index + 1) * size;
        first[size_t(i)] = int32_t(index);
        weight[size_t(i)] = right <= edge ? 0 : uint16_t(((right - edge) * 256 + source / 2) / source);
    }
}

// a and b mixed per byte, b weighing wb / 256, rounded; two channels a multiply.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t wb) {
    uint32_t wa = 256 - wb;
    uint32_t even = (((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb + 0x800080u) >> 8) & 0xFF00FFu;
    uint32_t odd = (((a >> 8) & 0xFF00FFu) * wa + ((b >> 8) & 0xFF00FFu) * wb + 0x800080u) & 0xFF00FF00u;
    return even | odd;
}

// The same mix on a whole row of bytes with one weight: 16-bit lanes.
void mix_rows(const uint8_t* __restrict a, const uint8_t* __restrict b, uint16_t wb, uint8_t* __restrict out,
              int bytes) {
    const uint16_t wa = uint16_t(256 - wb);
    for (int i = 0; i < bytes; ++i) out[i] = uint8_t(uint16_t(a[i] * wa + b[i] * wb + 128) >> 8);
}

// One source row through the palette and across, in three passes none of which branches on the
// picture: the colours; every column's mix with the column before, per byte in 16-bit lanes (the
// same sums as `mix`, which the compiler does many at a time; weight 256 where a column has no
// mixed pixel gives the colour itself, later overwritten by its own first pixel); then per
// column that pixel and its own pixels, written `splat` at a time, of which those past its run
// are overwritten by the next column. The row has `splat` pixels to spare at its end.
template <int splat>
void expand_row(FrameScaler* s, const uint8_t* src, const uint32_t* palette, uint32_t* out) {
    const int n = s->source_width;
    uint32_t* colours = s->row_colours.data();  // [0] is the black before the first column
    for (int x = 0; x < n; ++x) colours[x + 1] = palette[src[x]];
    const uint8_t* before = reinterpret_cast<const uint8_t*>(colours);
    const uint8_t* own = reinterpret_cast<const uint8_t*>(colours + 1);
    const uint16_t* wb = s->byte_weight.data();
    uint8_t* mixed_bytes = reinterpret_cast<uint8_t*>(s->row_mixed.data());
    for (int i = 0; i < n * 4; ++i)
        mixed_bytes[i] = uint8_t(uint16_t(before[i] * uint16_t(256 - wb[i]) + own[i] * wb[i] + 128) >> 8);
    const uint32_t* mixed_pixels = s->row_mixed.data();
    const int32_t* start = s->column_start.data();
    const uint8_t* has_mix = s->column_mixed.data();
    for (int x = 0; x < n; ++x) {
        const uint32_t colour = colours[x + 1];
        uint32_t* at = out + start[x];
        *at = mixed_pixels[x];
        at += has_mix[x];
#if defined(__GNUC__)
        typedef uint32_t pixels4 __attribute__((vector_size(16)));
        const pixels4 four = {colour, colour, colour, colour};
        for (int k = 0; k < splat; k += 4) __builtin_memcpy(at + k, &four, sizeof four);
#else
        for (int k = 0; k < splat; ++k) at[k] = colour;
#endif
    }
}

const uint32_t* scaled_row(FrameScaler* s, int row, const uint8_t* frame, int frame_pitch, const uint32_t* palette) {
    int slot = row & 1;
    std::vector<uint32_t>& dst = s->scaled[slot];
    if (s->scaled_row[slot] == row) return dst.data();
    const uint8_t* src = frame + size_t(row) * size_t(frame_pitch);
    uint32_t* out = dst.data();
    if (s->splat == 4) {
        expand_row<4>(s, src, palette, out);
    } else if (s->splat == 8) {
        expand_row<8>(s, src, palette, out);
    } else if (s->splat == 16) {
        expand_row<16>(s, src, palette, out);
    } else {  // more than 16 pixels a source pixel
        const uint8_t* mixed = s->column_mixed.data();
        const uint16_t* weight = s->column_weight.data();
        const uint16_t* count = s->column_count.data();
        uint32_t previous = 0;
        for (int x = 0; x < s->source_width; ++x) {
            uint32_t colour = palette[src[x]];
            if (mixed[x]) *out++ = mix(previous, colour, weight[x]);
            for (int n = count[x]; n > 0; --n) *out++ = colour;
            previous = colour;
        }
    }
    s->scaled_row[slot] = row;
    return dst.data();
}

}  // namespace

void frame_scaler_setup(FrameScaler* s, int source_width, int source_height, int width, int height) {
    if (s->source_width == source_width && s->source_height == source_height && s->width == width &&
        s->height == height)
        return;
    s->source_width = source_width;
    s->source_height = source_height;
    s->width = width;
    s->height = height;
    make_axis(source_height, height, s->row_source, s->row_weight);
    // Across, the same shares as runs per source column.
    std::vector<int32_t> first;
    std::vector<uint16_t> share;
    make_axis(source_width, width, first, share);
    s->column_mixed.assign(size_t(source_width), 0);
    s->column_weight.assign(size_t(source_width), 0);
    s->column_count.assign(size_t(source_width), 0);
    for (int x = 0; x < width; ++x) {
        size_t column = size_t(first[size_t(x)]);
        if (share[size_t(x)] == 0) {
            ++s->column_count[column];
        } else {
            s->column_mixed[column + 1] = 1;
            s->column_weight[column + 1] = share[size_t(x)];
        }
    }
    s->column_start.assign(size_t(source_width), 0);
    s->byte_weight.assign(size_t(source_width) * 4, 256);
    s->row_colours.assign(size_t(source_width) + 1, 0);
    s->row_mixed.assign(size_t(source_width), 0);
    int at = 0, most = 0;
    for (int x = 0; x < source_width; ++x) {
        s->column_start[size_t(x)] = at;
        if (s->column_mixed[size_t(x)])
            for (int k = 0; k < 4; ++k) s->byte_weight[size_t(x) * 4 + size_t(k)] = s->column_weight[size_t(x)];
        at += s->column_mixed[size_t(x)] + s->column_count[size_t(x)];
        most = std::max(most, int(s->column_count[size_t(x)]));
    }
    s->splat = most <= 4 ? 4 : most <= 8 ? 8 : most <= 16 ? 16 : 0;
    for (std::vector<uint32_t>& row : s->scaled) row.resize(size_t(width) + 16);
    s->scaled_row[0] = s->scaled_row[1] = -1;
}

void frame_scale(FrameScaler* s, const uint8_t* frame, int frame_pitch, const uint32_t* palette, uint8_t* out,
                 int out_pitch) {
    frame_scale_rows(s, frame, frame_pitch, palette, out, out_pitch, 0, s->height);
}

void frame_scaler_rows_of(const FrameScaler* s, int first, int last, int* from, int* to) {
    *from = *to = 0;
    if (first > last) return;
    int y = 0;
    // An output row shows its source row and, when it mixes, the one below.
    while (y < s->height && s->row_source[size_t(y)] + (s->row_weight[size_t(y)] ? 1 : 0) < first) ++y;
    *from = y;
    while (y < s->height && s->row_source[size_t(y)] <= last) ++y;
    *to = y;
}

void frame_scale_rows(FrameScaler* s, const uint8_t* frame, int frame_pitch, const uint32_t* palette, uint8_t* out,
                      int out_pitch, int from, int to) {
    s->scaled_row[0] = s->scaled_row[1] = -1;  // the frame is new
    const size_t row_bytes = size_t(s->width) * 4;
    for (int y = from; y < to; ++y) {
        uint8_t* dst = out + size_t(y) * size_t(out_pitch);
        int row = s->row_source[size_t(y)];
        uint16_t weight = s->row_weight[size_t(y)];
        const uint32_t* top = scaled_row(s, row, frame, frame_pitch, palette);
        if (weight == 0) {
            std::memcpy(dst, top, row_bytes);
        } else {
            const uint32_t* bottom = scaled_row(s, row + 1, frame, frame_pitch, palette);
            mix_rows(reinterpret_cast<const uint8_t*>(top), reinterpret_cast<const uint8_t*>(bottom), weight, dst,
                     int(row_bytes));
        }
    }
}
