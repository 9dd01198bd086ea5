/*
 * Fills the version 7 decoding tables from their code words. A class's run lookup is built from
 * its finished code table, so that table comes first; row 0 has no codes and is skipped.
 */
#include "syntax/version7_codes.h"

namespace quavex::v7 {

CodeTable resolutionDeltaCodes;
CodeTable scfiCodes;
CodeTable scfDeltaCodes;
CodeTable sampleCodes[8][2];
RunLookup sampleRuns[8][2];

void setUpVersion7Tables() {
    buildCodeTable(resolutionDeltaCodes, resolutionDeltaWords);
    buildCodeTable(scfiCodes, scfiWords);
    buildCodeTable(scfDeltaCodes, scfDeltaWords);
    for (int c = 1; c <= 7; ++c) {
        for (int selector = 0; selector < 2; ++selector) {
            buildCodeTable(sampleCodes[c][selector], sampleWords[c][selector]);
            buildRunLookup(sampleRuns[c][selector], sampleCodes[c][selector]);
        }
    }
}

}  // namespace quavex::v7
