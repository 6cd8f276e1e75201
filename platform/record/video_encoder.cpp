// Video through FFmpeg's libraries: libavcodec's encoder (libx264, libvpx's VP9, FFV1), libswscale
// for the colours, and libavformat's muxer writing through callbacks of ours on the sink's file
// descriptor, so that the muxer seeks and rereads (an MP4's index moved to the front) the file
// the recorder made. Each frame's presentation time is the PC's frame number from the first,
// its duration the PC frames it was shown for.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "platform/pc/frame_clock.h"
#include "platform/record/video_module.h"

namespace {

// A view of the file: where the next read or write goes, and how long the file is.
struct FileView {
    int File = -1;
    int64_t Position = 0;
    int64_t Size = 0;
    int Error = 0;       // the first errno of a read or write that failed
};

struct VideoState {
    RecordSink* Sink = nullptr;
    const RecordPicture* Plan = nullptr;
    FileView Writer;
    int ReadFile = -1;                    // the same file open for reading; -1: none
    int ReadError = 0;                    // the first errno of a reread that failed
    AVFormatContext* Muxer = nullptr;
    AVIOContext* Io = nullptr;
    AVStream* Stream = nullptr;
    AVCodecContext* Codec = nullptr;
    AVFrame* Frame = nullptr;
    AVPacket* Packet = nullptr;
    SwsContext* Convert = nullptr;
    std::vector<uint32_t> Colours;
    int64_t NextTime = 0;                 // the next frame's presentation time, in 70 Hz frames
    std::map<int64_t, int64_t> Durations; // of the frames given to the encoder and not yet out
    bool HeaderWritten = false;
};
VideoState Video;

constexpr int IoBufferBytes = 1 << 16;

int WriteToFile(void* opaque, uint8_t* bytes, int count)
{
    auto& view = *static_cast<FileView*>(opaque);
    int done = 0;
    while (done < count) {
        ssize_t written = pwrite(view.File, bytes + done, size_t(count - done), view.Position);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            view.Error = written < 0 ? errno : EIO;
            return AVERROR(view.Error);
        }
        done += int(written);
        view.Position += written;
        if (view.Position > view.Size)
            view.Size = view.Position;
    }
    return count;
}

int ReadFromFile(void* opaque, uint8_t* bytes, int count)
{
    auto& view = *static_cast<FileView*>(opaque);
    for (;;) {
        ssize_t got = pread(view.File, bytes, size_t(count), view.Position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            view.Error = errno;
            return AVERROR(errno);
        }
        if (got == 0)
            return AVERROR_EOF;
        view.Position += got;
        return int(got);
    }
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence)
{
    auto& view = *static_cast<FileView*>(opaque);
    if (whence & AVSEEK_SIZE)
        return view.Size;
    whence &= ~AVSEEK_FORCE;
    int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? view.Position + offset
                                          : whence == SEEK_END ? view.Size + offset : -1;
    if (to < 0)
        return AVERROR(EINVAL);
    view.Position = to;
    return to;
}

// The muxer opens the file again to reread it (MP4's faststart): a second view of ours.
int OpenAgain(AVFormatContext*, AVIOContext** io, const char*, int flags, AVDictionary**)
{
    if ((flags & AVIO_FLAG_WRITE) || Video.ReadFile < 0)
        return AVERROR(EPERM);
    auto* view = new FileView(Video.Writer);
    view->File = Video.ReadFile;
    view->Position = 0;
    auto* buffer = static_cast<uint8_t*>(av_malloc(IoBufferBytes));
    *io = buffer ? avio_alloc_context(buffer, IoBufferBytes, 0, view, ReadFromFile, nullptr, SeekInFile) : nullptr;
    if (!*io) {
        av_free(buffer);
        delete view;
        return AVERROR(ENOMEM);
    }
    (*io)->seekable = AVIO_SEEKABLE_NORMAL;
    return 0;
}

