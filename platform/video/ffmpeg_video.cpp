/*
 * Loads FFmpeg's five libraries once per run and uses them to play video files. The first call to
 * FF opens each library with dlopen and looks up every function the code uses, and the result is
 * kept for the rest of the run. Decoder opens one stream of a file and yields its decoded frames
 * in order. FfmpegVideo scales each picture to the size the file gives, as opaque BGRA, and stamps
 * it with a time in seconds. Its sound is decoded by a separate Decoder into interleaved stereo
 * floats. OpenFfmpegVideo checks that the libraries loaded before it builds a player, so every
 * other FF call runs with the functions present.
 */
#include "platform/video/ffmpeg_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/optional_library.h"

namespace kestrin {

namespace {

// FFmpeg is opened the first time a game plays a video, not when the program starts: its five
// libraries bring some hundred and thirty others with them. Each function is found by name in
// the library of the major version the program was built against.
#define KESTRIN_FFMPEG_FUNCTIONS(X)                                                                          \
    X(av_channel_layout_copy)                                                                                \
    X(av_channel_layout_default)                                                                             \
    X(av_channel_layout_uninit)                                                                              \
    X(av_find_best_stream)                                                                                   \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_unref)                                                                                        \
    X(av_guess_frame_rate)                                                                                   \
    X(av_log_set_level)                                                                                      \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_unref)                                                                                       \
    X(av_read_frame)                                                                                         \
    X(av_seek_frame)                                                                                         \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_flush_buffers)                                                                                 \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_send_packet)                                                                                   \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_open_input)                                                                                   \
    X(avformat_seek_file)                                                                                    \
    X(swr_alloc_set_opts2)                                                                                   \
    X(swr_convert)                                                                                           \
    X(swr_free)                                                                                              \
    X(swr_get_out_samples)                                                                                   \
    X(swr_init)                                                                                              \
    X(sws_freeContext)                                                                                       \
    X(sws_getCachedContext)                                                                                  \
    X(sws_scale)

// Holds one pointer per listed name, typed by decltype of the header's declaration, so each call
// through it is checked against the headers the program was built with. loaded is true only when
// every pointer was found; otherwise error says why.
struct Ffmpeg {
#define KESTRIN_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    KESTRIN_FFMPEG_FUNCTIONS(KESTRIN_FFMPEG_MEMBER)
#undef KESTRIN_FFMPEG_MEMBER
    bool loaded = false;
    std::string error;
};

// major comes from the headers' version macros, and package is used only in the error message.
// handle is filled while loading.
struct Library {
    const char* name;
    int major;
    const char* package;
    void* handle = nullptr;
};

// The libraries are opened in this order, and loading stops at the first one that is missing, so
// the message names that one.
constexpr Library kLibraries[] = {
    {"avutil", LIBAVUTIL_VERSION_MAJOR, "libavutil"},
    {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, "libswresample"},
    {"swscale", LIBSWSCALE_VERSION_MAJOR, "libswscale"},
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, "libavcodec"},
    {"avformat", LIBAVFORMAT_VERSION_MAJOR, "libavformat"},
};

// For example, avcodec with major 60 gives "libavcodec.so.60".
std::string Soname(const Library& l) {
    return "lib" + std::string(l.name) + ".so." + std::to_string(l.major);
}

