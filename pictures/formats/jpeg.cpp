// JPEG: the check walks markers and segments scan after scan, and the decoder is
// libjpeg-turbo, fed the segments the check kept, scaling while it decodes; its rows are
// shrunk to the held size as they come.
#include "pictures/colour.h"
#include "pictures/exif.h"
#include "pictures/formats/jpeg.h"
#include "pictures/progress.h"
#include "pictures/shrink.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace loader {

namespace {

// What the decoder holds for a picture: the coefficients of the whole picture when it is
// stored in several scans, and its output at the scale it decodes to.
struct JpegFrame {
    long long width = 0, height = 0;
    int components = 0;
    int id[4] = {}, h[4] = {}, v[4] = {};

    int hMax() const { return *std::max_element(h, h + components); }
    int vMax() const { return *std::max_element(v, v + components); }
    // A component's blocks across and down, as it is sampled.
    long long across(int c) const { return (width * h[c] + 8ll * hMax() - 1) / (8ll * hMax()); }
    long long down(int c) const { return (height * v[c] + 8ll * vMax() - 1) / (8ll * vMax()); }
    long long blocks() const {
        long long all = 0;
        for (int c = 0; c < components; ++c) all += across(c) * down(c);
        return all;
    }
};

// The scale libjpeg decodes to, in eighths: the smallest whose output is not below `held`.
int scaleFor(long long width, long long height, Size held) {
    for (int n = 1; n < 8; ++n) {
        if ((width * n + 7) / 8 >= held.width && (height * n + 7) / 8 >= held.height) return n;
    }
    return 8;
}

// The bytes the decoder holds. libjpeg keeps, for a picture in several scans, every block
// of every component (64 coefficients of two bytes), each component at its own sampling
// and padded to whole blocks of its sampling. Whether in one scan or several, it works on a
// few rows of blocks at a time at the scale it decodes to: for each component three rows
// of its sampling (the rows either side for smooth upsampling), and rows of output; those
// rows are shrunk to the held size as they come, kRows at a time.
constexpr int kRows = 16;
long long jpegCost(const JpegFrame& f, bool buffered) {
    const Size held = heldSize({int(f.width), int(f.height)});
    const int n = scaleFor(f.width, f.height, held);
    const Size scaled{int((f.width * n + 7) / 8), int((f.height * n + 7) / 8)};
    long long bytes = shrinkingBytes(scaled, held) + (long long)scaled.width * 4 * (kRows + 2 * f.vMax() * n);
    for (int c = 0; c < f.components; ++c) {
        const long long across = (f.across(c) + f.h[c] - 1) / f.h[c] * f.h[c];
        bytes += across * n * 3 * f.v[c] * n;
        if (buffered) bytes += across * ((f.down(c) + f.v[c] - 1) / f.v[c] * f.v[c]) * 128;
    }
    // Its tables, the coded data read ahead, and what it keeps of the Exif segment.
    return bytes + (256 << 10);
}

// The work of a scan, in pixels of the picture: the share of all the picture's blocks it
// passes over.
long long scanWork(long long pixels, long long blocks, long long allBlocks) {
    return allBlocks > 0 ? pixels * blocks / allBlocks : 0;
}

// The blocks a scan of the components listed in `body` (a scan header's) passes over: one
// component's own, or every component's in each MCU; -1 for a component the frame lacks.
long long scanBlocks(const JpegFrame& f, const unsigned char* body, long long length) {
    const int n = body[0];
    if (n < 1 || n > 4 || length < 1 + 2 * n + 3) return -1;
    long long perMcu = 0;
    int only = -1;
    for (int k = 0; k < n; ++k) {
        const int* at = std::find(f.id, f.id + f.components, int(body[1 + 2 * k]));
        if (at == f.id + f.components) return -1;
        only = int(at - f.id);
        perMcu += f.h[only] * f.v[only];
    }
    if (n == 1) return f.across(only) * f.down(only);
    const long long mcus = ((f.width + 8ll * f.hMax() - 1) / (8ll * f.hMax())) *
                           ((f.height + 8ll * f.vMax() - 1) / (8ll * f.vMax()));
    return mcus * perMcu;
}

}  // namespace

