// The AVX-512 build of the requantization for x86-64: a band's 36 values in
// two vectors of sixteen floats and one of four, or four vectors of eight
// doubles and one of four, where the AVX2 build takes nine of four. Every
// lane runs the operations of requantize_kernels.inc in the same order and
// precision (which products and sums are single and which double), so the
// stored values are bit for bit those of the other builds.
#include "signal/requantize.h"

#if defined(__x86_64__)

#include "signal/avx512_target.h"

#include <bit>
#include <cstdint>

#include "signal/dequantize.h"

namespace quavex::avx512 {
namespace {

// Slots 12..15 of the first sixteen take the second third's gain, slots
// 24..31 of the second sixteen the last third's; of the eights, slots 12..15
// of the second.
constexpr __mmask16 kSecondThirdOfFirst16 = 0xF000;
constexpr __mmask16 kLastThirdOfSecond16 = 0xFF00;
constexpr __mmask8 kSecondThirdOfSecond8 = 0xF0;

// The codes of slots p..p+15, p..p+7 and p..p+3 less the class's zero code.
QUAVEX_AVX512_INLINE __m512i codes16(const uint16_t* p, int32_t offset) {
    const __m512i wide = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    return _mm512_sub_epi32(wide, _mm512_set1_epi32(offset));
}
QUAVEX_AVX512_INLINE __m256i codes8(const uint16_t* p, int32_t offset) {
    const __m256i wide = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_sub_epi32(wide, _mm256_set1_epi32(offset));
}
QUAVEX_AVX512_INLINE __m128i codes4(const uint16_t* p, int32_t offset) {
    const __m128i wide = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_sub_epi32(wide, _mm_set1_epi32(offset));
}

// For classes 1..8 a level is a single-precision number, the rounded product
// of a code of at most 7 bits and the step, which single-precision arithmetic
// gives exactly: slots 0..15, 16..31 and 32..35.
struct SingleBand {
    __m512 first;
    __m512 second;
    __m128 last;
};

QUAVEX_AVX512_INLINE void singleLevels(const FrameFields& f, int ch, int b, SingleBand& out) {
    const int32_t cls = f.quantClass[ch][b];
    const uint16_t* codes = f.quantSamples[ch][b];
    const float step = classStep[cls];
    const int32_t offset = classOffset[cls];
    out.first = _mm512_mul_ps(_mm512_cvtepi32_ps(codes16(codes, offset)), _mm512_set1_ps(step));
    out.second = _mm512_mul_ps(_mm512_cvtepi32_ps(codes16(codes + 16, offset)), _mm512_set1_ps(step));
    out.last = _mm_mul_ps(_mm_cvtepi32_ps(codes4(codes + 32, offset)), _mm_set1_ps(step));
}

// The stored values of a band of classes 1..8: each level times the gain of
// its third, a single-precision gain, so the product is exact in double and
// its rounding is the single-precision product.
QUAVEX_AVX512_INLINE void singleValues(const FrameFields& f, int ch, int b, SingleBand& out) {
    singleLevels(f, ch, b, out);
    const __m512 g0 = _mm512_set1_ps(scaleFactor(f.scfIndex[ch][b][0]));
    const __m512 g1 = _mm512_set1_ps(scaleFactor(f.scfIndex[ch][b][1]));
    const __m512 g2 = _mm512_set1_ps(scaleFactor(f.scfIndex[ch][b][2]));
    out.first = _mm512_mul_ps(out.first, _mm512_mask_blend_ps(kSecondThirdOfFirst16, g0, g1));
    out.second = _mm512_mul_ps(out.second, _mm512_mask_blend_ps(kLastThirdOfSecond16, g1, g2));
    out.last = _mm_mul_ps(out.last, _mm512_castps512_ps128(g2));
}

QUAVEX_AVX512_INLINE void store(float* out, const SingleBand& v) {
    _mm512_storeu_ps(out, v.first);
    _mm512_storeu_ps(out + 16, v.second);
    _mm_storeu_ps(out + 32, v.last);
}

// A band in double precision: slots 0..7, 8..15, 16..23, 24..31 and 32..35.
struct DoubleBand {
    __m512d eights[4];
    __m256d last;
};

// The gains of each eight (and of the last four) as doubles.
QUAVEX_AVX512_INLINE void doubleGains(const FrameFields& f, int ch, int b, DoubleBand& gains) {
    const __m512d g0 = _mm512_set1_pd(scaleFactor(f.scfIndex[ch][b][0]));
    const __m512d g1 = _mm512_set1_pd(scaleFactor(f.scfIndex[ch][b][1]));
    const __m512d g2 = _mm512_set1_pd(scaleFactor(f.scfIndex[ch][b][2]));
    gains.eights[0] = g0;
    gains.eights[1] = _mm512_mask_blend_pd(kSecondThirdOfSecond8, g0, g1);
    gains.eights[2] = g1;
    gains.eights[3] = g2;
    gains.last = _mm512_castpd512_pd256(g2);
}

// The levels in double precision: (code - offset) x step, rounded to single
// precision for classes 1..8 (the values of dequantTable).
QUAVEX_AVX512_INLINE void doubleLevels(const FrameFields& f, int ch, int b, DoubleBand& out) {
    const int32_t cls = f.quantClass[ch][b];
    const uint16_t* codes = f.quantSamples[ch][b];
    const int32_t offset = classOffset[cls];
    const __m512d step = _mm512_set1_pd(static_cast<double>(classStep[cls]));
    for (int k = 0; k < 4; ++k) out.eights[k] = _mm512_mul_pd(_mm512_cvtepi32_pd(codes8(codes + 8 * k, offset)), step);
    out.last = _mm256_mul_pd(_mm256_cvtepi32_pd(codes4(codes + 32, offset)), _mm512_castpd512_pd256(step));
    if (cls <= 8) {
        for (__m512d& v : out.eights) v = _mm512_cvtps_pd(_mm512_cvtpd_ps(v));
        out.last = _mm256_cvtps_pd(_mm256_cvtpd_ps(out.last));
    }
}

// The values of one band and channel in double precision: each level times
// the gain of its third.
QUAVEX_AVX512_INLINE void doubleValues(const FrameFields& f, int ch, int b, DoubleBand& out) {
    doubleLevels(f, ch, b, out);
    DoubleBand gains;
    doubleGains(f, ch, b, gains);
    for (int k = 0; k < 4; ++k) out.eights[k] = _mm512_mul_pd(out.eights[k], gains.eights[k]);
    out.last = _mm256_mul_pd(out.last, gains.last);
}

QUAVEX_AVX512_INLINE void storeSingle(float* out, const DoubleBand& v) {
    for (int k = 0; k < 4; ++k) _mm256_storeu_ps(out + 8 * k, _mm512_cvtpd_ps(v.eights[k]));
    _mm_storeu_ps(out + 32, _mm256_cvtpd_ps(v.last));
}

// The stored values of one band and channel, rounded once to single
// precision.
QUAVEX_AVX512_INLINE void storeBandValues(const FrameFields& f, int ch, int b, float* out) {
    if (f.quantClass[ch][b] > 8) {
        DoubleBand values;
        doubleValues(f, ch, b, values);
        storeSingle(out, values);
        return;
    }
    SingleBand values;
    singleValues(f, ch, b, values);
    store(out, values);
}

QUAVEX_AVX512_INLINE void storeNegated(float* out, const float* values) {
    const __m512 sign = _mm512_set1_ps(-0.0f);
    _mm512_storeu_ps(out, _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(_mm512_loadu_ps(values)), _mm512_castps_si512(sign))));
    _mm512_storeu_ps(out + 16, _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(_mm512_loadu_ps(values + 16)), _mm512_castps_si512(sign))));
    _mm_storeu_ps(out + 32, _mm_xor_ps(_mm_loadu_ps(values + 32), _mm512_castps512_ps128(sign)));
}

