// Everything the encoder can be told. The defaults make a version 7 stream
// at quality 5 with mid/side stereo where it saves bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quavex::encoder {

enum class MidSide {
    off,        // no mid/side flags in the stream
    automatic,  // per band, whichever of left/right and mid/side costs fewer bits
    all         // every band that is not intensity stereo
};

enum class ScaleFactorCoding {
    automatic,  // the cheaper form per band and channel
    raw,        // version 7: every index escaped; versions 4-6: raw 6-bit indices
    delta       // differences wherever the syntax and seeking allow them
};

struct TagText {
    std::string title, artist, album, year, comment;
    std::string genre;  // ID3v1 keeps it only when it is one of its genres
    std::string track;  // "3" or "3/12"; ID3v1.1 keeps a number up to 255
    bool empty() const {
        return title.empty() && artist.empty() && album.empty() && year.empty() && comment.empty() && genre.empty() &&
               track.empty();
    }
};

// How an ID3v2 tag's texts are encoded: its encoding byte's values.
// Versions 2.2 and 2.3 know Latin-1 and UTF-16 with a byte order mark.
enum class Id3Encoding { latin1 = 0, utf16 = 1, utf16be = 2, utf8 = 3 };

struct TagOptions {
    TagText text;
    int id3v2Tags = 0;          // ID3v2 tags written in a row in front of the stream
    uint32_t id3v2Padding = 0;  // zero bytes after the frames of each ID3v2 tag
    int id3v2Version = 4;       // 2, 3 or 4
    Id3Encoding id3v2Encoding = Id3Encoding::utf8;
    // The last text frame of each ID3v2 tag claims more bytes than the tag
    // holds, as a damaged tag does; the frames before it stay readable.
    bool damagedId3v2 = false;
    bool id3v1 = false;         // a 128-byte ID3v1 tag at the end
};

struct EncoderOptions {
    int quality = 5;  // 1..10, 10 the highest
    int version = 7;  // 4, 5, 6 or 7

    MidSide midSide = MidSide::automatic;
    bool intensityStereo = false;
    int headerBand = 0;  // highest coded band given in the header; 0 = not given (limits by bitrate)

    // Version 7: the header's encoder profile 0..7, or none. Without a value
    // it follows the quality.
    bool profilePresent = true;
    std::optional<int> profile;

    // Versions 4-6: the header's bitrate field (kbit/s, 0..511). Above 128
    // the resolutions are raw fields, and with no header band it also
    // limits the coded bands.
    int headerBitrate = 0;
    int framesPerBlock = 1;  // versions 4-6: frames per jump information, 1..63

    ScaleFactorCoding scaleFactors = ScaleFactorCoding::automatic;
    std::optional<int> forcedClass;  // 0..17 for every coded band, where the syntax allows it
    std::optional<int> forcedScfi;   // 0..3 for every band and channel

    TagOptions tags;

    // The decoder truncates its output toward zero; adding half a step away
    // from zero to the input turns that into rounding.
    bool compensateTruncation = true;
};

// Throws EncoderError when options contradict each other or leave their range.
void validate(const EncoderOptions& options);

// The header's profile for these options (-1 when absent).
int effectiveProfile(const EncoderOptions& options);

}  // namespace quavex::encoder