// Markers and their segments, scan after scan, to the end-of-picture marker. Comments and
// application segments other than the first JFIF, Exif and Adobe ones and the chunks of a
// colour profile are skipped, not read; bytes between segments that are no marker are passed over, as libjpeg passes over
// them. The scans are counted, and a picture stored in several of them is measured by the
// coefficients the decoder keeps for the whole picture. A file that ends in a scan's data,
// or after it, without the end marker, is the decoder's to judge.
Error checkJpeg(Reader& in, Plan& plan) {
    if (in.be(2) != 0xFFD8) return Error::NotAPicture;
    plan.pieces.add(0, 2);
    JpegFrame f;
    bool frame = false, progressive = false, buffered = false, jfif = false, exif = false, adobe = false;
    int scans = 0;
    long long scanned = 0;  // the work of the scans of a picture in several
    int pending = -1;  // a marker found at the end of a scan's data
    bool ended = false;  // the file ends without its end marker
    while (!ended) {
        int m = pending;
        pending = -1;
        // Up to the next marker: anything but 0xFF, and 0xFF 0x00 pairs, is passed over,
        // and a marker may be preceded by any number of fill bytes 0xFF.
        while (m < 0) {
            if (!in.pastNextFF(in.size())) {
                if (in.failed()) return Error::Unreadable;
                m = -2;
                break;
            }
            int c = in.byte();
            while (c == 0xFF) c = in.byte();
            if (c < 0) {
                m = -2;
                break;
            }
            if (c != 0x00) m = c;
        }
        if (m == -2) {  // the end of the file, without the end marker
            if (!frame || scans == 0) return Error::Damaged;
            break;
        }
        const std::int64_t markerAt = in.at() - 2;
        if (m == 0xD9) {
            plan.pieces.add(markerAt, 2);
            if (!frame || scans == 0) return Error::Damaged;
            break;
        }
        if (m == 0xD8) return Error::Damaged;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // stand-alone markers, out of place
        const long long length = in.be(2);
        if (length < 2) return Error::Damaged;
        const long long body = length - 2;

        const bool isFrame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (isFrame || m == 0xDA) {
            unsigned char b[2 + 3 * 255];
            if (body > std::int64_t(sizeof b) || !in.take(b, body)) return Error::Damaged;
            plan.pieces.add(markerAt, 2 + length);
            if (isFrame) {
                if (frame || body < 6 || b[0] != 8) return Error::Damaged;
                frame = true;
                f.height = b[1] << 8 | b[2];
                f.width = b[3] << 8 | b[4];
                f.components = b[5];
                if (f.components < 1 || f.components > 4 || body != 6 + 3 * f.components) return Error::Damaged;
                for (int c = 0; c < f.components; ++c) {
                    f.id[c] = b[6 + 3 * c];
                    f.h[c] = b[7 + 3 * c] >> 4;
                    f.v[c] = b[7 + 3 * c] & 15;
                    if (f.h[c] < 1 || f.h[c] > 4 || f.v[c] < 1 || f.v[c] > 4) return Error::Damaged;
                }
                progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
                if (const Error e = tooCostlyBytes(f.width, f.height, jpegCost(f, progressive)); e != Error::None)
                    return e;
            } else {
                if (!frame || body < 1) return Error::Damaged;
                if (++scans > kMaxJpegScans) return Error::TooManyParts;
                // The first scan decides: libjpeg keeps the whole picture's coefficients when
                // it is progressive or does not hold every component.
                if (scans == 1) {
                    buffered = progressive || b[0] < f.components;
                    if (const Error e = tooCostlyBytes(f.width, f.height, jpegCost(f, buffered)); e != Error::None)
                        return e;
                }
                const long long blocks = scanBlocks(f, b, body);
                if (blocks < 0) return Error::Damaged;
                scanned += scanWork(f.width * f.height, blocks, f.blocks());
                // The scan's coded data runs to the next marker that is neither a stuffed
                // zero nor a restart.
                const std::int64_t dataAt = in.at();
                const std::int64_t until = dataAt + kMaxCodedBytes - plan.pieces.total + 1;
                for (;;) {
                    if (!in.pastNextFF(std::min(until, in.size()))) {
                        if (in.failed()) return Error::Unreadable;
                        if (in.at() >= until) return Error::TooBig;
                        if (in.at() == dataAt) return Error::Damaged;
                        plan.pieces.add(dataAt, in.at() - dataAt);
                        ended = true;
                        break;
                    }
                    const std::int64_t ff = in.at() - 1;
                    int c = in.byte();
                    while (c == 0xFF) c = in.byte();
                    if (c < 0) {  // the file ends in fill bytes
                        plan.pieces.add(dataAt, ff - dataAt);
                        ended = true;
                        break;
                    }
                    if (c == 0x00 || (c >= 0xD0 && c <= 0xD7)) continue;
                    if (ff == dataAt) return Error::Damaged;  // a scan codes at least one block
                    plan.pieces.add(dataAt, ff - dataAt);
                    pending = c;
                    break;
                }
            }
        } else {
            bool keep = m == 0xDB || m == 0xC4 || m == 0xCC || m == 0xDD;
            std::int64_t skipped = body;
            if (m == 0xE0 || m == 0xE1 || m == 0xE2 || m == 0xEE) {
                unsigned char id[14] = {};
                const std::int64_t idLength = std::min<std::int64_t>(body, m == 0xE2 ? 14 : 6);
                if (!in.take(id, idLength)) return Error::Damaged;
                skipped -= idLength;
                if (m == 0xE0 && !jfif) keep = jfif = true;
                if (m == 0xE1 && !exif && idLength == 6 && std::memcmp(id, "Exif\0\0", 6) == 0) keep = exif = true;
                if (m == 0xEE && !adobe) keep = adobe = true;
                // The chunks of a colour profile, as long as they add up to one not too large.
                if (m == 0xE2 && JpegProfile::isChunk(id, std::size_t(idLength)) &&
                    plan.profileBytes + body - 14 <= kMaxProfileBytes) {
                    keep = true;
                    plan.profileBytes += body - 14;
                }
            }
            if (!in.skip(skipped)) return Error::Damaged;
            if (keep) plan.pieces.add(markerAt, 2 + length);
        }
        if (plan.pieces.tooMany()) return Error::TooManyParts;
    }
    if (plan.pieces.total > kMaxCodedBytes) return Error::TooBig;
    // libjpeg keeps the profile's chunks, and the decoder puts them together.
    if (plan.profileBytes > 0) {
        if (const Error e = tooCostlyBytes(f.width, f.height, jpegCost(f, buffered) + 2 * plan.profileBytes);
            e != Error::None)
            return e;
    }
    plan.raw = {int(f.width), int(f.height)};
    // In one scan, a pass that makes every pixel; in several, each scan's pass over its
    // blocks and then the pass that makes the pixels.
    plan.work = (buffered ? scanned : 0) + f.width * f.height;
    return Error::None;
}

