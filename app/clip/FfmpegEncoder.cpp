// The clip module: ClipBackend over FFmpeg's libraries.
#include "app/clip/ClipBackend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace vm::clip {
namespace {
std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}
} // namespace

// Holds the FFmpeg objects of one clip and the steps shared by pictures and sound. Send gives a
// frame to an encoder, and Drain moves the finished packets into the file.
struct Impl {
    ClipOptions o;
    std::string tmp;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    int swsW = 0, swsH = 0;
    // Pictures handed over so far, and also the timestamp of the next one.
    int64_t pictures = 0;
    // Samples per channel sent to the encoder, including padding; it is the next sound frame's
    // timestamp.
    int64_t samples = 0;
    // Sound waiting for a full frame, split by channel because the encoder takes planar floats.
    // Both vectors keep the same length.
    std::vector<float> pendingL, pendingR;
    // True while the temporary file is this object's to remove. headerWritten is separate: it
    // admits pictures, sound and Finish.
    bool open = false;
    bool headerWritten = false;

    ~Impl() { Close(); }

    // Can be called repeatedly, since each pointer is null after its release. The streams belong
    // to fmt and go with it, so their pointers must not be used afterwards. It writes no trailer
    // and leaves the file on disk.
    void Close() {
        if (sws) sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (fmt) {
            if (fmt->pb) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
        fmt = nullptr;
    }

    // Empties the encoder of ready packets. EAGAIN means it wants more input and EOF that its
    // flush is complete; both are normal ends.
    bool Drain(AVCodecContext* c, AVStream* s, std::string& error) {
        for (;;) {
            const int r = avcodec_receive_packet(c, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                error = "the encoder failed: " + AvError(r);
                return false;
            }
            // Writing the header may change a stream's time base. If it becomes 1/15360, picture 1
            // counted in 1/60 s becomes 256.
            av_packet_rescale_ts(packet, c->time_base, s->time_base);
            packet->stream_index = s->index;
            // This call takes over the packet's data and leaves it blank, so the same packet can
            // be used again without an unref.
            const int w = av_interleaved_write_frame(fmt, packet);
            if (w < 0) {
                error = "cannot write " + tmp + ": " + AvError(w);
                return false;
            }
        }
    }

    // A null frame starts the encoder's flush, after which Drain runs until EOF.
    bool Send(AVCodecContext* c, AVStream* s, AVFrame* f, std::string& error) {
        const int r = avcodec_send_frame(c, f);
        if (r < 0 && r != AVERROR_EOF) {
            error = "the encoder failed: " + AvError(r);
            return false;
        }
        return Drain(c, s, error);
    }

    // Encodes whole frames and keeps the rest for the next call; with `all` the rest goes out too,
    // padded with silence. With 1024-sample frames, two calls of 800 samples encode nothing and
    // then one frame, leaving 576.
    bool EncodeSound(bool all, std::string& error) {
        const int n = audio->frame_size > 0 ? audio->frame_size : 1024;
        while (static_cast<int>(pendingL.size()) >= n || (all && !pendingL.empty())) {
            const int take = std::min<int>(n, static_cast<int>(pendingL.size()));
            // The encoder may still hold the previous frame's buffer, so it must not be
            // overwritten in place.
            if (av_frame_make_writable(sound) < 0) {
                error = "no memory for the sound";
                return false;
            }
            auto* l = reinterpret_cast<float*>(sound->data[0]);
            auto* r = reinterpret_cast<float*>(sound->data[1]);
            for (int i = 0; i < n; ++i) {
                l[i] = i < take ? pendingL[static_cast<size_t>(i)] : 0.0f;
                r[i] = i < take ? pendingR[static_cast<size_t>(i)] : 0.0f;
            }
            pendingL.erase(pendingL.begin(), pendingL.begin() + take);
            pendingR.erase(pendingR.begin(), pendingR.begin() + take);
            sound->nb_samples = n;
            sound->pts = samples;
            samples += n;
            if (!Send(audio, audioStream, sound, error)) return false;
        }
        return true;
    }
};

class FfmpegEncoder final : public ClipBackend {
public:
    ~FfmpegEncoder() override { Abort(); }
    bool Open(const ClipOptions& options, std::string& error) override;
    bool AddPicture(const uint8_t* rgba, int width, int height, int stride, std::string& error) override;
    bool AddSound(const float* stereo, int frames, std::string& error) override;
    bool Finish(std::string& error) override;
    void Abort() override;
    int64_t picturesWritten() const override { return impl_->pictures; }
    const std::string& temporaryPath() const override { return impl_->tmp; }

private:
    // Made with the object, so the getters work before Open and after Finish.
    std::unique_ptr<Impl> impl_ = std::make_unique<Impl>();
};

// Sets up the container, both encoders, the file with its header, and the reusable frames, in that
// order. A failure returns at once and leaves what was made for Abort or the destructor to
// release.
bool FfmpegEncoder::Open(const ClipOptions& options, std::string& error) {
    Impl& m = *impl_;
    m.o = options;
    m.tmp = options.path + ".part";
    av_log_set_level(AV_LOG_ERROR);
    // The format is named outright because the .part ending does not tell FFmpeg which one is
    // meant.
    if (avformat_alloc_output_context2(&m.fmt, nullptr, "mp4", m.tmp.c_str()) < 0 || !m.fmt) {
        error = "the MP4 writer is missing from this FFmpeg";
        return false;
    }
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!h264 || !aac) {
        error = std::string("this FFmpeg has no ") + (!h264 ? "H.264" : "AAC") + " encoder";
        return false;
    }
    m.video = avcodec_alloc_context3(h264);
    m.video->width = options.width;
    m.video->height = options.height;
    // One tick is one picture, so the picture counter serves directly as the timestamp.
    m.video->time_base = AVRational{1, options.fps};
    m.video->framerate = AVRational{options.fps, 1};
    m.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // At most two seconds between key frames: 120 pictures at 60 fps.
    m.video->gop_size = options.fps * 2;
    m.video->bit_rate = options.videoBitRate;
    // The container wants the codec's headers once, up front, and not in the packets; the flag has
    // to be set before the encoder is opened.
    if (m.fmt->oformat->flags & AVFMT_GLOBALHEADER) m.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // These options are libx264's. The results are ignored, so another H.264 encoder without them
    // still goes on.
    av_opt_set(m.video->priv_data, "preset", "veryfast", 0);
    av_opt_set(m.video->priv_data, "tune", "animation", 0);
    int r = avcodec_open2(m.video, h264, nullptr);
    if (r < 0) {
        error = "cannot start the H.264 encoder: " + AvError(r);
        return false;
    }
    m.audio = avcodec_alloc_context3(aac);
    m.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m.audio->sample_rate = options.sampleRate;
    av_channel_layout_default(&m.audio->ch_layout, 2);
    m.audio->bit_rate = options.audioBitRate;
    m.audio->time_base = AVRational{1, options.sampleRate};
    if (m.fmt->oformat->flags & AVFMT_GLOBALHEADER) m.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(m.audio, aac, nullptr);
    if (r < 0) {
        error = "cannot start the AAC encoder: " + AvError(r);
        return false;
    }
    m.videoStream = avformat_new_stream(m.fmt, nullptr);
    m.audioStream = avformat_new_stream(m.fmt, nullptr);
    if (!m.videoStream || !m.audioStream) {
        error = "no memory for the clip's streams";
        return false;
    }
    // Copied after the encoders are opened, because opening fills in the header data the file
    // needs.
    avcodec_parameters_from_context(m.videoStream->codecpar, m.video);
    avcodec_parameters_from_context(m.audioStream->codecpar, m.audio);
    m.videoStream->time_base = m.video->time_base;
    m.audioStream->time_base = m.audio->time_base;
    r = avio_open(&m.fmt->pb, m.tmp.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
        error = "cannot write " + m.tmp + ": " + AvError(r);
        return false;
    }
    // The file exists from here on. Set before the header is written, so that Abort also removes a
    // file whose header failed.
    m.open = true;
    r = avformat_write_header(m.fmt, nullptr);
    if (r < 0) {
        error = "cannot write " + m.tmp + ": " + AvError(r);
        return false;
    }
    m.headerWritten = true;
    m.picture = av_frame_alloc();
    m.picture->format = AV_PIX_FMT_YUV420P;
    m.picture->width = options.width;
    m.picture->height = options.height;
    m.sound = av_frame_alloc();
    m.sound->format = AV_SAMPLE_FMT_FLTP;
    m.sound->sample_rate = options.sampleRate;
    av_channel_layout_default(&m.sound->ch_layout, 2);
    // Must match the frame length EncodeSound fills, including the fallback of 1024.
    m.sound->nb_samples = m.audio->frame_size > 0 ? m.audio->frame_size : 1024;
    m.packet = av_packet_alloc();
    if (!m.picture || !m.sound || !m.packet || av_frame_get_buffer(m.picture, 0) < 0 ||
        av_frame_get_buffer(m.sound, 0) < 0) {
        error = "no memory for the clip's frames";
        return false;
    }
    return true;
}

