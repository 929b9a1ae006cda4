#include "audio/openal/Mp3Decoder.h"

#include <mpg123.h>

#include <mutex>

namespace ke {

namespace {
// Bytes handed to the decoder at a time: about a tenth of a second of 128 kb/s.
constexpr size_t kFeedBytes = 4096;

void initLibraryOnce() {
    static std::once_flag once;
    // Needed before 1.27 and harmless after.
    std::call_once(once, [] { mpg123_init(); });
}
// A frame header's length in bytes, 0 when the four bytes are no header
// (or a free-format one, whose length only the next header tells). `key`
// gets what every frame of one stream shares.
size_t frameLength(const uint8_t* h, uint32_t& key) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    static const short kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const long bitrate = long(kBitrates[mpeg1 ? 0 : 1][3 - layer][bitrateIndex]) * 1000;
    const long rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    key = uint32_t(h[1] & 0xFE) << 8 | uint32_t(h[2] & 0x0C);
    if (layer == 3) return size_t((12 * bitrate / rate + padding) * 4);
    return size_t((layer == 1 && !mpeg1 ? 72 : 144) * bitrate / rate + padding);
}

}  // namespace

Mp3Decoder::Layout Mp3Decoder::inspect(const uint8_t* data, size_t size) {
    Layout layout;
    size_t pos = 0, end = size;
    if (size >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') {
        const size_t body = size_t(data[6] & 0x7F) << 21 | size_t(data[7] & 0x7F) << 14 |
                            size_t(data[8] & 0x7F) << 7 | size_t(data[9] & 0x7F);
        pos = 10 + body + ((data[5] & 0x10) ? 10 : 0);
        if (pos > size) pos = size;
    }
    if (end - pos >= 128 && data[end - 128] == 'T' && data[end - 127] == 'A' && data[end - 126] == 'G')
        end -= 128;
    layout.audioBytes = end - pos;
    bool haveKey = false;
    uint32_t streamKey = 0;
    while (pos + 4 <= end) {
        uint32_t key = 0;
        const size_t length = frameLength(data + pos, key);
        if (length == 0 || (haveKey && key != streamKey)) {
            ++pos;
            continue;
        }
        if (pos + length > end) {  // the last frame, cut short
            if (!haveKey) break;
            layout.cut = true;
            layout.framedBytes += end - pos;
            ++layout.frames;
            break;
        }
        // A header is taken as one only when the next frame follows it.
        uint32_t nextKey = 0;
        const bool last = pos + length == end;
        if (!last &&
            (pos + length + 4 > end || frameLength(data + pos + length, nextKey) == 0 || nextKey != key)) {
            ++pos;
            continue;
        }
        haveKey = true;
        streamKey = key;
        layout.framedBytes += length;
        ++layout.frames;
        pos += length;
    }
    return layout;
}

Mp3Decoder::Mp3Decoder() {
    initLibraryOnce();
    int err = MPG123_OK;
    _handle = mpg123_new(nullptr, &err);
    if (!_handle) {
        _error = "cannot create an mpg123 decoder";
        return;
    }
    // QUIET: problems are reported once by the caller, not on stderr.
    mpg123_param(_handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // One output format for everything: 16-bit, the stream's own rate and
    // channel count (OpenAL resamples).
    mpg123_format_none(_handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
}

Mp3Decoder::~Mp3Decoder() {
    if (_handle) {
        mpg123_close(_handle);
        mpg123_delete(_handle);
    }
}

bool Mp3Decoder::open(const uint8_t* data, size_t size) {
    close();
    if (!_handle) return false;
    if (mpg123_open_feed(_handle) != MPG123_OK) {
        _error = mpg123_strerror(_handle);
        return false;
    }
    _data = data;
    _size = size;
    _fed = 0;
    _rate = _channels = 0;
    _error = "";
    return true;
}

bool Mp3Decoder::takeFormat() {
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(_handle, &rate, &channels, &encoding) != MPG123_OK || channels < 1 ||
        channels > kMaxChannels || encoding != MPG123_ENC_SIGNED_16 || rate <= 0) {
        _error = "unsupported sample format";
        return false;
    }
    if (_channels && (channels != _channels || rate != _rate)) {
        _error = "sample format changes within the stream";
        return false;
    }
    _rate = int(rate);
    _channels = channels;
    return true;
}

bool Mp3Decoder::restart() {
    const uint8_t* data = _data;
    const size_t size = _size;
    const int rate = _rate, channels = _channels;
    if (!open(data, size)) return false;
    _rate = rate;
    _channels = channels;
    return true;
}

void Mp3Decoder::close() {
    if (_handle && _data) mpg123_close(_handle);
    _data = nullptr;
    _size = _fed = 0;
}

bool Mp3Decoder::feedMore() {
    if (_fed >= _size) return false;
    const size_t n = _size - _fed < kFeedBytes ? _size - _fed : kFeedBytes;
    if (mpg123_feed(_handle, _data + _fed, n) != MPG123_OK) return false;
    _fed += n;
    return true;
}

size_t Mp3Decoder::read(int16_t* out, size_t maxFrames, Status& status) {
    status = Status::Ok;
    if (!_handle || !_data) {
        status = Status::Error;
        if (!*_error) _error = "no stream";
        return 0;
    }
    size_t frames = 0;
    int idle = 0;  // calls that neither wrote nor asked for input
    while (frames < maxFrames) {
        // Until the format is known one channel is assumed: the room offered
        // is then never more than the buffer holds.
        const size_t channels = _channels ? size_t(_channels) : 1;
        size_t done = 0;
        const int rc = mpg123_read(_handle, reinterpret_cast<unsigned char*>(out + frames * channels),
                                   (maxFrames - frames) * channels * sizeof(int16_t), &done);
        // A handle opened again on a stream of the format it had does not
        // announce it again: samples can come without NEW_FORMAT.
        if (rc == MPG123_NEW_FORMAT || (done && !_channels)) {
            if (!takeFormat()) {
                status = Status::Error;
                return frames;
            }
        }
        frames += done / (size_t(_channels ? _channels : 1) * sizeof(int16_t));
        if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
            if (done == 0 && ++idle > 16) {
                _error = "the decoder makes no progress";
                status = Status::Error;
                return frames;
            }
            if (done) idle = 0;
            continue;
        }
        if (rc == MPG123_NEED_MORE) {
            if (feedMore()) continue;
            status = Status::End;
            return frames;
        }
        if (rc == MPG123_DONE) {
            status = Status::End;
            return frames;
        }
        _error = mpg123_plain_strerror(rc);
        status = Status::Error;
        return frames;
    }
    return frames;
}

}  // namespace ke
