#include "film/animatic.h"

#include "decode.h"
#include "decode/av_owned.h"
#include "decode/clip_reader.h"
#include "film/slate.h"
#include "film/timeline.h"
#include "model/fileops.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <optional>
#include <cmath>
#include <memory>


namespace {

constexpr int LARGEST_SIDE = 7680;
constexpr int SMALLEST_SIDE = 64;
constexpr int AUDIO_RATE = 48000;

QString tr_(const char* text)
{
    return QCoreApplication::translate("Animatic", text);
}

QString av_text(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(buffer);
}

using av::Codec;
using av::FifoFree;
using av::Frame;
using av::InputClose;
using av::Packet;
using av::SwrFree;
using av::SwsFree;

// The muxer writes through our own file, opened new beside the target, so
// that no name FFmpeg would read as a protocol or a link is ever followed.
struct Output
{
    QFile* file = nullptr;
    QString error;
};

int write_out(void* opaque, uint8_t* buffer, int size)
{
    auto* out = static_cast<Output*>(opaque);
    if (out->file->write(reinterpret_cast<const char*>(buffer), size) != size) {
        out->error = out->file->errorString();
        return AVERROR(EIO);
    }
    return size;
}

int64_t seek_out(void* opaque, int64_t offset, int whence)
{
    auto* out = static_cast<Output*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return out->file->size();
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += out->file->pos();
    else if (whence == SEEK_END)
        target += out->file->size();
    if (!out->file->seek(target)) {
        out->error = out->file->errorString();
        return AVERROR(EIO);
    }
    return target;
}

// FFmpeg's own opener, which open_main_only hands the sound file itself to.
using Opener = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
Opener default_opener()
{
    static const Opener opener = [] {
        AVFormatContext* probe = avformat_alloc_context();
        const Opener found = probe->io_open;
        avformat_free_context(probe);
        return found;
    }();
    return opener;
}

// Some formats name other files (a playlist, a list of parts, a reference
// movie); one of those could be a pipe or a device that never answers. Only
// the file the board names is opened: anything it names in turn is refused.
int open_main_only(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    if (context->pb)
        return AVERROR(EPERM);
    return default_opener()(context, pb, url, flags, options);
}

// Opens a sound file for reading and reads what its streams are. Only a local
// regular file is read, whatever the path looks like to FFmpeg (a protocol, a
// playlist naming other places), and only as one of the formats sound comes in.
int open_sound(const QString& path, AVFormatContext** input)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return AVERROR(ENOENT);
    *input = avformat_alloc_context();
    if (!*input)
        return AVERROR(ENOMEM);
    (*input)->io_open = open_main_only;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "wav,w64,mp3,flac,ogg,mov,aac,aiff,caf,matroska", 0);
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(info.absoluteFilePath());
    int code = avformat_open_input(input, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (code < 0)
        return code;
    // Only the sound is read: a clip's pictures are never decoded here,
    // where no memory budget holds them.
    for (unsigned int i = 0; i < (*input)->nb_streams; ++i)
        if ((*input)->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            (*input)->streams[i]->discard = AVDISCARD_ALL;
    return avformat_find_stream_info(*input, nullptr);
}

// One file's sound, decoded and resampled to the film's (48 kHz, two
// channels of floating-point samples), read from its start in order.
class SoundSource
{
public:
    // `code` holds FFmpeg's error when the file's sound cannot be read.
    explicit SoundSource(const QString& path)
    {
        AVFormatContext* input = nullptr;
        code = open_sound(path, &input);
        input_.reset(input);
        if (code < 0)
            return;
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) {
            code = stream_ < 0 ? stream_ : AVERROR_DECODER_NOT_FOUND;
            return;
        }
        decoder_.reset(avcodec_alloc_context3(decoder));
        avcodec_parameters_to_context(decoder_.get(), input->streams[stream_]->codecpar);
        if ((code = avcodec_open2(decoder_.get(), decoder, nullptr)) < 0)
            return;
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        SwrContext* swr = nullptr;
        code = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLTP, AUDIO_RATE, &decoder_->ch_layout, decoder_->sample_fmt,
                                   decoder_->sample_rate, 0, nullptr);
        swr_.reset(swr);
        if (code < 0 || (code = swr_init(swr)) < 0)
            return;
        fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4096));
        packet_.reset(av_packet_alloc());
        if (!fifo_ || !packet_)
            code = AVERROR(ENOMEM);
    }

    // Adds up to `count` samples, times `gain`, into the two planes; how
    // many there were (fewer only at the end of the sound).
    int add_to(float* const planes[2], int count, float gain)
    {
        while (av_audio_fifo_size(fifo_.get()) < count && !ended_)
            _read_more();
        const int got = std::min(count, av_audio_fifo_size(fifo_.get()));
        if (got <= 0)
            return 0;
        std::vector<float> left(static_cast<std::size_t>(got));
        std::vector<float> right(static_cast<std::size_t>(got));
        void* read[2] = {left.data(), right.data()};
        av_audio_fifo_read(fifo_.get(), read, got);
        for (int i = 0; i < got; ++i) {
            planes[0][i] += gain * left[static_cast<std::size_t>(i)];
            planes[1][i] += gain * right[static_cast<std::size_t>(i)];
        }
        return got;
    }
    bool ended() const { return ended_ && av_audio_fifo_size(fifo_.get()) == 0; }

    int code = 0;

