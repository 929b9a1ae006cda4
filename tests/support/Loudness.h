#pragma once
// ITU-R BS.1770 loudness for the tests that listen to the sounds: the
// K-weighting filter (a high shelf, then a high pass) at any rate, and the
// loudness of a stretch of K-weighted channels. Used on the asset files as
// decoded and on the mixer's output.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ke::test {

// One channel K-weighted, with `tail` samples of silence after it (a short
// sound's filter ring).
inline std::vector<double> kWeight(const std::vector<float>& x, double rate, size_t tail = 0) {
    struct Biquad {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
        double operator()(double v) {
            const double y = b0 * v + z1;
            z1 = b1 * v - a1 * y + z2;
            z2 = b2 * v - a2 * y;
            return y;
        }
    };
    const double pi = 3.14159265358979323846;
    double k = std::tan(pi * 1681.974450955533 / rate);
    double q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    Biquad shelf{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    k = std::tan(pi * 38.13547087602444 / rate);
    q = 0.5003270373238773;
    a0 = 1 + k / q + k * k;
    Biquad highPass{1.0, -2.0, 1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    std::vector<double> y(x.size() + tail);
    for (size_t i = 0; i < y.size(); ++i) y[i] = highPass(shelf(i < x.size() ? x[i] : 0.0));
    return y;
}

// LUFS of K-weighted channels over samples [from, to), ungated: the mean
// square summed over the channels.
inline double lufs(const std::vector<std::vector<double>>& channels, size_t from, size_t to) {
    double sum = 0;
    for (const auto& ch : channels) {
        const size_t end = std::min(to, ch.size());
        for (size_t i = from; i < end; ++i) sum += ch[i] * ch[i];
    }
    const double mean = to > from ? sum / double(to - from) : 0;
    return -0.691 + 10.0 * std::log10(std::max(mean, 1e-20));
}

}  // namespace ke::test
