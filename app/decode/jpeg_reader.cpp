/*
 * Gathers what a JPEG says ahead of its picture data, joins its ICC profile from numbered pieces,
 * and turns CMYK pictures into reduced sRGB images row by row. jpeg_facts records where segments
 * lie; jpeg_icc and read_cmyk_jpeg fetch payloads from the same file by that record, so it must
 * run first. Pixels go from the device through DeviceSource into libjpeg, then CmykToRgb, then
 * Reducer, and are turned last. A libjpeg fault while reading jumps back into cmyk_start or
 * cmyk_rows, whichever is running, and both then return false.
 */
#include "decode/jpeg_reader.h"

#include "decode/budget.h"
#include "decode/colour.h"
#include "decode/reducer.h"
#include "formats/exif_orientation.h"
#include "formats/jpeg_segments.h"

#include <QColorSpace>

#include <cstdio>
// libjpeg's header needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <map>
#include <optional>

namespace decode {

namespace {

// Where libjpeg's faults jump to: it leaves by a long jump past every frame
// in between, so the functions that call it hold nothing to destroy.
struct JumpingErrors
{
    // Must stay the first member: libjpeg hands back a pointer to this base, which is cast to the
    // whole struct to reach `jump`.
    jpeg_error_mgr base {};
    std::jmp_buf jump {};
};

[[noreturn]] void jump_out(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->jump, 1);
}

void keep_quiet(j_common_ptr) {}

// The file fed to libjpeg a block at a time. A file that ends early is fed a
// closing mark, as libjpeg's own reader does, and told as cut off.
struct DeviceSource
{
    // First member for the same kind of cast. Zeroed, it holds no bytes, so libjpeg calls fill for
    // its first one and init_source has nothing to do.
    jpeg_source_mgr base {};
    QIODevice* device = nullptr;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(size_t(64) << 10);
    bool ended = false;
};

void no_op(j_decompress_ptr) {}

boolean fill(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<DeviceSource*>(info->src);
    qint64 got = source->device->read(reinterpret_cast<char*>(source->buffer.data()), qint64(source->buffer.size()));
    // The end of the file (0) and a read error (-1) are treated alike; `ended` lets read_cmyk_jpeg
    // refuse the picture, which libjpeg would otherwise finish without a fault.
    if (got <= 0) {
        source->ended = true;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->base.next_input_byte = source->buffer.data();
    source->base.bytes_in_buffer = size_t(got);
    return TRUE;
}

void skip(j_decompress_ptr info, long bytes)
{
    auto* source = reinterpret_cast<DeviceSource*>(info->src);
    // A skip may run past the block: with 1000 bytes left, skipping 70000 uses those, then a full
    // block of 65536, and moves 3464 into the next.
    while (bytes > long(source->base.bytes_in_buffer)) {
        bytes -= long(source->base.bytes_in_buffer);
        fill(info);
    }
    if (bytes > 0) {
        source->base.next_input_byte += bytes;
        source->base.bytes_in_buffer -= size_t(bytes);
    }
}

// The header, and the scale that still reaches `px`; false on a fault or
// when the frame holds no CMYK.
bool cmyk_start(j_decompress_ptr info, int px, bool* cmyk)
{
    if (setjmp(reinterpret_cast<JumpingErrors*>(info->err)->jump))
        return false;
    jpeg_read_header(info, TRUE);
    *cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    if (!*cmyk)
        return false;
    info->out_color_space = JCS_CMYK;
    const QSize out = fitted(QSize(int(info->image_width), int(info->image_height)), px);
    // Halves the drawing while both sides still cover the fitted size: 4000 by 3000 for 500 by 375
    // goes through 2 and 4 to 8, so Reducer never has to enlarge.
    unsigned int scale = 1;
    while (scale < 8 && info->image_width / (scale * 2) >= unsigned(out.width()) && info->image_height / (scale * 2) >= unsigned(out.height()))
        scale *= 2;
    info->scale_num = 1;
    info->scale_denom = scale;
    // Sets output_width and output_height before decoding starts, as the caller sizes its budget
    // request and row buffers by them.
    jpeg_calc_output_dimensions(info);
    return true;
}

bool cmyk_rows(j_decompress_ptr info, JSAMPLE* cmyk, uchar* rgb, const CmykToRgb* colours, Reducer* reducer)
{
    // A new landing place is needed, since the one set in cmyk_start died when that function
    // returned.
    if (setjmp(reinterpret_cast<JumpingErrors*>(info->err)->jump))
        return false;
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        // Taken before the read, which moves output_scanline on to the next row.
        const int y = int(info->output_scanline);
        JSAMPROW row = cmyk;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
        colours->convert(cmyk, rgb, int(info->output_width));
        reducer->add_row(y, rgb);
    }
    jpeg_finish_decompress(info);
    return true;
}

class Decompress
{
public:
    explicit Decompress(QIODevice& file)
    {
        info_.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = jump_out;
        errors_.base.output_message = keep_quiet;
        // This call clears the struct but for its error manager, so `err` is set before it and
        // `src` after it.
        jpeg_create_decompress(&info_);
        source_.device = &file;
        source_.base.init_source = no_op;
        source_.base.fill_input_buffer = fill;
        source_.base.skip_input_data = skip;
        source_.base.resync_to_restart = jpeg_resync_to_restart;
        source_.base.term_source = no_op;
        info_.src = &source_.base;
    }
    ~Decompress() { jpeg_destroy_decompress(&info_); }
    // A copy would keep pointers to the error manager and source inside the first object.
    Decompress(const Decompress&) = delete;
    Decompress& operator=(const Decompress&) = delete;

