#pragma once
// MP3 to 16-bit interleaved PCM through libmpg123's feed interface, from bytes
// already in memory (the engine's file source reads them; nothing here opens a
// path). Gapless decoding is on, so a looped track joins without the encoder's
// padding. Private to the OpenAL backend.
#include <cstddef>
#include <cstdint>

struct mpg123_handle_struct;

namespace ke {

class Mp3Decoder {
public:
    enum class Status { Ok, End, Error };

    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Starts decoding `data` from its beginning. The bytes are not copied:
    // they must stay alive and unchanged until the next open() or close().
    bool open(const uint8_t* data, size_t size);
    // The same bytes from their beginning again, held to the format found
    // so far (a loop).
    bool restart();
    void close();

    // Up to maxFrames sample frames into out, which has room for
    // maxFrames * kMaxChannels samples. Answers the frames written;
    // status is End once the stream is exhausted and Error when it cannot go
    // on (getError() says why). The format is that of the stream's first
    // frame; a stream that changes it midway is an Error from there on.
    size_t read(int16_t* out, size_t maxFrames, Status& status);

    // Valid once read() has written something (0 before).
    int getRate() const { return _rate; }
    int getChannels() const { return _channels; }
    const char* getError() const { return _error; }

    static constexpr int kMaxChannels = 2;

    // What the frame headers of a whole file say, without decoding it: a
    // decoder resyncs through anything, so random bytes can give a first
    // buffer of samples, and a cut file just ends early. Every frame found
    // must agree with the stream's first (version, layer, rate) and be
    // followed by another (or by the end); the walk is one pass over the
    // bytes whatever they hold.
    struct Layout {
        size_t frames = 0;       // frames that chain
        size_t framedBytes = 0;  // bytes inside them
        size_t audioBytes = 0;   // the file without its ID3 tags
        bool cut = false;        // the last frame runs past the end
        // Most of the file is MP3 frames: a hole of damage may be played
        // through, a file that is mostly something else is not music.
        bool isStream() const { return frames > 0 && framedBytes * 2 >= audioBytes; }
    };
    static Layout inspect(const uint8_t* data, size_t size);

private:
    bool feedMore();
    // Reads the stream's format; false (with the error set) when it is not
    // one this decoder gives or differs from the one found before.
    bool takeFormat();

    mpg123_handle_struct* _handle = nullptr;
    const uint8_t* _data = nullptr;
    size_t _size = 0, _fed = 0;
    int _rate = 0, _channels = 0;
    const char* _error = "";
};

}  // namespace ke