private:
    void _read_more()
    {
        const int read = av_read_frame(input_.get(), packet_.get());
        if (read < 0) {
            avcodec_send_packet(decoder_.get(), nullptr);
            _drain_decoder();
            _resample(nullptr);
            ended_ = true;
            return;
        }
        if (packet_->stream_index == stream_) {
            // A damaged packet is skipped, as players do; the sound goes on.
            if (avcodec_send_packet(decoder_.get(), packet_.get()) >= 0)
                _drain_decoder();
        }
        av_packet_unref(packet_.get());
    }

    void _drain_decoder()
    {
        Frame decoded(av_frame_alloc());
        while (avcodec_receive_frame(decoder_.get(), decoded.get()) >= 0) {
            _resample(decoded.get());
            av_frame_unref(decoded.get());
        }
    }

    void _resample(const AVFrame* in)
    {
        const int room = swr_get_out_samples(swr_.get(), in ? in->nb_samples : 0);
        if (room <= 0)
            return;
        uint8_t** planes = nullptr;
        if (av_samples_alloc_array_and_samples(&planes, nullptr, 2, room, AV_SAMPLE_FMT_FLTP, 0) < 0)
            throw BoardFileError(tr_("There is not enough memory to encode the sound track."));
        const int made = swr_convert(swr_.get(), planes, room, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                     in ? in->nb_samples : 0);
        if (made > 0)
            av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes), made);
        av_freep(&planes[0]);
        av_freep(&planes);
    }

    std::unique_ptr<AVFormatContext, InputClose> input_;
    int stream_ = -1;
    Codec decoder_;
    std::unique_ptr<SwrContext, SwrFree> swr_;
    std::unique_ptr<AVAudioFifo, FifoFree> fifo_;
    Packet packet_;
    bool ended_ = false;
};

// A clip's own sound, from its start, under the track for its shot.
struct ClipSound
{
    QString path;
    long long start = 0;
    long long end = 0;
};

// How loud a clip's own sound is under the sound track.
constexpr float CLIP_GAIN = 0.6f;