bool FfmpegEncoder::AddPicture(const uint8_t* rgba, int width, int height, int stride, std::string& error) {
    Impl& m = *impl_;
    if (!m.headerWritten) {
        error = "the clip is not open";
        return false;
    }
    // The scaler is kept between pictures and rebuilt only when the source size changes.
    if (!m.sws || m.swsW != width || m.swsH != height) {
        if (m.sws) sws_freeContext(m.sws);
        m.sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, m.o.width, m.o.height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
        m.swsW = width;
        m.swsH = height;
        if (!m.sws) {
            error = "cannot scale the pictures to the clip's size";
            return false;
        }
    }
    // The encoder may still be holding earlier pictures that share this buffer.
    if (av_frame_make_writable(m.picture) < 0) {
        error = "no memory for a picture";
        return false;
    }
    const uint8_t* src[1] = {rgba};
    const int srcStride[1] = {stride};
    sws_scale(m.sws, src, srcStride, 0, height, m.picture->data, m.picture->linesize);
    m.picture->pts = m.pictures++;
    return m.Send(m.video, m.videoStream, m.picture, error);
}

bool FfmpegEncoder::AddSound(const float* stereo, int frames, std::string& error) {
    Impl& m = *impl_;
    if (!m.headerWritten) {
        error = "the clip is not open";
        return false;
    }
    // Splits left and right: frame 3 is read from stereo[6] and stereo[7].
    for (int i = 0; i < frames; ++i) {
        m.pendingL.push_back(stereo[2 * i]);
        m.pendingR.push_back(stereo[2 * i + 1]);
    }
    return m.EncodeSound(false, error);
}

