#pragma once

// FFmpeg's objects held by unique_ptr, each freed by its own call: shared by
// the clip reader and the film's encoder.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace av {

struct CodecFree
{
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFree
{
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct InputClose
{
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
// A reading context made with avio_alloc_context, with its buffer.
struct IoFree
{
    void operator()(AVIOContext* p) const
    {
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
};
struct SwrFree
{
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct SwsFree
{
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct FifoFree
{
    void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};

using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

} // namespace av