// The sound track with the clips' own sound under it, encoded to AAC a
// little ahead of the pictures, so the muxer interleaves both without
// holding either. It ends where the track ends, or the last clip's sound.
class SoundTrack
{
public:
    SoundTrack(const QString& path, std::vector<ClipSound> clips, AVFormatContext* muxer, const Output& out, long long last_sample)
        : out_file_(out), clips_(std::move(clips)), limit_(last_sample)
    {
        if (!path.isEmpty()) {
            if (!QFileInfo(path).isFile())
                throw BoardFileError(tr_("The sound track %1 is not there.").arg(QDir::toNativeSeparators(path)));
            track_ = std::make_unique<SoundSource>(path);
            if (track_->code < 0)
                throw BoardFileError(
                    tr_("The sound track %1 cannot be read: %2.").arg(QDir::toNativeSeparators(path), av_text(track_->code)));
        }
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            throw BoardFileError(tr_("This installation cannot encode AAC sound."));
        encoder_.reset(avcodec_alloc_context3(aac));
        encoder_->sample_rate = AUDIO_RATE;
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&encoder_->ch_layout, 2);
        encoder_->bit_rate = 192000;
        encoder_->time_base = AVRational{1, AUDIO_RATE};
        if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int code = avcodec_open2(encoder_.get(), aac, nullptr); code < 0)
            throw BoardFileError(tr_("Cannot encode the sound track: %1.").arg(av_text(code)));
        out_ = avformat_new_stream(muxer, nullptr);
        avcodec_parameters_from_context(out_->codecpar, encoder_.get());
        out_->time_base = encoder_->time_base;
        frame_.reset(av_frame_alloc());
        playing_.resize(clips_.size());
    }

    // Encodes the sound up to the given sample (at 48 kHz) or its end.
    void pump(AVFormatContext* muxer, long long until)
    {
        until = std::min(until, limit_);
        while (written_ < until && _more_to_come())
            _encode_one(muxer);
    }

    void finish(AVFormatContext* muxer)
    {
        pump(muxer, limit_);
        _send(muxer, nullptr);
    }

private:
    bool _clip_sound_after(long long sample) const
    {
        return std::any_of(clips_.begin(), clips_.end(), [sample](const ClipSound& clip) { return clip.end > sample; });
    }
    bool _more_to_come() const { return (track_ && !track_->ended()) || _clip_sound_after(written_); }

    void _encode_one(AVFormatContext* muxer)
    {
        int wanted = static_cast<int>(std::min<long long>(encoder_->frame_size, limit_ - written_));
        av_frame_unref(frame_.get());
        frame_->nb_samples = wanted;
        frame_->format = encoder_->sample_fmt;
        frame_->sample_rate = encoder_->sample_rate;
        av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
        if (av_frame_get_buffer(frame_.get(), 0) < 0)
            throw BoardFileError(tr_("There is not enough memory to encode the sound track."));
        av_samples_set_silence(frame_->data, 0, wanted, 2, encoder_->sample_fmt);
        float* const planes[2] = {reinterpret_cast<float*>(frame_->data[0]), reinterpret_cast<float*>(frame_->data[1])};
        const int from_track = track_ ? track_->add_to(planes, wanted, 1.0f) : 0;
        for (std::size_t i = 0; i < clips_.size(); ++i) {
            const ClipSound& clip = clips_[i];
            const long long first = std::max(written_, clip.start);
            const long long last = std::min(written_ + wanted, clip.end);
            if (first >= last) {
                if (written_ >= clip.end)
                    playing_[i].reset();
                continue;
            }
            if (!playing_[i]) {
                playing_[i] = std::make_unique<SoundSource>(clip.path);
            }
            // A clip whose sound cannot be read is silent; the film goes on.
            if (playing_[i]->code < 0)
                continue;
            float* const at[2] = {planes[0] + (first - written_), planes[1] + (first - written_)};
            playing_[i]->add_to(at, static_cast<int>(last - first), CLIP_GAIN);
        }
        // The sound ends with the track's last sample when nothing follows
        // it: only the last frame may be shorter than the others.
        if (from_track < wanted && !_clip_sound_after(written_)) {
            if (from_track == 0) {
                written_ = limit_;
                return;
            }
            wanted = from_track;
            frame_->nb_samples = wanted;
        }
        frame_->pts = written_;
        written_ += wanted;
        _send(muxer, frame_.get());
    }

    void _send(AVFormatContext* muxer, AVFrame* frame);

    const Output& out_file_;
    std::unique_ptr<SoundSource> track_;
    std::vector<ClipSound> clips_;
    std::vector<std::unique_ptr<SoundSource>> playing_;
    Codec encoder_;
    Frame frame_;
    AVStream* out_ = nullptr;
    long long written_ = 0;
    long long limit_;
};