namespace {

constexpr std::int64_t kJpegBuffer = 64 * 1024;

// libjpeg reads the decoder's data through this, 64 KiB at a time; at the end of the data
// it is given an end marker, as libjpeg's own readers do, and the entropy decoder warns
// if it wanted more.
struct JpegInput {
    jpeg_source_mgr pub;
    Source* data;
    std::int64_t at;
    JOCTET* buffer;
    bool failed;

    static void init(j_decompress_ptr) {}
    static boolean fill(j_decompress_ptr cinfo) {
        auto* self = reinterpret_cast<JpegInput*>(cinfo->src);
        std::int64_t n = self->data->readAt(self->at, self->buffer, kJpegBuffer);
        if (n < 0) self->failed = true;
        if (n <= 0) {
            self->buffer[0] = 0xFF;
            self->buffer[1] = JPEG_EOI;
            n = 2;
        } else {
            self->at += n;
        }
        self->pub.next_input_byte = self->buffer;
        self->pub.bytes_in_buffer = std::size_t(n);
        return TRUE;
    }
    static void skip(j_decompress_ptr cinfo, long n) {
        auto* self = reinterpret_cast<JpegInput*>(cinfo->src);
        if (n <= 0) return;
        if (std::size_t(n) <= self->pub.bytes_in_buffer) {
            self->pub.next_input_byte += n;
            self->pub.bytes_in_buffer -= std::size_t(n);
            return;
        }
        self->at += n - std::int64_t(self->pub.bytes_in_buffer);
        self->pub.bytes_in_buffer = 0;
    }
    static void term(j_decompress_ptr) {}
};

// libjpeg's errors end decoding with a jump back to the decoder; its warnings are noted.
struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool ranShort;     // the coded data ended before the picture did