void FreeIo(AVIOContext*& io)
{
    if (!io)
        return;
    if (io->opaque != &Video.Writer)
        delete static_cast<FileView*>(io->opaque);
    av_freep(&io->buffer);
    avio_context_free(&io);
}

int CloseAgain(AVFormatContext*, AVIOContext* io)
{
    // The muxer does not check its rereads; the file is wrong without them.
    if (io && Video.ReadError == 0)
        Video.ReadError = static_cast<FileView*>(io->opaque)->Error;
    FreeIo(io);
    return 0;
}

// The sink's file open for reading too (the sink's descriptor writes only), by its name in
// /proc, which every file has, named or not.
bool OpenReader()
{
    std::string path = "/proc/self/fd/" + std::to_string(Video.Writer.File);
    Video.ReadFile = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return Video.ReadFile >= 0;
}

bool Failed(int code, const char* what, std::string& error)
{
    if (Video.Writer.Error != 0) {
        Video.Sink->Error = Video.Writer.Error;
        error = std::string("cannot write: ") + std::strerror(Video.Writer.Error);
        return false;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    error = std::string("video encoder: ") + what + ": " + text;
    return false;
}

// Sends the encoder's finished packets to the muxer, each with its frame's duration.
bool WritePackets(std::string& error)
{
    for (;;) {
        int code = avcodec_receive_packet(Video.Codec, Video.Packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return Failed(code, "cannot encode", error);
        if (auto found = Video.Durations.find(Video.Packet->pts); found != Video.Durations.end()) {
            Video.Packet->duration = found->second;
            Video.Durations.erase(found);
        }
        av_packet_rescale_ts(Video.Packet, Video.Codec->time_base, Video.Stream->time_base);
        Video.Packet->stream_index = Video.Stream->index;
        code = av_interleaved_write_frame(Video.Muxer, Video.Packet);
        if (code < 0)
            return Failed(code, "cannot write a frame", error);
    }
}

struct CodecChoice {
    const char* Encoder;
    const char* Muxer;
    AVPixelFormat Pixels;
};

CodecChoice ChoiceOf(RecordFormat format)
{
    if (format == RecordFormat::Mp4)
        return {"libx264", "mp4", AV_PIX_FMT_YUV420P};
    if (format == RecordFormat::Webm)
        return {"libvpx-vp9", "webm", AV_PIX_FMT_YUV420P};
    // 0RGB32 is the 0xXXRRGGBB words of EnlargeColours; FFV1 keeps RGB as it is.
    return {"ffv1", "matroska", AV_PIX_FMT_0RGB32};
}

// The encoder's settings. H.264 and VP9 on one thread, so that a file repeats byte for byte on
// any machine and one core keeps up with a busy picture (docs/performance.md, Recordings);
// FFV1 in four slices, which come out the same on any number of threads, on up to four.
void ChooseSettings(RecordFormat format, AVCodecContext* codec)
{
    void* own = codec->priv_data;
    codec->thread_count = 1;
    if (format == RecordFormat::Mp4) {
        // CRF 20 keeps the outlines' edges; "fast" would take twice the time for 4 % less.
        av_opt_set(own, "preset", "veryfast", 0);
        av_opt_set(own, "crf", "20", 0);
    } else if (format == RecordFormat::Webm) {
        codec->bit_rate = 0;
        av_opt_set_int(own, "crf", 30, 0);
        av_opt_set(own, "deadline", "realtime", 0);
        av_opt_set_int(own, "cpu-used", 8, 0);
    } else {
        codec->gop_size = 1;
        codec->level = 3;
        codec->thread_count = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
        codec->thread_type = FF_THREAD_SLICE;
        // The range coder: half Golomb-Rice's size for a fifth more time.
        av_opt_set_int(own, "coder", 1, 0);
        av_opt_set_int(own, "context", 0, 0);
        av_opt_set_int(own, "slices", 4, 0);
        av_opt_set_int(own, "slicecrc", 1, 0);
    }
    if (format != RecordFormat::Mkv) {
        // What the colour conversion does: BT.601's matrix, limited range, sRGB's colours.
        codec->colorspace = AVCOL_SPC_SMPTE170M;
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_IEC61966_2_1;
    }
}

void FreeVideo()
{
    if (Video.Muxer) {
        Video.Muxer->pb = nullptr;
        avformat_free_context(Video.Muxer);
    }
    FreeIo(Video.Io);
    avcodec_free_context(&Video.Codec);
    av_frame_free(&Video.Frame);
    av_packet_free(&Video.Packet);
    sws_freeContext(Video.Convert);
    if (Video.ReadFile >= 0)
        close(Video.ReadFile);
    Video.ReadFile = -1;
    Video.Muxer = nullptr;
    Video.Stream = nullptr;
    Video.Convert = nullptr;
    Video.Colours = {};
    Video.Durations.clear();
}

} // namespace

bool BeginVideo(RecordSink& sink, RecordFormat format, const RecordPicture& plan, const std::string& comment,
                std::string& error)
{
    Video.Sink = &sink;
    Video.Plan = &plan;
    Video.Writer = FileView{sink.File, 0, 0, 0};
    Video.ReadFile = -1;
    Video.ReadError = 0;
    Video.NextTime = 0;
    Video.HeaderWritten = false;
    // The recorder says in one line why a recording failed; the libraries say nothing.
    av_log_set_level(AV_LOG_QUIET);
    CodecChoice choice = ChoiceOf(format);
    const AVCodec* encoder = avcodec_find_encoder_by_name(choice.Encoder);
    if (!encoder) {
        error = std::string("this FFmpeg has no ") + choice.Encoder + " encoder";
        return false;
    }
    int code = avformat_alloc_output_context2(&Video.Muxer, nullptr, choice.Muxer, nullptr);
    if (code < 0)
        return Failed(code, "no muxer", error);
    auto* buffer = static_cast<uint8_t*>(av_malloc(IoBufferBytes));
    Video.Io = buffer ? avio_alloc_context(buffer, IoBufferBytes, 1, &Video.Writer, nullptr, WriteToFile, SeekInFile)
                      : nullptr;
    Video.Codec = avcodec_alloc_context3(encoder);
    Video.Frame = av_frame_alloc();
    Video.Packet = av_packet_alloc();
    if (!buffer || !Video.Io || !Video.Codec || !Video.Frame || !Video.Packet) {
        if (!Video.Io)
            av_free(buffer);
        return Failed(AVERROR(ENOMEM), "cannot start", error);
    }
    // Seekable, so that the muxers go back to write lengths, indexes and durations.
    Video.Io->seekable = AVIO_SEEKABLE_NORMAL;
    Video.Muxer->pb = Video.Io;
    Video.Muxer->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    Video.Muxer->io_open = OpenAgain;
    Video.Muxer->io_close2 = CloseAgain;
    av_dict_set(&Video.Muxer->metadata, "comment", comment.c_str(), 0);

    AVCodecContext* codec = Video.Codec;
    codec->width = plan.Width;
    codec->height = plan.Height;
    codec->pix_fmt = choice.Pixels;
    codec->time_base = {1, int(FramesPerSecond)};
    codec->framerate = {int(FramesPerSecond), 1};
    codec->sample_aspect_ratio = {1, 1};
    ChooseSettings(format, codec);
    if (Video.Muxer->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((code = avcodec_open2(codec, encoder, nullptr)) < 0)
        return Failed(code, "cannot open the encoder", error);
    Video.Stream = avformat_new_stream(Video.Muxer, nullptr);
    if (!Video.Stream)
        return Failed(AVERROR(ENOMEM), "cannot start", error);
    Video.Stream->time_base = codec->time_base;
    Video.Stream->avg_frame_rate = codec->framerate;
    Video.Stream->sample_aspect_ratio = codec->sample_aspect_ratio;
    if ((code = avcodec_parameters_from_context(Video.Stream->codecpar, codec)) < 0)
        return Failed(code, "cannot start", error);

    Video.Frame->format = codec->pix_fmt;
    Video.Frame->width = plan.Width;
    Video.Frame->height = plan.Height;
    if ((code = av_frame_get_buffer(Video.Frame, 0)) < 0)
        return Failed(code, "cannot start", error);
    Video.Colours.assign(size_t(plan.Width) * size_t(plan.Height), 0);
    if (choice.Pixels != AV_PIX_FMT_0RGB32) {
        // Each chroma sample the mean of its four pixels; no filter across the picture's edges.
        Video.Convert = sws_getContext(plan.Width, plan.Height, AV_PIX_FMT_BGRA, plan.Width, plan.Height, choice.Pixels,
                                       SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        if (!Video.Convert)
            return Failed(AVERROR(ENOMEM), "no colour conversion", error);
    }
    AVDictionary* options = nullptr;
    // The index at the front, so that a player can start before the file is all there: the muxer
    // rereads the file for that, through a descriptor that can read it.
    if (format == RecordFormat::Mp4 && OpenReader())
        av_dict_set(&options, "movflags", "+faststart", 0);
    code = avformat_write_header(Video.Muxer, &options);
    av_dict_free(&options);
    if (code < 0)
        return Failed(code, "cannot write the header", error);
    Video.HeaderWritten = true;
    return true;
}

bool AddVideoFrame(const uint8_t* pixels, const uint8_t* dac, uint32_t delay, std::string& error)
{
    const RecordPicture& plan = *Video.Plan;
    int code = av_frame_make_writable(Video.Frame);
    if (code < 0)
        return Failed(code, "cannot encode", error);
    EnlargeColours(pixels, dac, plan, Video.Colours.data());
    if (Video.Convert) {
        const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(Video.Colours.data())};
        const int stride[1] = {plan.Width * 4};
        sws_scale(Video.Convert, from, stride, 0, plan.Height, Video.Frame->data, Video.Frame->linesize);
    } else {
        for (int y = 0; y < plan.Height; ++y)
            std::memcpy(Video.Frame->data[0] + y * Video.Frame->linesize[0], Video.Colours.data() + y * plan.Width,
                        size_t(plan.Width) * 4);
    }
    Video.Frame->pts = Video.NextTime;
    Video.Durations[Video.NextTime] = delay;
    Video.NextTime += delay;
    if ((code = avcodec_send_frame(Video.Codec, Video.Frame)) < 0)
        return Failed(code, "cannot encode", error);
    return WritePackets(error);
}

bool EndVideo(std::string& error)
{
    if (!Video.Sink)
        return true;
    bool ok = true;
    if (Video.HeaderWritten) {
        int code = avcodec_send_frame(Video.Codec, nullptr);
        ok = code >= 0 ? WritePackets(error) : Failed(code, "cannot encode", error);
        if (ok && (code = av_write_trailer(Video.Muxer)) < 0)
            ok = Failed(code, "cannot finish the file", error);
        if (ok && Video.ReadError != 0)
            ok = Failed(AVERROR(Video.ReadError), "cannot reread the file to put its index first", error);
        if (ok) {
            avio_flush(Video.Io);
            if (Video.Writer.Error != 0)
                ok = Failed(0, "", error);
        }
    }
    Video.Sink->Bytes = uint64_t(Video.Writer.Size);
    Video.Sink = nullptr;
    Video.HeaderWritten = false;
    FreeVideo();
    return ok;
}

// The module's one exported symbol (video_module.h); everything else in it is hidden.
extern "C" __attribute__((visibility("default"))) const VideoProcedures* VelorinVideoProcedures()
{
    static constexpr VideoProcedures procedures{BeginVideo, AddVideoFrame, EndVideo};
    return &procedures;
}
