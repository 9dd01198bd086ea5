#include "syntax/pre7_codes.h"

namespace quavex {

int32_t pre7ResolutionBits[32];
int32_t pre7ResolutionClass[32][16];
CodeTable pre7ResolutionCodes[3];
CodeTable pre7ScfiCodes;
CodeTable pre7ScfDeltaCodes;
CodeTable pre7SampleCodes[8];
RunLookup pre7SampleRuns[8];

void buildPre7ResolutionTables() {
    constexpr int widths[3] = {4, 3, 2};
    for (int b = 0; b < 32; ++b) {
        const int bits = widths[pre7Region(b)];
        const int largest = (1 << bits) - 1;
        pre7ResolutionBits[b] = bits;
        for (int code = 0; code < 16; ++code) {
            // Every code maps to the class of the same number, but the
            // largest code of a band selects the 16-bit raw class 17.
            pre7ResolutionClass[b][code] = code < largest ? code : code == largest ? 17 : 0;
        }
    }
}

void setUpPre7CodeTables() {
    for (int r = 0; r < 3; ++r) buildCodeTable(pre7ResolutionCodes[r], pre7ResolutionWords[r]);
    buildCodeTable(pre7ScfiCodes, pre7ScfiWords);
    buildCodeTable(pre7ScfDeltaCodes, pre7ScfDeltaWords);
    for (int c = 1; c <= 7; ++c) {
        buildCodeTable(pre7SampleCodes[c], pre7SampleWords[c]);
        buildRunLookup(pre7SampleRuns[c], pre7SampleCodes[c]);
    }
}

}  // namespace quavex