QUAVEX_AVX512_INLINE void copyBand(float* out, const float* values) {
    _mm512_storeu_ps(out, _mm512_loadu_ps(values));
    _mm512_storeu_ps(out + 16, _mm512_loadu_ps(values + 16));
    _mm_storeu_ps(out + 32, _mm_loadu_ps(values + 32));
}

QUAVEX_AVX512_INLINE void clearBand(float* out) {
    _mm512_storeu_ps(out, _mm512_setzero_ps());
    _mm512_storeu_ps(out + 16, _mm512_setzero_ps());
    _mm_storeu_ps(out + 32, _mm_setzero_ps());
}

// The single-precision levels of slots p..p+7 (classes 1..8).
QUAVEX_AVX512_INLINE __m256 singleLevels8(const uint16_t* p, int32_t offset, __m256 step) {
    return _mm256_mul_ps(_mm256_cvtepi32_ps(codes8(p, offset)), step);
}

// Mid/side of two bands of classes 1..8, eight slots at a time: the left
// channel carries mid, rounded to single precision before use, which is its
// stored value; the right carries side at full precision, each
// single-precision level times its gain exact in double.
QUAVEX_AVX512_INLINE void singleMidSide(const FrameFields& f, int b, float* outLeft, float* outRight) {
    const int32_t midClass = f.quantClass[0][b];
    const int32_t sideClass = f.quantClass[1][b];
    const uint16_t* midCodes = f.quantSamples[0][b];
    const uint16_t* sideCodes = f.quantSamples[1][b];
    const __m256 midStep = _mm256_set1_ps(classStep[midClass]);
    const __m256 sideStep = _mm256_set1_ps(classStep[sideClass]);
    const __m256 m0 = _mm256_set1_ps(scaleFactor(f.scfIndex[0][b][0]));
    const __m256 m1 = _mm256_set1_ps(scaleFactor(f.scfIndex[0][b][1]));
    const __m256 m2 = _mm256_set1_ps(scaleFactor(f.scfIndex[0][b][2]));
    const __m256 midGains[4] = {m0, _mm256_mask_blend_ps(kSecondThirdOfSecond8, m0, m1), m1, m2};
    DoubleBand sideGains;
    doubleGains(f, 1, b, sideGains);
    for (int k = 0; k < 4; ++k) {
        const __m256 mid = _mm256_mul_ps(singleLevels8(midCodes + 8 * k, classOffset[midClass], midStep), midGains[k]);
        const __m256 side = singleLevels8(sideCodes + 8 * k, classOffset[sideClass], sideStep);
        const __m512d wideMid = _mm512_cvtps_pd(mid);
        const __m512d s = _mm512_mul_pd(_mm512_cvtps_pd(side), sideGains.eights[k]);
        _mm256_storeu_ps(outLeft + 8 * k, _mm512_cvtpd_ps(_mm512_add_pd(wideMid, s)));
        _mm256_storeu_ps(outRight + 8 * k, _mm512_cvtpd_ps(_mm512_sub_pd(wideMid, s)));
    }
    const __m128 mid = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(codes4(midCodes + 32, classOffset[midClass])), _mm256_castps256_ps128(midStep)),
                                  _mm256_castps256_ps128(m2));
    const __m128 side = _mm_mul_ps(_mm_cvtepi32_ps(codes4(sideCodes + 32, classOffset[sideClass])), _mm256_castps256_ps128(sideStep));
    const __m256d wideMid = _mm256_cvtps_pd(mid);
    const __m256d s = _mm256_mul_pd(_mm256_cvtps_pd(side), sideGains.last);
    _mm_storeu_ps(outLeft + 32, _mm256_cvtpd_ps(_mm256_add_pd(wideMid, s)));
    _mm_storeu_ps(outRight + 32, _mm256_cvtpd_ps(_mm256_sub_pd(wideMid, s)));
}

