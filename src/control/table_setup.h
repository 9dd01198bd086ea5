#pragma once

namespace quavex {

// Builds every shared table once per process, in a fixed order; safe to call
// from any thread and any number of times.
void setUpTables();

}  // namespace quavex