    static void exit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }
    static void message(j_common_ptr cinfo, int level) {
        if (level >= 0) return;  // traces
        auto* self = reinterpret_cast<JpegErrors*>(cinfo->err);
        if (cinfo->err->msg_code == JWRN_HIT_MARKER || cinfo->err->msg_code == JWRN_JPEG_EOF) self->ranShort = true;
    }
    static void output(j_common_ptr) {}
};

// How far decoding has come, reported as libjpeg works through the file, and the scan
// limit, checked as it goes. A picture in several scans is read whole before any row
// comes out: each scan counts its share of the picture's blocks, in the pixels of the
// picture, as far as it has come down the picture; the rows then count every pixel.
struct JpegProgress {
    jpeg_progress_mgr pub;
    std::jmp_buf* jump;
    bool tooManyScans;
    bool reading;          // a picture in several scans, its scans being read
    long long pixels;      // the picture's
    long long allBlocks;   // of all components
    int scan;              // the scan being read
    long long before;      // the work of the scans before it
    long long current;     // its own
    long long reported;

    void report(long long done) {
        if (done <= reported) return;
        reported = done;
        progressed(done);
    }

    static void monitor(j_common_ptr common) {
        if (!common->is_decompressor) return;
        auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
        auto* self = reinterpret_cast<JpegProgress*>(cinfo->progress);
        if (cinfo->input_scan_number > kMaxJpegScans) {
            self->tooManyScans = true;
            std::longjmp(*self->jump, 1);
        }
        if (!self->reading || cinfo->input_scan_number < 1 || cinfo->comps_in_scan < 1) return;
        if (cinfo->input_scan_number != self->scan) {
            self->before += self->current;
            self->scan = cinfo->input_scan_number;
            const long long blocks =
                cinfo->comps_in_scan == 1
                    ? (long long)cinfo->cur_comp_info[0]->width_in_blocks * cinfo->cur_comp_info[0]->height_in_blocks
                    : (long long)cinfo->MCUs_per_row * cinfo->MCU_rows_in_scan * cinfo->blocks_in_MCU;
            self->current = scanWork(self->pixels, blocks, self->allBlocks);
        }
        const long long rows = std::max<long long>(1, cinfo->total_iMCU_rows);
        self->report(self->before + self->current * std::min<long long>(cinfo->input_iMCU_row, rows) / rows);
    }
};

// One decode, in a frame of its own that holds nothing with a destructor: libjpeg's errors
// jump back into it. The shrinker and the rows it is given are the decoder's.
struct JpegDecoder {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    JpegInput input;
    JpegProgress progress;
    bool created = false;
    std::optional<RowShrinker> shrinker;
    std::vector<std::uint32_t> strip;  // kRows rows as libjpeg puts them out

