#include "xm.h"

#include <cmath>
#include <cstring>

#include "core/bytes.h"

namespace xm {

namespace {
struct Out {
    std::vector<unsigned char> b;
    void u8(unsigned v) { b.push_back(uint8_t(v)); }
    void u16(unsigned v) { u8(v & 255); u8((v >> 8) & 255); }
    void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void str(const std::string& s, size_t n, char pad = 0) {
        for (size_t i = 0; i < n; ++i) u8(i < s.size() ? uint8_t(s[i]) : uint8_t(pad));
    }
};
}  // namespace

void tune(Sample& s, double rate, double root) {
    double x = 12.0 * std::log2(rate / 8363.0) - root + 60.0;
    int rel = int(std::floor(x));
    int ft = int(std::lround((x - rel) * 128.0));
    if (ft >= 128) { rel += 1; ft -= 128; }
    s.relnote = int8_t(rel);
    s.finetune = int8_t(ft);
}

std::vector<unsigned char> write(const Module& m) {
    Out o;
    o.str("Extended Module: ", 17);
    o.str(m.name, 20);
    o.u8(0x1A);
    o.str(m.tracker, 20);
    o.u16(0x0104);
    o.u32(276);
    o.u16(unsigned(m.orders.size()));
    o.u16(unsigned(m.restart));
    o.u16(unsigned(m.channels));
    o.u16(unsigned(m.patterns.size()));
    o.u16(unsigned(m.instruments.size()));
    o.u16(m.linear ? 1 : 0);
    o.u16(unsigned(m.speed));
    o.u16(unsigned(m.tempo));
    for (int i = 0; i < 256; ++i) o.u8(i < int(m.orders.size()) ? m.orders[i] : 0);

    for (const Pattern& p : m.patterns) {
        Out d;
        for (int r = 0; r < p.rows; ++r)
            for (int c = 0; c < p.channels; ++c) {
                const Cell& x = p.cells[size_t(r) * p.channels + c];
                uint8_t flags = 0x80;
                if (x.note) flags |= 1;
                if (x.ins) flags |= 2;
                if (x.vol) flags |= 4;
                if (x.fx) flags |= 8;
                if (x.param) flags |= 16;
                if (flags == 0x9F) {  // everything present: the plain five bytes are as short
                    d.u8(x.note); d.u8(x.ins); d.u8(x.vol); d.u8(x.fx); d.u8(x.param);
                    continue;
                }
                d.u8(flags);
                if (x.note) d.u8(x.note);
                if (x.ins) d.u8(x.ins);
                if (x.vol) d.u8(x.vol);
                if (x.fx) d.u8(x.fx);
                if (x.param) d.u8(x.param);
            }
        o.u32(9);
        o.u8(0);
        o.u16(unsigned(p.rows));
        o.u16(unsigned(d.b.size()));
        o.b.insert(o.b.end(), d.b.begin(), d.b.end());
    }

    for (const Instrument& in : m.instruments) {
        o.u32(263);
        o.str(in.name, 22);
        o.u8(0);
        o.u16(1);
        o.u32(40);
        for (int i = 0; i < 96; ++i) o.u8(0);
        for (int i = 0; i < 12; ++i) {
            if (i < int(in.vol_env.size())) { o.u16(in.vol_env[i].first); o.u16(in.vol_env[i].second); }
            else { o.u16(0); o.u16(0); }
        }
        for (int i = 0; i < 12; ++i) {
            if (i < int(in.pan_env.size())) { o.u16(in.pan_env[i].first); o.u16(in.pan_env[i].second); }
            else { o.u16(0); o.u16(32); }
        }
        o.u8(unsigned(in.vol_env.size()));
        o.u8(unsigned(in.pan_env.size()));
        o.u8(in.vol_sustain < 0 ? 0 : unsigned(in.vol_sustain));
        o.u8(0); o.u8(0);  // volume loop start, end
        o.u8(0); o.u8(0); o.u8(0);  // panning sustain, loop start, end
        uint8_t vtype = 0;
        if (!in.vol_env.empty()) vtype |= 1;
        if (in.vol_sustain >= 0) vtype |= 2;
        o.u8(vtype);
        o.u8(in.pan_env.empty() ? 0 : 1);
        o.u8(0); o.u8(0); o.u8(0); o.u8(0);  // vibrato
        o.u16(in.fadeout);
        for (int i = 0; i < 22; ++i) o.u8(0);  // reserved

        const Sample& s = in.sample;
        uint32_t bps = s.sixteen ? 2 : 1;
        o.u32(uint32_t(s.data.size()) * bps);
        o.u32(s.loop_start * bps);
        o.u32(s.loop_len * bps);
        o.u8(s.volume);
        o.u8(uint8_t(s.finetune));
        o.u8(uint8_t((s.loop_type & 3) | (s.sixteen ? 16 : 0)));
        o.u8(s.panning);
        o.u8(uint8_t(s.relnote));
        o.u8(0);
        o.str(s.name, 22);
        // delta-coded sample data
        if (s.sixteen) {
            int16_t prev = 0;
            for (int16_t v : s.data) { o.u16(uint16_t(int16_t(v - prev))); prev = v; }
        } else {
            int8_t prev = 0;
            for (int16_t v16 : s.data) { int8_t v = int8_t(v16 >> 8); o.u8(uint8_t(int8_t(v - prev))); prev = v; }
        }
    }
    return o.b;
}

Header read(const std::vector<unsigned char>& b) {
    Header h;
    size_t p = 0;
    auto need = [&](size_t n) { return p + n <= b.size(); };
    auto u8 = [&]() { return b[p++]; };
    auto u16 = [&]() { uint16_t v = uint16_t(b[p] | (b[p + 1] << 8)); p += 2; return v; };
    auto u32 = [&]() { uint32_t v = read_u32(&b[p]); p += 4; return v; };
    if (!need(80)) { h.error = "short header"; return h; }
    h.id.assign(reinterpret_cast<const char*>(&b[0]), 17);
    p = 37;
    h.eof_mark = u8();
    h.tracker.assign(reinterpret_cast<const char*>(&b[38]), 20);
    p = 58;
    h.version = u16();
    size_t hstart = p;
    h.header_size = u32();
    h.song_length = u16(); h.restart = u16(); h.channels = u16(); h.patterns = u16();
    h.instruments = u16(); h.flags = u16(); h.speed = u16(); h.tempo = u16();
    if (!need(256)) { h.error = "short order table"; return h; }
    for (int i = 0; i < h.song_length && i < 256; ++i) h.orders.push_back(b[p + i]);
    p = hstart + h.header_size;
    for (int i = 0; i < h.patterns; ++i) {
        if (!need(9)) { h.error = "short pattern header"; return h; }
        size_t ps = p;
        uint32_t hl = u32();
        u8();
        uint16_t rows = u16();
        uint16_t size = u16();
        p = ps + hl;
        if (!need(size)) { h.error = "short pattern data"; return h; }
        std::vector<Cell> cells(size_t(rows) * h.channels);
        size_t end = p + size, k = 0;
        while (p < end && k < cells.size()) {
            Cell c;
            uint8_t f = u8();
            if (f & 0x80) {
                if (f & 1) c.note = u8();
                if (f & 2) c.ins = u8();
                if (f & 4) c.vol = u8();
                if (f & 8) c.fx = u8();
                if (f & 16) c.param = u8();
            } else {
                c.note = f; c.ins = u8(); c.vol = u8(); c.fx = u8(); c.param = u8();
            }
            cells[k++] = c;
        }
        p = end;
        h.pattern_rows.push_back(rows);
        h.pattern_cells.push_back(cells);
    }
    h.ok = true;
    return h;
}

}  // namespace xm