// As above, with the levels of the higher classes in double.
QUAVEX_AVX512_INLINE void doubleMidSide(const FrameFields& f, int b, float* outLeft, float* outRight) {
    DoubleBand left;
    DoubleBand right;
    doubleValues(f, 0, b, left);
    doubleValues(f, 1, b, right);
    for (int k = 0; k < 4; ++k) {
        const __m512d mid = _mm512_cvtps_pd(_mm512_cvtpd_ps(left.eights[k]));
        _mm256_storeu_ps(outLeft + 8 * k, _mm512_cvtpd_ps(_mm512_add_pd(mid, right.eights[k])));
        _mm256_storeu_ps(outRight + 8 * k, _mm512_cvtpd_ps(_mm512_sub_pd(mid, right.eights[k])));
    }
    const __m256d mid = _mm256_cvtps_pd(_mm256_cvtpd_ps(left.last));
    _mm_storeu_ps(outLeft + 32, _mm256_cvtpd_ps(_mm256_add_pd(mid, right.last)));
    _mm_storeu_ps(outRight + 32, _mm256_cvtpd_ps(_mm256_sub_pd(mid, right.last)));
}

}  // namespace

QUAVEX_AVX512 void requantizeFrame(const StreamHeader& h, const FrameFields& f, SubbandSamples& out) {
    const int last = h.intensityStereo ? h.intensityStartBand - 1 : h.maxBand;
    for (int b = 0; b <= last; ++b) {
        float* outLeft = out[0][b];
        float* outRight = out[1][b];
        const bool hasLeft = isAudibleClass(f.quantClass[0][b]);
        const bool hasRight = isAudibleClass(f.quantClass[1][b]);
        const bool midSide = f.msBand[b] == 1;
        if (midSide && hasLeft && hasRight) {
            if (f.quantClass[0][b] <= 8 && f.quantClass[1][b] <= 8) {
                singleMidSide(f, b, outLeft, outRight);
            } else {
                doubleMidSide(f, b, outLeft, outRight);
            }
        } else if (hasLeft) {
            // Mid only is the same in both channels.
            storeBandValues(f, 0, b, outLeft);
            if (hasRight) {
                storeBandValues(f, 1, b, outRight);
            } else if (midSide) {
                copyBand(outRight, outLeft);
            } else {
                clearBand(outRight);
            }
        } else if (hasRight) {
            // Side only is S on the left and -S on the right.
            if (midSide) {
                storeBandValues(f, 1, b, outLeft);
                storeNegated(outRight, outLeft);
            } else {
                clearBand(outLeft);
                storeBandValues(f, 1, b, outRight);
            }
        } else {
            clearBand(outLeft);
            clearBand(outRight);
        }
    }
}

