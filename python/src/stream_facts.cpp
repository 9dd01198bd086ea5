#include "stream_facts.h"

#include <string>

#include "quavex/report.hpp"

namespace quavex::python {

// The figures come from the report code that the host's file check and
// `quavex info` use, so that a stream reads the same in all three.

py::dict streamFacts(const StreamInfo& info, const py::object& file, uint64_t samples, const StreamTags& tags) {
    py::dict d;
    d["file"] = file;
    d.attr("update")(py::module_::import("json").attr("loads")("{" + streamFactsJson(info, samples) + "}"));
    py::dict texts;
    for (const auto& [name, text] : tagFields(tags)) texts[name] = *text;
    d["tags"] = texts;
    py::list problems;
    for (const std::string& problem : tags.problems) problems.append(problem);
    d["tagProblems"] = problems;
    return d;
}

}  // namespace quavex::python
