#pragma once

// libheif reading a file's boxes through a QIODevice, seeking over the coded
// picture data rather than holding it: for the picture's header and for its
// metadata. Header only, for the libraries that link libheif.

#include <QIODevice>

#include <libheif/heif.h>

// Where the file starts in the device, and its length from there.
struct HeifDevice
{
    QIODevice* device;
    qint64 start;
    qint64 size;
};

// Reads the boxes of the file at device's current place into context; the
// device must outlive the context's reading. False when they cannot be read.
inline bool read_heif_boxes(heif_context* context, HeifDevice& place)
{
    static const heif_reader reader = [] {
        heif_reader r{};
        r.reader_api_version = 1;
        r.get_position = [](void* user) -> int64_t {
            auto* at = static_cast<HeifDevice*>(user);
            return at->device->pos() - at->start;
        };
        r.read = [](void* data, size_t bytes, void* user) -> int {
            auto* at = static_cast<HeifDevice*>(user);
            return at->device->read(static_cast<char*>(data), qint64(bytes)) == qint64(bytes) ? 0 : 1;
        };
        r.seek = [](int64_t position, void* user) -> int {
            auto* at = static_cast<HeifDevice*>(user);
            return at->device->seek(at->start + position) ? 0 : 1;
        };
        r.wait_for_file_size = [](int64_t target, void* user) {
            return target <= static_cast<HeifDevice*>(user)->size ? heif_reader_grow_status_size_reached
                                                                  : heif_reader_grow_status_size_beyond_eof;
        };
        return r;
    }();
    return context && heif_context_read_from_reader(context, &reader, &place, nullptr).code == heif_error_Ok;
}

// Whether the first bytes of a file (12 or more) mark a picture of the HEIF
// family: a file-type box whose brand libheif knows.
inline bool heif_brand_known(const QByteArray& head)
{
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    const heif_filetype_result kind = heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()));
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
}