QUAVEX_AVX512 void reconstructIntensity(const StreamHeader& h, const FrameFields& f, SubbandSamples& out) {
    // The fourth root of 2 in single precision (about 1.5 dB down).
    constexpr double divisor = std::bit_cast<float>(0x3F9837F0u);
    for (int b = h.intensityStartBand; b <= h.maxBand; ++b) {
        float* outLeft = out[0][b];
        float* outRight = out[1][b];
        if (!isAudibleClass(f.quantClass[0][b])) {
            clearBand(outLeft);
            clearBand(outRight);
            continue;
        }
        DoubleBand v;
        doubleLevels(f, 0, b, v);
        DoubleBand leftGains;
        DoubleBand rightGains;
        doubleGains(f, 0, b, leftGains);
        doubleGains(f, 1, b, rightGains);
        for (int k = 0; k < 4; ++k) {
            const __m512d level = _mm512_div_pd(v.eights[k], _mm512_set1_pd(divisor));
            const __m512d single = _mm512_cvtps_pd(_mm512_cvtpd_ps(level));
            _mm256_storeu_ps(outLeft + 8 * k, _mm512_cvtpd_ps(_mm512_mul_pd(single, leftGains.eights[k])));
            _mm256_storeu_ps(outRight + 8 * k, _mm512_cvtpd_ps(_mm512_mul_pd(level, rightGains.eights[k])));
        }
        const __m256d level = _mm256_div_pd(v.last, _mm256_set1_pd(divisor));
        const __m256d single = _mm256_cvtps_pd(_mm256_cvtpd_ps(level));
        _mm_storeu_ps(outLeft + 32, _mm256_cvtpd_ps(_mm256_mul_pd(single, leftGains.last)));
        _mm_storeu_ps(outRight + 32, _mm256_cvtpd_ps(_mm256_mul_pd(level, rightGains.last)));
    }
}

}  // namespace quavex::avx512

#endif
