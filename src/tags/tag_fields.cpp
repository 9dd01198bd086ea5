// The fields that are set, without TagLib: the tool lists them without
// loading its formats module.
#include "quavex/tags.hpp"
#include "tag_field_table.h"

namespace quavex {

std::vector<std::pair<const char*, const std::string*>> tagFields(const StreamTags& tags) {
    std::vector<std::pair<const char*, const std::string*>> out;
    for (const TagField& field : kTagFields) {
        const std::string& text = tags.*field.text;
        if (!text.empty()) out.emplace_back(field.name, &text);
    }
    return out;
}

}  // namespace quavex
