#include "decode/clip_reader.h"

#include "decode/av_owned.h"
#include "decode/budget.h"
#include "decode/reducer.h"
#include "decode/source.h"

#include <QColorSpace>
#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

namespace decode {

namespace {

// Only the containers of clips are opened, whatever the bytes look like to
// FFmpeg's other readers (playlists that name other files among them).
constexpr char CLIP_FORMATS[] = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
// A clip's frames larger than this are refused before a decoder is made.
constexpr qint64 MOST_FRAME_PIXELS = qint64(8192) * 8192;
// How far into the clip its tile's frame is looked for, at most.
constexpr double LOOK_AT_SECONDS = 1.0;
// After the key frame, how many frames are looked at past a black opening,
// and how many packets are read for them, however the file is made.
constexpr int MOST_FRAMES = 48;
constexpr int MOST_PACKETS = 600;
// H.264 and HEVC keep up to 16 frames to refer to, in YUV 4:2:0 (a byte and
// a half a pixel): 24 bytes a pixel, six times the four of the output's.
constexpr int DECODER_FRAMES_AS_PIXELS = 6;

struct Io
{
    QIODevice* device;
    qint64 start;
};

int read_packet(void* opaque, uint8_t* buffer, int size)
{
    auto* io = static_cast<Io*>(opaque);
    const qint64 got = io->device->read(reinterpret_cast<char*>(buffer), size);
    return got > 0 ? int(got) : AVERROR_EOF;
}

int64_t seek_to(void* opaque, int64_t offset, int whence)
{
    auto* io = static_cast<Io*>(opaque);
    const qint64 size = io->device->size() - io->start;
    if (whence & AVSEEK_SIZE)
        return size;
    qint64 at = offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR)
        at += io->device->pos() - io->start;
    else if ((whence & ~AVSEEK_FORCE) == SEEK_END)
        at += size;
    if (at < 0 || !io->device->seek(io->start + at))
        return -1;
    return at;
}

// The clip's container opened through the device, with the stream that
// holds its pictures; a cover picture is no clip's picture.
class Container
{
public:
    explicit Container(QIODevice& device) : io_{&device, device.pos()}
    {
        static std::once_flag quiet;
        std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
        constexpr int BUFFER = 64 << 10;
        auto* buffer = static_cast<unsigned char*>(av_malloc(BUFFER));
        if (!buffer)
            return;
        pb_.reset(avio_alloc_context(buffer, BUFFER, 0, &io_, read_packet, nullptr, seek_to));
        if (!pb_) {
            av_free(buffer);
            return;
        }
        AVFormatContext* context = avformat_alloc_context();
        if (!context)
            return;
        context->pb = pb_.get();
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        context->format_whitelist = av_strdup(CLIP_FORMATS);
        // On failure the context is freed for us.
        if (avformat_open_input(&context, nullptr, nullptr, nullptr) < 0)
            return;
        format_.reset(context);
        for (unsigned int i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
                && stream->codecpar->width > 0 && stream->codecpar->height > 0) {
                stream_ = int(i);
                break;
            }
        }
    }
    ~Container()
    {
        // The format context refers to the device's context: it goes first.
        format_.reset();
        pb_.reset();
        io_.device->seek(io_.start);
    }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    bool has_picture() const { return format_ && stream_ >= 0; }
    AVFormatContext* format() const { return format_.get(); }
    AVStream* stream() const { return format_->streams[stream_]; }

    // The frame size as shown: wide pixels widen it, and a quarter turn
    // stated in the clip swaps its sides.
    QSize shown_size() const
    {
        const AVCodecParameters* par = stream()->codecpar;
        QSize size(par->width, par->height);
        const AVRational aspect = stream()->sample_aspect_ratio.num > 0 ? stream()->sample_aspect_ratio : par->sample_aspect_ratio;
        if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
            // A hostile aspect cannot widen it past what any real one does.
            size.setWidth(int(std::clamp(std::lround(double(par->width) * aspect.num / aspect.den), 1L, long(par->width) * 16)));
        if (std::abs(int(std::lround(rotation()))) % 180 == 90)
            size.transpose();
        return size;
    }
    // Degrees clockwise to turn the decoded frame by.
    double rotation() const
    {
        const auto* matrix = reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream(), AV_PKT_DATA_DISPLAYMATRIX, nullptr));
        if (!matrix)
            return 0;
        const double angle = -av_display_rotation_get(matrix);
        return std::isfinite(angle) ? angle : 0;
    }
    qint64 length_ms() const
    {
        if (format_->duration > 0)
            return format_->duration / (AV_TIME_BASE / 1000);
        const AVStream* s = stream();
        const double ms = s->duration > 0 ? double(s->duration) * av_q2d(s->time_base) * 1000 : 0;
        // A hostile time base cannot make a length beyond a few years.
        return std::isfinite(ms) ? qint64(std::clamp(ms, 0.0, 1e11)) : 0;
    }
    QString ext() const
    {
        const QByteArray name(format_->iformat->name);
        if (name.startsWith("matroska")) {
            const AVDictionaryEntry* doctype = av_dict_get(format_->metadata, "doctype", nullptr, 0);
            const bool webm = (doctype && QByteArray(doctype->value) == "webm") || stream()->codecpar->codec_id == AV_CODEC_ID_VP8
                               || stream()->codecpar->codec_id == AV_CODEC_ID_VP9 || stream()->codecpar->codec_id == AV_CODEC_ID_AV1;
            return webm ? QStringLiteral(".webm") : QStringLiteral(".mkv");
        }
        const AVDictionaryEntry* brand = av_dict_get(format_->metadata, "major_brand", nullptr, 0);
        return brand && QByteArray(brand->value).startsWith("qt") ? QStringLiteral(".mov") : QStringLiteral(".mp4");
    }

