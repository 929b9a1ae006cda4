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
}  // namespace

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