    jpeg_decompress_struct* info() { return &info_; }
    bool ended() const { return source_.ended; }

private:
    JumpingErrors errors_;
    DeviceSource source_;
    jpeg_decompress_struct info_ {};
};

int jpeg_orientation(QIODevice& file, const JpegFacts& facts)
{
    JpegSegments segments(file);
    for (const auto& [offset, length] : facts.app1) {
        // APP1 also carries other data, such as XMP, so segments without the Exif mark are passed
        // over; 1 means upright.
        const std::optional<QByteArray> data = segments.data(JpegSegment{0xE1, offset, length});
        if (data && data->startsWith(QByteArray("Exif\0\0", 6)))
            return exif_orientation(*data);
    }
    return 1;
}

} // namespace

JpegFacts jpeg_facts(QIODevice& file)
{
    JpegFacts facts;
    JpegSegments segments(file);
    while (const std::optional<JpegSegment> segment = segments.next()) {
        const int marker = segment->marker;
        if (marker == 0xE1)
            facts.app1.emplace_back(segment->offset, segment->length);
        if (marker == 0xE2)
            facts.app2.emplace_back(segment->offset, segment->length);
        // C4, C8 and CC lie in the range of frame markers but start no frame.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (!frame)
            continue;
        const std::optional<QByteArray> header = segments.data(*segment);
        if (!header || header->size() < 6)
            break;
        // Precision, height, width, the number of components, then three
        // bytes a component: its id, its sampling factors, its table.
        const auto* h = reinterpret_cast<const uchar*>(header->constData());
        facts.components = h[5];
        const bool progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        if (!progressive)
            break;
        const qint64 height = (h[1] << 8) | h[2];
        const qint64 width = (h[3] << 8) | h[4];
        // The count the header claims is limited to the components whose three bytes are really
        // there, so the loops stay inside it.
        const int components = std::min<int>(h[5], int(header->size() - 6) / 3);
        int hmax = 1;
        int vmax = 1;
        for (int i = 0; i < components; ++i) {
            hmax = std::max(hmax, h[7 + 3 * i] >> 4);
            vmax = std::max(vmax, h[7 + 3 * i] & 15);
        }
        for (int i = 0; i < components; ++i) {
            // Blocks of 8 by 8, rounded up, and a spare one each way. An unsubsampled component of
            // 1000 by 800 gives 126 by 101 blocks, or 1628928 bytes.
            const qint64 cols = (width * std::max(1, h[7 + 3 * i] >> 4) / hmax + 7) / 8 + 1;
            const qint64 rows = (height * std::max(1, h[7 + 3 * i] & 15) / vmax + 7) / 8 + 1;
            facts.coefficient_bytes += cols * rows * 64 * 2;
        }
        break;
    }
    file.seek(0);
    return facts;
}

