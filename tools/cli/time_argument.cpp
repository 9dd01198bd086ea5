#include "cli/time_argument.h"

#include "quavex/report.hpp"

#include <cstdio>
#include <vector>

namespace quavex::cli {
namespace {

constexpr uint64_t kRate = 44100;
// Beyond this a time is not a position in any stream (over 31 years).
constexpr uint64_t kMostSeconds = 1'000'000'000;
// Digits after the point that still matter: a sample is about 23 us.
constexpr int kFractionDigits = 12;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, at least one; false on overflow past kMostSeconds.
bool parseWhole(const std::string& text, uint64_t& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (!isDigit(c)) return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > kMostSeconds) return false;
    }
    return true;
}

}  // namespace

std::optional<uint64_t> parseTime(const std::string& text) {
    // Split off the fraction, then the colon-separated fields.
    std::string whole = text;
    std::string fraction;
    if (const size_t point = text.find('.'); point != std::string::npos) {
        whole = text.substr(0, point);
        fraction = text.substr(point + 1);
        if (fraction.empty()) return std::nullopt;
    }
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t colon = whole.find(':', start);
        fields.push_back(whole.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (fields.size() > 3) return std::nullopt;

    uint64_t seconds = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        uint64_t value = 0;
        if (!parseWhole(fields[i], value)) return std::nullopt;
        // After the first field, minutes and seconds are two digits below 60.
        if (i > 0 && (fields[i].size() != 2 || value >= 60)) return std::nullopt;
        seconds = seconds * 60 + value;
        if (seconds > kMostSeconds) return std::nullopt;
    }

    uint64_t numerator = 0;
    uint64_t denominator = 1;
    for (size_t i = 0; i < fraction.size(); ++i) {
        if (!isDigit(fraction[i])) return std::nullopt;
        if (static_cast<int>(i) < kFractionDigits) {
            numerator = numerator * 10 + static_cast<uint64_t>(fraction[i] - '0');
            denominator *= 10;
        }
    }
    // The fraction in samples, rounded half up: exact integer arithmetic.
    const uint64_t fractionSamples = (numerator * kRate * 2 + denominator) / (2 * denominator);
    return seconds * kRate + fractionSamples;
}

std::string formatTime(uint64_t samples) { return formatSampleTime(samples); }

}  // namespace quavex::cli