// Sends a frame (null: the end) to an encoder and every packet it gives back
// to the muxer.
void encode(AVCodecContext* encoder, AVFrame* frame, AVStream* stream, AVFormatContext* muxer, const Output& out)
{
    int code = avcodec_send_frame(encoder, frame);
    Packet packet(av_packet_alloc());
    while (code >= 0) {
        code = avcodec_receive_packet(encoder, packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return;
        if (code < 0)
            break;
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        code = av_interleaved_write_frame(muxer, packet.get());
    }
    throw BoardFileError(out.error.isEmpty() ? tr_("Cannot encode the video: %1.").arg(av_text(code))
                                             : tr_("Cannot write %1: %2.").arg(QDir::toNativeSeparators(out.file->fileName()), out.error));
}

void SoundTrack::_send(AVFormatContext* muxer, AVFrame* frame)
{
    encode(encoder_.get(), frame, out_, muxer, out_file_);
}


void burn_in(QImage& frame, const ReelShot& shot, long long into_shot, long long total_frame, double frame_rate)
{
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int unit = std::max(10, frame.height() / 36);
    QFont font = painter.font();
    font.setPixelSize(unit);
    painter.setFont(font);
    const int band = unit * 2;
    const QRect strip(0, frame.height() - band, frame.width(), band);
    painter.fillRect(strip, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    const QRect text = strip.adjusted(unit / 2, 0, -unit / 2, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, clip_name(shot));
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1   %2").arg(timecode_of(into_shot, frame_rate), timecode_of(total_frame, frame_rate)));
}

} // namespace

namespace {

// The picture fitted into a black frame of `size`.
QImage letterboxed(const QImage& picture, QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::black);
    const QSize fitted = picture.size().scaled(size, Qt::KeepAspectRatio);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted),
                      picture);
    return frame;
}

} // namespace

QImage animatic_frame(const ReelShot& shot, QSize size)
{
    QImage picture;
    if (!shot.path.isEmpty())
        picture = decode_scaled(shot.path, std::max(size.width(), size.height()));
    if (picture.isNull()) {
        ReelShot slate = shot;
        slate.missing = shot.missing || !shot.path.isEmpty();
        return render_slate(slate, size);
    }
    return letterboxed(picture, size);
}

std::optional<double> sound_seconds(const QString& path)
{
    av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* opened = nullptr;
    const int code = open_sound(path, &opened);
    std::unique_ptr<AVFormatContext, InputClose> input(opened);
    const int stream = code < 0 ? -1 : av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0)
        return std::nullopt;
    const AVStream* audio = opened->streams[stream];
    const double unit = av_q2d(audio->time_base);
    // A length guessed from the bit rate (an MP3 without its header of
    // frames) can be far off: the packets are counted instead.
    if (opened->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        Packet packet(av_packet_alloc());
        int64_t first = AV_NOPTS_VALUE;
        int64_t end = AV_NOPTS_VALUE;
        while (av_read_frame(opened, packet.get()) >= 0) {
            if (packet->stream_index == stream && packet->pts != AV_NOPTS_VALUE) {
                if (first == AV_NOPTS_VALUE)
                    first = packet->pts;
                end = std::max(end == AV_NOPTS_VALUE ? packet->pts : end, packet->pts + packet->duration);
            }
            av_packet_unref(packet.get());
        }
        if (end != AV_NOPTS_VALUE && end > first)
            return static_cast<double>(end - first) * unit;
    }
    // The sound's own length, not that of a longer picture track beside it.
    if (audio->duration > 0 && audio->duration != AV_NOPTS_VALUE)
        return static_cast<double>(audio->duration) * unit;
    if (opened->duration <= 0 || opened->duration == AV_NOPTS_VALUE)
        return std::nullopt;
    return static_cast<double>(opened->duration) / AV_TIME_BASE;
}