QByteArray jpeg_icc(QIODevice& file, const JpegFacts& facts)
{
    // Each piece: "ICC_PROFILE\0", its number from 1, how many there are.
    static const QByteArray MARK("ICC_PROFILE\0", 12);
    // Sorted by piece number, so the profile joins up rightly whatever order the segments come in.
    std::map<int, QByteArray> pieces;
    int count = 0;
    JpegSegments segments(file);
    for (const auto& [offset, length] : facts.app2) {
        if (length < MARK.size() + 2)
            continue;
        const std::optional<QByteArray> data = segments.data(JpegSegment{0xE2, offset, length});
        if (!data || !data->startsWith(MARK))
            continue;
        const int number = uchar(data->at(12));
        const int of = uchar(data->at(13));
        if (number < 1 || number > of || (count != 0 && of != count) || pieces.count(number))
            return QByteArray();
        count = of;
        pieces[number] = data->mid(MARK.size() + 2);
    }
    file.seek(0);
    // Numbers are unique and within 1 to `count`, so an equal size proves no piece is missing:
    // pieces 2 and 1 of 3 give an empty profile.
    if (count == 0 || int(pieces.size()) != count)
        return QByteArray();
    QByteArray icc;
    for (const auto& [number, piece] : pieces)
        icc += piece;
    return icc;
}

QImage read_cmyk_jpeg(QIODevice& file, const JpegFacts& facts, const QByteArray& icc, int px, bool* handled)
{
    *handled = false;
    if (facts.components != 4)
        return QImage();
    const int orientation = jpeg_orientation(file, facts);
    file.seek(0);
    Decompress decompress(file);
    jpeg_decompress_struct* info = decompress.info();
    bool cmyk = false;
    if (!cmyk_start(info, px, &cmyk)) {
        // A frame of four channels that are no CMYK is Qt's to read, and so
        // is a header libjpeg fails on, which Qt's reader tells as missing.
        *handled = cmyk;
        return QImage();
    }
    const CmykToRgb colours(icc, info->saw_Adobe_marker);
    if (!colours)
        return QImage();
    *handled = true;
    const QSize drawn(int(info->output_width), int(info->output_height));
    const QSize out = fitted(drawn, px);
    // Asked for before jpeg_start_decompress allocates the coefficients; the 7 bytes a pixel are
    // one row of CMYK (4) and RGB (3).
    const Ticket ticket(facts.coefficient_bytes + qint64(drawn.width()) * 7 + pixel_bytes(out));
    if (!ticket)
        return QImage();
    Reducer reducer(drawn, out, false, false);
    if (!reducer.ready())
        return QImage();
    // The buffers live here, not in cmyk_rows, because a long jump would skip their destructors.
    std::vector<JSAMPLE> cmyk_row(size_t(drawn.width()) * 4);
    std::vector<uchar> rgb_row(size_t(drawn.width()) * 3);
    if (!cmyk_rows(info, cmyk_row.data(), rgb_row.data(), &colours, &reducer) || decompress.ended())
        return QImage();
    QImage image = reducer.finish();
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // Turning after the reduction keeps the fit, as the bounds are a square.
    return oriented(std::move(image), turn_of_exif(orientation));
}

} // namespace decode