private:
    Io io_;
    std::unique_ptr<AVIOContext, av::IoFree> pb_;
    std::unique_ptr<AVFormatContext, av::InputClose> format_;
    int stream_ = -1;
};

// Nearly black all over: the fade or blank that many clips open on.
bool black(const QImage& image)
{
    qint64 sum = 0;
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int level = std::max({qRed(row[x]), qGreen(row[x]), qBlue(row[x])});
            sum += level;
            brightest = std::max(brightest, level);
        }
    }
    return brightest < 48 && sum < qint64(image.width()) * image.height() * 12;
}

// The frame scaled to `out`, through `scale`, which is made again only when
// the frames' size or format changes: a film's clip scales every frame.
QImage scaled_frame(const AVFrame* frame, QSize out, std::unique_ptr<SwsContext, av::SwsFree>& scale)
{
    QImage image(out, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    scale.reset(sws_getCachedContext(scale.release(), frame->width, frame->height, AVPixelFormat(frame->format), out.width(),
                                     out.height(), AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scale)
        return QImage();
    // HD and larger are BT.709 unless the clip says otherwise.
    int space = frame->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB)
        space = frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int* table = sws_getCoefficients(space);
    const int full = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(scale.get(), table, full, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
        return QImage();
    return image;
}

// Gives the decoder the clip's next packet of pictures, or tells it the
// file is over (once: `draining` says so then). Packets of other streams
// are passed over. False when there was nothing left to give.
bool feed(const Container& clip, AVCodecContext* decoder, AVPacket* packet, bool* draining)
{
    if (*draining)
        return false;
    if (av_read_frame(clip.format(), packet) < 0) {
        *draining = true;
        avcodec_send_packet(decoder, nullptr);
        return true;
    }
    if (packet->stream_index == clip.stream()->index)
        avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    return true;
}

// The decoder for the clip's pictures; null when FFmpeg has none for its
// codec or it cannot start.
av::Codec open_decoder(const AVStream* stream, QSize coded)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    av::Codec decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return nullptr;
    // The thumbnail threads run side by side already.
    decoder->thread_count = 1;
    // No frame larger than the headers said, which the budget was asked
    // for (with room for the decoder's rounding of the sides): FFmpeg
    // refuses the rest before making room for them.
    decoder->max_pixels = (qint64(coded.width()) + 64) * (coded.height() + 64);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

// How a clip's frames are drawn at px: scaled to `out` as decoded, then
// turned by `turn` degrees to `shown`.
struct Drawing
{
    QSize coded;
    QSize shown;
    QSize out;
    double turn = 0;
    std::unique_ptr<SwsContext, av::SwsFree> scale;

    Drawing(const Container& clip, int px)
    {
        const AVCodecParameters* par = clip.stream()->codecpar;
        coded = QSize(par->width, par->height);
        turn = clip.rotation();
        shown = fitted(clip.shown_size(), px);
        out = shown;
        if (std::abs(int(std::lround(turn))) % 180 == 90)
            out.transpose();
    }
    // What decoding holds: the decoder's frames, the output and its turn.
    qint64 bytes() const { return pixel_bytes(coded) * DECODER_FRAMES_AS_PIXELS + pixel_bytes(out) * 2; }
    bool fits() const { return qint64(coded.width()) * coded.height() <= MOST_FRAME_PIXELS; }
    // A frame larger than the headers said is refused as a lie.
    bool allows(const AVFrame* frame) const { return qint64(frame->width) * frame->height <= qint64(coded.width()) * coded.height(); }

    QImage draw(const AVFrame* frame)
    {
        QImage image = scaled_frame(frame, out, scale);
        if (image.isNull())
            return image;
        if (std::lround(turn) % 360 != 0)
            image = image.transformed(QTransform().rotate(turn));
        if (image.size() != shown)
            image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setColorSpace(QColorSpace(QColorSpace::SRgb));
        return image;
    }
};

} // namespace

bool may_be_clip(const QByteArray& head)
{
    if (head.startsWith("\x1a\x45\xdf\xa3"))
        return true;
    const QByteArray box = head.mid(4, 4);
    return box == "ftyp" || box == "moov" || box == "mdat" || box == "wide" || box == "free" || box == "skip";
}

PictureHeader clip_header(QIODevice& device)
{
    const Container clip(device);
    if (!clip.has_picture())
        return PictureHeader();
    return PictureHeader{clip.ext(), clip.shown_size()};
}

QImage read_clip(QIODevice& device, qint64 file_size, int px)
{
    Q_UNUSED(file_size);
    const Container clip(device);
    if (!clip.has_picture())
        return QImage();
    AVStream* stream = clip.stream();
    Drawing drawing(clip, px);
    if (!drawing.fits())
        return QImage();
    const Ticket ticket(drawing.bytes());
    if (!ticket)
        return QImage();
    const auto decoder = open_decoder(stream, drawing.coded);
    if (!decoder)
        return QImage();

    const qint64 length = clip.length_ms();
    // One seek, to the key frame at or before a moment early in the clip:
    // a long clip costs what a short one does.
    const double at = std::min(LOOK_AT_SECONDS, length / 4000.0);
    if (at > 0 && stream->time_base.num > 0) {
        const int64_t stamp = int64_t(at / av_q2d(stream->time_base)) + (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0);
        if (av_seek_frame(clip.format(), stream->index, stamp, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(clip.format(), -1, 0, AVSEEK_FLAG_BACKWARD);
    }

    const av::Packet packet(av_packet_alloc());
    const av::Frame frame(av_frame_alloc());
    if (!packet || !frame)
        return QImage();
    QImage chosen;
    int frames = 0;
    int packets = 0;
    bool draining = false;
    while (frames < MOST_FRAMES) {
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0) {
            ++frames;
            if (!drawing.allows(frame.get()))
                return QImage();
            QImage image = drawing.draw(frame.get());
            av_frame_unref(frame.get());
            if (image.isNull())
                return QImage();
            chosen = std::move(image);
            if (!black(chosen))
                break;
            continue;
        }
        if (received != AVERROR(EAGAIN) || ++packets > MOST_PACKETS || !feed(clip, decoder.get(), packet.get(), &draining))
            break;
    }
    if (!chosen.isNull())
        chosen.setText(QString::fromLatin1(CLIP_LENGTH_KEY), QString::number(length));
    return chosen;
}

struct ClipFrames::State
{
    Source source;
    std::optional<Container> clip;
    std::optional<Drawing> drawing;
    std::optional<Ticket> ticket;
    av::Codec decoder;
    av::Packet packet{av_packet_alloc()};
    av::Frame pending{av_frame_alloc()};
    av::Frame chosen{av_frame_alloc()};
    bool has_pending = false;
    bool has_chosen = false;
    bool ended = false;
    bool draining = false;
    double pending_at = 0;
    QImage image;
    bool image_stale = false;

    // The next frame into `pending`, with its moment; false at the end.
    bool decode_next()
    {
        const AVStream* stream = clip->stream();
        while (!ended) {
            const int received = avcodec_receive_frame(decoder.get(), pending.get());
            if (received == 0) {
                if (!drawing->allows(pending.get())) {
                    ended = true;
                    return false;
                }
                const int64_t stamp = pending->best_effort_timestamp != AV_NOPTS_VALUE ? pending->best_effort_timestamp : pending->pts;
                const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
                pending_at = stamp == AV_NOPTS_VALUE ? pending_at : double(stamp - start) * av_q2d(stream->time_base);
                return true;
            }
            if (received != AVERROR(EAGAIN) || !feed(*clip, decoder.get(), packet.get(), &draining)) {
                ended = true;
                return false;
            }
        }
        return false;
    }
};

ClipFrames::ClipFrames(const QString& path, int px) : state_(std::make_unique<State>())
{
    State& s = *state_;
    if (!s.packet || !s.pending || !s.chosen || !s.source.open(path))
        return;
    s.clip.emplace(s.source.file);
    if (!s.clip->has_picture())
        return;
    s.drawing.emplace(*s.clip, std::max(px, 1));
    if (!s.drawing->fits())
        return;
    s.ticket.emplace(s.drawing->bytes());
    if (!*s.ticket)
        return;
    s.decoder = open_decoder(s.clip->stream(), s.drawing->coded);
}

ClipFrames::~ClipFrames() = default;

bool ClipFrames::ok() const
{
    return state_->decoder != nullptr;
}

QImage ClipFrames::at(double seconds)
{
    State& s = *state_;
    if (!s.decoder)
        return QImage();
    for (;;) {
        if (!s.has_pending && !(s.has_pending = s.decode_next()))
            break;
        // The first frame stands for the moments before it.
        if (s.has_chosen && s.pending_at > seconds + 1e-6)
            break;
        av_frame_unref(s.chosen.get());
        av_frame_move_ref(s.chosen.get(), s.pending.get());
        s.has_chosen = true;
        s.has_pending = false;
        s.image_stale = true;
    }
    if (s.image_stale) {
        s.image = s.drawing->draw(s.chosen.get());
        s.image_stale = false;
    }
    return s.image;
}

} // namespace decode