std::optional<QSize> parse_video_size(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d{1,5})\s*[x×X]\s*(\d{1,5})\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    // Four-two-zero chroma halves both sides, so they must be even.
    if (size.width() % 2 || size.height() % 2 || size.width() < SMALLEST_SIDE || size.height() < SMALLEST_SIDE
        || size.width() > LARGEST_SIDE || size.height() > LARGEST_SIDE)
        return std::nullopt;
    return size;
}

QList<QSize> common_video_sizes()
{
    return {QSize(1920, 1080), QSize(1280, 720), QSize(3840, 2160), QSize(1080, 1920), QSize(1080, 1080)};
}

bool write_animatic(const Reel& reel, const QString& file, const AnimaticOptions& options,
                    const AnimaticProgress& progress)
{
    if (reel.empty())
        throw BoardFileError(tr_("There is nothing to export: the board has no shots."));
    if (!reel.sound_missing.isEmpty())
        throw BoardFileError(tr_("The sound track %1 is not there.").arg(QDir::toNativeSeparators(reel.sound_missing)));
    if (reel.total_frames() <= 0)
        throw BoardFileError(tr_("There is nothing to export: the film is shorter than one frame."));
    // The encoders' chatter is of no use to the user; errors come back as codes.
    av_log_set_level(AV_LOG_FATAL);
    const QSize size = options.size;
    if (!parse_video_size(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())))
        throw BoardFileError(tr_("A video cannot be %1 by %2 pixels.").arg(size.width()).arg(size.height()));

    StagedFile staged(file, QIODevice::ReadWrite);
    Output out{&staged.file(), {}};

    AVFormatContext* muxer_raw = nullptr;
    if (avformat_alloc_output_context2(&muxer_raw, nullptr, "mp4", nullptr) < 0 || !muxer_raw)
        throw BoardFileError(tr_("This installation cannot write MP4 files."));
    struct MuxerFree
    {
        void operator()(AVFormatContext* p) const
        {
            if (p->pb) {
                av_freep(&p->pb->buffer);
                avio_context_free(&p->pb);
            }
            avformat_free_context(p);
        }
    };
    std::unique_ptr<AVFormatContext, MuxerFree> muxer(muxer_raw);
    constexpr int io_size = 1 << 16;
    auto* io_buffer = static_cast<unsigned char*>(av_malloc(io_size));
    muxer->pb = avio_alloc_context(io_buffer, io_size, 1, &out, nullptr, write_out, seek_out);
    if (!muxer->pb) {
        av_free(io_buffer);
        throw BoardFileError(tr_("There is not enough memory to write the video."));
    }

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        throw BoardFileError(tr_("This installation cannot encode H.264 video."));
    // The rate the editors' timelines give the same board (24000/1001 for
    // 23.976), so the video sits on them frame for frame.
    const RateFraction fraction = rate_fraction(reel.frame_rate);
    const AVRational rate{static_cast<int>(fraction.num), static_cast<int>(fraction.den)};
    Codec video(avcodec_alloc_context3(h264));
    video->width = size.width();
    video->height = size.height();
    video->time_base = av_inv_q(rate);
    video->framerate = rate;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    // A key frame at every second at least, so that an editor seeks quickly.
    video->gop_size = std::max(1, static_cast<int>(std::lround(reel.frame_rate * 2)));
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int code = avcodec_open2(video.get(), h264, nullptr); code < 0)
        throw BoardFileError(tr_("Cannot encode the video: %1.").arg(av_text(code)));
    AVStream* video_stream = avformat_new_stream(muxer.get(), nullptr);
    avcodec_parameters_from_context(video_stream->codecpar, video.get());
    video_stream->time_base = video->time_base;
    video_stream->avg_frame_rate = rate;

    const long long total = reel.total_frames();
    const auto samples_at = [&](long long frame) {
        return static_cast<long long>(std::llround(static_cast<double>(frame) / fraction.value() * AUDIO_RATE));
    };
    // Which shots play a clip, told once by each file's content; those
    // whose clip has sound of its own play it under the track.
    std::vector<bool> plays_clip;
    plays_clip.reserve(reel.shots.size());
    for (const ReelShot& shot : reel.shots)
        plays_clip.push_back(!shot.path.isEmpty() && is_clip(shot.path));
    std::vector<ClipSound> clip_sounds;
    for (std::size_t i = 0; i < reel.shots.size(); ++i) {
        const ReelShot& shot = reel.shots[i];
        if (!plays_clip[i])
            continue;
        AVFormatContext* probe = nullptr;
        const bool heard = open_sound(shot.path, &probe) >= 0 && av_find_best_stream(probe, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
        avformat_close_input(&probe);
        if (heard)
            clip_sounds.push_back({shot.path, samples_at(shot.start_frame), samples_at(shot.start_frame + shot.frames)});
    }
    std::unique_ptr<SoundTrack> sound;
    if (!reel.sound.isEmpty() || !clip_sounds.empty())
        sound = std::make_unique<SoundTrack>(reel.sound, std::move(clip_sounds), muxer.get(), out, samples_at(total));

    if (const int code = avformat_write_header(muxer.get(), nullptr); code < 0)
        throw BoardFileError(out.error.isEmpty() ? tr_("Cannot write the video: %1.").arg(av_text(code))
                                                 : tr_("Cannot write %1: %2.").arg(QDir::toNativeSeparators(file), out.error));

    std::unique_ptr<SwsContext, SwsFree> scale(sws_getContext(size.width(), size.height(), AV_PIX_FMT_RGB32, size.width(),
                                                              size.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                                              nullptr, nullptr));
    if (!scale)
        throw BoardFileError(tr_("There is not enough memory to write the video."));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scale.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw BoardFileError(tr_("There is not enough memory to write the video."));
    const auto convert = [&](const QImage& image) {
        // The encoder may still hold the last picture; it gets its own copy then.
        av_frame_make_writable(frame.get());
        const uint8_t* source[1] = {image.constBits()};
        const int stride[1] = {static_cast<int>(image.bytesPerLine())};
        sws_scale(scale.get(), source, stride, 0, image.height(), frame->data, frame->linesize);
    };

    long long done = 0;
    for (std::size_t index = 0; index < reel.shots.size(); ++index) {
        const ReelShot& shot = reel.shots[index];
        const QImage still = animatic_frame(shot, size);
        // A clip plays from its start, cut at the shot's end or held on its
        // last frame; its still stands in where it cannot be decoded.
        std::optional<decode::ClipFrames> clip;
        if (plays_clip[index]) {
            clip.emplace(shot.path, std::max(size.width(), size.height()));
            if (!clip->ok())
                clip.reset();
        }
        if (!options.burn_in && !clip)
            convert(still);
        for (long long i = 0; i < shot.frames; ++i, ++done) {
            if (progress && !progress(done, total))
                return false;
            if (options.burn_in || clip) {
                const QImage moving = clip ? clip->at(double(i) / reel.frame_rate) : QImage();
                QImage marked = moving.isNull() ? still.copy() : letterboxed(moving, size);
                if (options.burn_in)
                    burn_in(marked, shot, i, done, reel.frame_rate);
                convert(marked);
            }
            frame->pts = done;
            encode(video.get(), frame.get(), video_stream, muxer.get(), out);
            if (sound)
                sound->pump(muxer.get(), samples_at(done + 1));
        }
    }
    encode(video.get(), nullptr, video_stream, muxer.get(), out);
    if (sound)
        sound->finish(muxer.get());
    if (const int code = av_write_trailer(muxer.get()); code < 0 || !out.error.isEmpty())
        throw BoardFileError(out.error.isEmpty() ? tr_("Cannot write the video: %1.").arg(av_text(code))
                                                 : tr_("Cannot write %1: %2.").arg(QDir::toNativeSeparators(file), out.error));
    avio_flush(muxer->pb);
    // Asked once more, so that a Cancel during the last writes still leaves
    // nothing under the chosen name.
    if (progress && !progress(total, total))
        return false;
    staged.commit();
    return true;
}