const Ffmpeg& FfmpegLibrary() {
    // The function-local static runs this lambda once, even with several threads, and its result
    // never changes: a failure lasts for the whole run.
    static const Ffmpeg ffmpeg = [] {
        Ffmpeg f;
        // The table is copied because kLibraries is constexpr and cannot take the handles.
        Library libraries[std::size(kLibraries)];
        for (size_t i = 0; i < std::size(kLibraries); ++i) libraries[i] = kLibraries[i];
        for (Library& l : libraries) {
            const std::string soname = Soname(l);
            l.handle = OpenOptionalLibrary(soname, "ffmpeg");
            if (!l.handle) {
                // For example: "videos need FFmpeg's libavcodec.so.60 (Debian package
                // libavcodec60)".
                f.error = "videos need FFmpeg's " + soname + " (Debian package " + l.package +
                          std::to_string(l.major) + ")";
                return f;
            }
        }
        // A function is looked for in each library (FFmpeg moves functions between them).
        const auto find = [&](const char* name) -> void* {
            // The libraries are searched in table order, and the first one that has the name wins.
            for (const Library& l : libraries)
                if (void* address = ::dlsym(l.handle, name)) return address;
            return nullptr;
        };
        bool all = true;
// Every name is resolved, and each result is ANDed into all, so a single missing function fails
// the whole set.
#define KESTRIN_FFMPEG_RESOLVE(name)                                                                         \
    f.name = reinterpret_cast<decltype(&::name)>(find(#name));                                               \
    all = all && f.name != nullptr;
        KESTRIN_FFMPEG_FUNCTIONS(KESTRIN_FFMPEG_RESOLVE)
#undef KESTRIN_FFMPEG_RESOLVE
        if (!all) {
            f.error = "the FFmpeg libraries found lack functions videos need";
            return f;
        }
        f.loaded = true;
        return f;
    }();
    return ffmpeg;
}
// Every FF use goes through the static, which only loads on the first call.
#define FF FfmpegLibrary()


// A cap on each side of the picture, checked when the file opens and again on every frame.
constexpr int32_t kMaxVideoSide = 16384;

// FFmpeg's free functions take a pointer to the pointer, so each deleter passes its own copy.
// These handles exist only after OpenFfmpegVideo has seen FF.loaded.
struct FormatDeleter {
    void operator()(AVFormatContext* f) const { FF.avformat_close_input(&f); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { FF.avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { FF.av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { FF.av_packet_free(&p); }
};
struct ResampleDeleter {
    void operator()(SwrContext* s) const { FF.swr_free(&s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Silences FFmpeg's logging once per process, before the first file is opened.
void Quiet() {
    static std::once_flag once;
    std::call_once(once, [] { FF.av_log_set_level(AV_LOG_QUIET); });
}

// One stream of a file opened with its decoder.
struct Decoder {
    FormatPtr format;
    CodecPtr codec;
    int stream = -1;

    // Opens the container, reads stream information, picks the best stream of the type with its
    // decoder, and opens a codec context with that stream's parameters. On failure, error gets a
    // short reason, and whatever was opened is freed with the Decoder.
    bool Open(const std::string& path, AVMediaType type, std::string& error) {
        AVFormatContext* raw = nullptr;
        if (FF.avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
            error = "not a media file";
            return false;
        }
        format.reset(raw);
        if (FF.avformat_find_stream_info(format.get(), nullptr) < 0) {
            error = "damaged media file";
            return false;
        }
        const AVCodec* decoder = nullptr;
        // The two -1 arguments mean that no particular stream and no related stream is wanted.
        stream = FF.av_find_best_stream(format.get(), type, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) {
            error = type == AVMEDIA_TYPE_VIDEO ? "no video stream" : "no sound stream";
            return false;
        }
        codec.reset(FF.avcodec_alloc_context3(decoder));
        if (!codec || FF.avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0 ||
            FF.avcodec_open2(codec.get(), decoder, nullptr) < 0) {
            error = "cannot decode the stream";
            return false;
        }
        return true;
    }

    // The next decoded frame of the stream; false at the end or on an error.
    bool Receive(AVFrame* frame, AVPacket* packet, bool& flushed) {
        // EAGAIN means the decoder needs input, so packets are read and fed until a frame comes
        // out. At the end of the file a null packet starts draining and flushed is set. After
        // that, anything other than a frame ends the loop.
        for (;;) {
            const int got = FF.avcodec_receive_frame(codec.get(), frame);
            if (got == 0) return true;
            if (got != AVERROR(EAGAIN) || flushed) return false;
            const int read = FF.av_read_frame(format.get(), packet);
            if (read < 0) {
                flushed = true;
                if (FF.avcodec_send_packet(codec.get(), nullptr) < 0) return false;
                continue;
            }
            // Packets from other streams are discarded.
            if (packet->stream_index == stream) {
                const int sent = FF.avcodec_send_packet(codec.get(), packet);
                FF.av_packet_unref(packet);
                // Any send error other than EAGAIN ends decoding.
                if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
            } else {
                FF.av_packet_unref(packet);
            }
        }
    }
};

class FfmpegVideo final : public VideoSource {
public:
    bool Open(const std::string& path, std::string& error) {
        // The path is kept because Rewind and DecodeAudio open the file again.
        path_ = path;
        if (!video_.Open(path, AVMEDIA_TYPE_VIDEO, error)) return false;
        // The codec's size becomes the fixed output size, and frames of any other size are scaled
        // to it.
        width_ = video_.codec->width;
        height_ = video_.codec->height;
        // The pixel count is compared with kMaxBitmapPixels in 64 bits.
        if (width_ <= 0 || height_ <= 0 || width_ > kMaxVideoSide || height_ > kMaxVideoSide ||
            int64_t(width_) * height_ > kMaxBitmapPixels) {
            error = "bad picture size";
            return false;
        }
        const AVRational rate =
            FF.av_guess_frame_rate(video_.format.get(), video_.format->streams[video_.stream], nullptr);
        // For example, a rate of 30000/1001 gives 1001/30000 ≈ 0.0334 s per frame. An unknown rate
        // falls back to 1/25 = 0.04 s.
        frame_seconds_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 25;
        frame_.reset(FF.av_frame_alloc());
        packet_.reset(FF.av_packet_alloc());
        if (!frame_ || !packet_) {
            error = "out of memory";
            return false;
        }
        return true;
    }

    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }

    bool NextFrame(TBitmap32& out, double& seconds) override {
        if (!video_.Receive(frame_.get(), packet_.get(), flushed_)) return false;
        const AVFrame& f = *frame_;
        // Each frame's own size is checked, because it can differ from the size the codec reported
        // at open.
        if (f.width <= 0 || f.height <= 0 || f.width > kMaxVideoSide || f.height > kMaxVideoSide) {
            FF.av_frame_unref(frame_.get());
            return false;
        }
        // The cached context is reused while source size and format stay the same, and rebuilt
        // when they change.
        scale_ = FF.sws_getCachedContext(scale_, f.width, f.height, static_cast<AVPixelFormat>(f.format), width_,
                                      height_, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale_ || !out.Resize(width_, height_, 0)) {
            FF.av_frame_unref(frame_.get());
            return false;
        }
        // The output is one packed plane with width_ * 4 bytes per row.
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out.Row(0)), nullptr, nullptr, nullptr};
        int strides[4] = {width_ * 4, 0, 0, 0};
        FF.sws_scale(scale_, f.data, f.linesize, 0, f.height, planes, strides);
        // Sets the top byte of every pixel, so each pixel is opaque whatever alpha the conversion
        // left.
        for (int32_t y = 0; y < height_; ++y) {
            TColor32* row = out.Row(y);
            for (int32_t x = 0; x < width_; ++x) row[x] |= 0xFF000000u;
        }
        const AVStream* stream = video_.format->streams[video_.stream];
        const int64_t pts = f.best_effort_timestamp;
        // The frame's timestamp is taken relative to the stream start, in time_base units. For
        // example, pts 3003 with start 0 and time_base 1/30000 gives 0.1001 s. Without a timestamp
        // the time is count_ * frame_seconds_, so with count_ 10 and 1/25 s it is 0.4 s.
        seconds = pts != AV_NOPTS_VALUE
                      ? double(pts - (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0)) *
                            av_q2d(stream->time_base)
                      : double(count_) * frame_seconds_;
        // Counts every delivered frame, whether or not it had a timestamp.
        ++count_;
        FF.av_frame_unref(frame_.get());
        return true;
    }

    bool Rewind() override {
        // First a backward seek to 0 on the video stream is tried, then a seek of the whole file.
        if (FF.av_seek_frame(video_.format.get(), video_.stream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
            FF.avformat_seek_file(video_.format.get(), -1, INT64_MIN, 0, 0, 0) < 0) {
            // Some files cannot seek: open them again.
            Decoder again;
            std::string error;
            // If opening again fails, the current decoder stays and false is returned.
            if (!again.Open(path_, AVMEDIA_TYPE_VIDEO, error)) return false;
            // The move frees the old format and codec through their deleters.
            video_ = std::move(again);
        } else {
            // Drops frames the decoder still holds from before the seek.
            FF.avcodec_flush_buffers(video_.codec.get());
        }
        // Resets flushed_ and count_, so decoding and the fallback times start again from zero.
        flushed_ = false;
        count_ = 0;
        return true;
    }

    // Uses its own Decoder on the same file, so the video's position is untouched. The result is
    // interleaved stereo floats at rate. It is empty when rate is not positive or when any setup
    // step fails.
    std::vector<float> DecodeAudio(int32_t rate) override {
        std::vector<float> pcm;
        Decoder audio;
        std::string error;
        if (rate <= 0 || !audio.Open(path_, AVMEDIA_TYPE_AUDIO, error)) return pcm;
        AVCodecContext& c = *audio.codec;
        if (c.sample_rate <= 0 || c.ch_layout.nb_channels <= 0) return pcm;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout input{};
        // When the file gives no channel order, the default layout for that channel count is used.
        if (c.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            FF.av_channel_layout_default(&input, c.ch_layout.nb_channels);
        else if (FF.av_channel_layout_copy(&input, &c.ch_layout) < 0)
            return pcm;
        SwrContext* raw = nullptr;
        const int made = FF.swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, rate, &input, c.sample_fmt,
                                             c.sample_rate, 0, nullptr);
        // The input layout's storage is released once the resampler has been made.
        FF.av_channel_layout_uninit(&input);
        std::unique_ptr<SwrContext, ResampleDeleter> resample(raw);
        if (made < 0 || FF.swr_init(resample.get()) < 0) return pcm;
        // The limit counts floats: two per sample frame, so a rate of 48000 allows 96000 floats
        // per second.
        const size_t limit = size_t(rate) * kMaxVideoAudioSeconds * 2;
        FramePtr frame(FF.av_frame_alloc());
        PacketPtr packet(FF.av_packet_alloc());
        if (!frame || !packet) return pcm;
        bool flushed = false;
        // Sizes the buffer with swr_get_out_samples, converts, then trims it to the count actually
        // produced. Returns false when there is no room, when the limit is reached, or when a
        // drain call produced nothing.
        auto take = [&](const uint8_t** data, int samples) {
            const int room = FF.swr_get_out_samples(resample.get(), samples);
            if (room <= 0) return false;
            const size_t start = pcm.size();
            pcm.resize(start + size_t(room) * 2);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm.data() + start)};
            const int got = FF.swr_convert(resample.get(), out, room, data, samples);
            pcm.resize(start + size_t(std::max(got, 0)) * 2);
            if (pcm.size() >= limit) {
                pcm.resize(limit);
                return false;
            }
            // A drain call, with samples 0, goes on only while it still yields output.
            return got > 0 || samples > 0;
        };
        while (audio.Receive(frame.get(), packet.get(), flushed)) {
            const bool more = take(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            FF.av_frame_unref(frame.get());
            // Only reaching the limit stops early; a frame that produced nothing does not stop
            // decoding.
            if (!more && pcm.size() >= limit) return pcm;
        }
        // Null input drains the samples the resampler still buffers.
        while (pcm.size() < limit && take(nullptr, 0)) {
        }
        return pcm;
    }

    // scale_ is a raw pointer owned by this object and freed here.
    ~FfmpegVideo() override { FF.sws_freeContext(scale_); }

private:
    std::string path_;
    Decoder video_;
    FramePtr frame_;
    PacketPtr packet_;
    SwsContext* scale_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    double frame_seconds_ = 1.0 / 25;
    int64_t count_ = 0;
    bool flushed_ = false;
};

} // namespace

std::unique_ptr<VideoSource> OpenFfmpegVideo(const std::string& path, std::string& error) {
    // The libraries are loaded on the first call.
    if (!FF.loaded) {
        // Said once per run; the video then fails as any video that cannot be opened does.
        static std::once_flag said;
        // The reason is printed to stderr once per run; every failed open still returns it in
        // error.
        std::call_once(said, [] { std::fprintf(stderr, "kestrin: %s\n", FF.error.c_str()); });
        error = FF.error;
        return nullptr;
    }
    Quiet();
    auto video = std::make_unique<FfmpegVideo>();
    if (!video->Open(path, error)) return nullptr;
    return video;
}

// Lists the same sonames, in the same order, that loading opens, without loading anything.
std::vector<std::string> FfmpegSonames() {
    std::vector<std::string> names;
    for (const Library& l : kLibraries) names.push_back(Soname(l));
    return names;
}

// Only registers the opener. The libraries load when the first video is opened.
void InstallFfmpegVideo() {
    SetVideoOpener(OpenFfmpegVideo);
}

} // namespace kestrin
