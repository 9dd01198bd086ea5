// Loading the formats module (formats_module.h) the first time a command
// needs it. It is looked for only where this build puts it: beside the
// running program's own file (the build tree) and at the install tree's
// place for it, the library folder's quavex/ seen from the program's
// folder. No environment variable, search path or current folder chooses
// the code that runs.
#pragma once

#include <string>

#include "cli/formats_module.h"

namespace quavex::cli {

// The module of this build, loaded once for the whole process on the first
// call (from any thread). Throws CommandError "NAME: cannot load the formats
// module PATH: REASON" when it cannot be loaded or is another build's.
const FormatsModule& formatsModule(const std::string& name);

}  // namespace quavex::cli