bool FfmpegEncoder::Finish(std::string& error) {
    Impl& m = *impl_;
    if (!m.headerWritten) {
        error = "the clip is not open";
        return false;
    }
    // Sound beyond the last picture is cut, so both streams end together.
    const int64_t wanted = m.pictures * m.o.sampleRate / m.o.fps;
    // Whole frames are already encoded, so only pending samples can be cut. For 90 pictures at 60
    // fps and 48 kHz, 72000 samples are wanted. Given 72500 in frames of 1024, 71680 are encoded
    // and 820 pending; 320 are kept and 500 dropped.
    const int64_t have = m.samples + static_cast<int64_t>(m.pendingL.size());
    if (have > wanted) {
        const size_t keep = static_cast<size_t>(std::max<int64_t>(0, wanted - m.samples));
        if (keep < m.pendingL.size()) {
            m.pendingL.resize(keep);
            m.pendingR.resize(keep);
        }
    }
    // The remaining sound goes first, then each encoder is flushed, because the trailer must come
    // after the last packet.
    if (!m.EncodeSound(true, error) || !m.Send(m.video, m.videoStream, nullptr, error) ||
        !m.Send(m.audio, m.audioStream, nullptr, error))
        return false;
    int r = av_write_trailer(m.fmt);
    if (r < 0) {
        error = "cannot write " + m.tmp + ": " + AvError(r);
        return false;
    }
    // Closing writes out buffered data, so a full disk may show only here; it is checked before
    // the file gets its final name.
    r = avio_closep(&m.fmt->pb);
    if (r < 0) {
        error = "cannot write " + m.tmp + ": " + AvError(r);
        return false;
    }
    m.Close();
    m.headerWritten = false;
    if (std::rename(m.tmp.c_str(), m.o.path.c_str()) != 0) {
        error = "cannot name the clip " + m.o.path + ": " + std::strerror(errno);
        std::remove(m.tmp.c_str());
        m.open = false;
        return false;
    }
    // The temporary name is gone, so the Abort in the destructor has nothing to remove.
    m.open = false;
    return true;
}

// Closes the file before removing it. Without `open` nothing is removed, so a .part file this
// object did not open stays, and so does a finished clip.
void FfmpegEncoder::Abort() {
    Impl& m = *impl_;
    m.Close();
    m.headerWritten = false;
    if (m.open) std::remove(m.tmp.c_str());
    m.open = false;
}

} // namespace vm::clip

// C linkage and default visibility keep the plain name findable by the loader. The caller owns the
// returned object.
extern "C" __attribute__((visibility("default"))) vm::clip::ClipBackend* velmora_clip_create(int version) {
    if (version != vm::clip::kClipModuleVersion) return nullptr;
    return new vm::clip::FfmpegEncoder();
}