    ~JpegDecoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }

    Error errorAfterJump() const {
        if (input.failed) return Error::Unreadable;
        if (progress.tooManyScans) return Error::TooManyParts;
        switch (errors.pub.msg_code) {
        case JERR_OUT_OF_MEMORY:
        case JERR_NO_BACKING_STORE:
        case JERR_BAD_ALLOC_CHUNK:
        case JERR_WIDTH_OVERFLOW:
        case JERR_IMAGE_TOO_BIG: return Error::TooManyPixels;
        default: return Error::Damaged;
        }
    }

    // The colour profile put together from the chunks libjpeg kept. Nothing that lives on
    // here may need its destructor: an error in libjpeg jumps past every one of them.
    static std::vector<unsigned char> savedProfile(jpeg_saved_marker_ptr markers) {
        JpegProfile profile;
        for (jpeg_saved_marker_ptr m = markers; m; m = m->next)
            if (m->marker == JPEG_APP0 + 2) profile.add(m->data, m->data_length);
        return profile.profile();
    }

    Error run(Source& data, Size raw, Size held, Pixels& out) {
        std::memset(&cinfo, 0, sizeof cinfo);
        cinfo.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = JpegErrors::exit;
        errors.pub.emit_message = JpegErrors::message;
        errors.pub.output_message = JpegErrors::output;
        errors.ranShort = false;
        input.failed = false;
        progress = {};
        progress.jump = &errors.jump;
        if (setjmp(errors.jump)) return errorAfterJump();
        jpeg_create_decompress(&cinfo);
        created = true;
        cinfo.mem->max_memory_to_use = decoderCap();

        input.data = &data;
        input.at = 0;
        input.buffer = static_cast<JOCTET*>(
            (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, kJpegBuffer));
        input.pub.init_source = JpegInput::init;
        input.pub.fill_input_buffer = JpegInput::fill;
        input.pub.skip_input_data = JpegInput::skip;
        input.pub.resync_to_restart = jpeg_resync_to_restart;
        input.pub.term_source = JpegInput::term;
        input.pub.bytes_in_buffer = 0;
        input.pub.next_input_byte = nullptr;
        cinfo.src = &input.pub;
        progress.pub.progress_monitor = JpegProgress::monitor;
        cinfo.progress = &progress.pub;

        jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
        if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return Error::Damaged;
        // The frame the check measured, or the file changed since.
        if (int(cinfo.image_width) != raw.width || int(cinfo.image_height) != raw.height) return Error::Damaged;
        for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
            if (m->marker == JPEG_APP0 + 1) {
                out.orientation = exifOrientation(m->data, m->data_length);
                break;
            }
        }
        out.colour.icc = savedProfile(cinfo.marker_list);
        // As the check saw it: several scans when the first does not hold every component.
        progress.reading = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
        progress.pixels = (long long)raw.width * raw.height;
        for (int c = 0; c < cinfo.num_components; ++c)
            progress.allBlocks += (long long)cinfo.comp_info[c].width_in_blocks * cinfo.comp_info[c].height_in_blocks;

        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        // Adobe's programs write CMYK inverted, 0 for full ink; others as it is.
        const bool inverted = cinfo.saw_Adobe_marker;
        if (cmyk) {
            cinfo.out_color_space = JCS_CMYK;
        } else {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            cinfo.out_color_space = JCS_EXT_BGRA;  // in memory, 0xAARRGGBB
#else
            cinfo.out_color_space = JCS_EXT_ARGB;
#endif
        }
        cinfo.scale_num = unsigned(scaleFor(cinfo.image_width, cinfo.image_height, held));
        cinfo.scale_denom = 8;
        jpeg_start_decompress(&cinfo);
        // Every scan is read; from here on the rows count.
        const long long scanned = progress.reading ? progress.before + progress.current : 0;
        progress.reading = false;
        const Size size{int(cinfo.output_width), int(cinfo.output_height)};
        if (size.empty() || cinfo.output_components != 4) return Error::Damaged;
        shrinker.emplace(size, held);
        strip.assign(std::size_t(size.width) * kRows, 0xFF000000u);
        const auto stripRow = [&](int k) { return strip.data() + std::size_t(k) * std::size_t(size.width); };

        JSAMPROW rows[kRows];
        JSAMPARRAY inks = nullptr;
        if (cmyk) {
            inks = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              JDIMENSION(size.width) * 4, kRows);
        }
        for (int k = 0; k < kRows; ++k) rows[k] = cmyk ? inks[k] : reinterpret_cast<JSAMPROW>(stripRow(k));
        while (cinfo.output_scanline < cinfo.output_height) {
            const int n = std::min(kRows, size.height - int(cinfo.output_scanline));
            const int got = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n)));
            if (got <= 0) return Error::Damaged;
            for (int k = 0; k < got; ++k) {
                if (cmyk) {
                    const JSAMPLE* p = inks[k];
                    std::uint32_t* into = stripRow(k);
                    for (int x = 0; x < size.width; ++x, p += 4) {
                        unsigned c = p[0], m = p[1], ye = p[2], black = p[3];
                        if (!inverted) c = 255 - c, m = 255 - m, ye = 255 - ye, black = 255 - black;
                        into[x] = premultiplied((c * black + 127) / 255, (m * black + 127) / 255,
                                                (ye * black + 127) / 255, 255);
                    }
                }
                shrinker->add(stripRow(k));
            }
            progress.report(scanned + progress.pixels * cinfo.output_scanline / cinfo.output_height);
        }
        // Every row is there; the rest of the file (and its end marker) is not wanted.
        if (input.failed) return Error::Unreadable;
        if (errors.ranShort) return Error::Damaged;
        out.image = shrinker->finish();
        return Error::None;
    }
};

}  // namespace

Error decodeJpeg(Source& data, const Plan& plan, Size held, Pixels& out) {
    JpegDecoder decoder;
    return decoder.run(data, plan.raw, held, out);
}

}  // namespace loader
