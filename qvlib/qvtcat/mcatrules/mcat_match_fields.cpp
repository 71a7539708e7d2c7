#include "qvtcat/mcatrules/mcat_match_fields.h"

#include <cstring>
#include <memory>

#include "qvltk/nxml.h"
#include "qvltk/nxml_fields.h"
#include "qvltk/nxml_xpath.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_engine.h"

namespace {

struct scratch_text {
    d_string *out = init_d_string(256);
    dl_tab *positions = init_dl_tab(256);
    uint32_t nb_positions = 0;
    ~scratch_text()
    {
        free_d_string(out);
        free_dl_tab(positions);
    }
    scratch_text() = default;
    scratch_text(const scratch_text &) = delete;
    scratch_text &operator=(const scratch_text &) = delete;
    bool ok() const { return out != nullptr && positions != nullptr; }
    void give(std::string &text, std::vector<int32_t> &offsets) const
    {
        text.assign(get_buff_d_string(out), last_c_d_string(out));
        const int32_t *p = get_pointer_dl_tab(positions);
        const uint32_t n = std::min<uint32_t>(nb_positions, static_cast<uint32_t>(text.size()));
        offsets.assign(p, p + n);
        // A byte the walk gave no offset (none should) keeps the last one known.
        while (offsets.size() < text.size())
            offsets.push_back(offsets.empty() ? 0 : offsets.back());
    }
};

const char *or_null(const std::string &s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

mcat_field_name_parts split_field_name_mcatrules(const char *name)
{
    mcat_field_name_parts parts;
    const char *slash = strchr(name, '\\');
    if (slash == nullptr) {
        parts.element = name;
        return parts;
    }
    parts.element.assign(name, slash);
    const char *eq = strchr(slash + 1, '=');
    if (eq == nullptr) {
        parts.attribute = slash + 1;
        return parts;
    }
    parts.attribute.assign(slash + 1, eq);
    std::string value = eq + 1;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    parts.value = value;
    return parts;
}

uint32_t extract_xml_field_mcatrules(std::string &text, std::vector<int32_t> &positions, mcat_input *input,
                                     mcat_engine *engine, const char *name, hash_string *tags)
{
    text.clear();
    positions.clear();
    if (input == nullptr || input->parsed == nullptr || name == nullptr)
        return 0;
    nxml_doc *doc = input->parsed;
    const mcat_field_name_parts parts = split_field_name_mcatrules(name);
    const bool all = strcmp(name, "all") == 0;
    scratch_text s;
    if (!s.ok())
        return 0;
    const int exists =
        is_field_exists_nxml(doc, parts.element.c_str(), or_null(parts.attribute), or_null(parts.value));
    if (exists == 0 && !all) {
        if (input->xpath == nullptr)
            input->xpath = init_nxml_xpath();
        if (engine->xpath_engine == nullptr)
            engine->xpath_engine = init_nxml_xpath_engine();
        if (input->xpath == nullptr || engine->xpath_engine == nullptr)
            return 0;
        clear_nxml_xpath(input->xpath);
        set_nxml_doc_nxml_xpath(input->xpath, doc);
        if (!parse_str_nxml_xpath(input->xpath, name, engine->xpath_engine))
            return 0;
        const uint32_t selected = get_nxml_xpath_nb_elems(input->xpath);
        if (selected != 0)
            get_nxml_xpath_data_with_char_pos_and_separtor(s.out, input->xpath, nullptr, nullptr, &s.nb_positions,
                                                           s.positions, nullptr, tags, " . ");
        s.give(text, positions);
        return selected;
    }
    get_field_data_with_char_pos_and_separator_nxml(s.out, doc, parts.element.c_str(), or_null(parts.attribute),
                                                    or_null(parts.value), nullptr, nullptr, &s.nb_positions,
                                                    s.positions, nullptr, tags, 1, ".");
    s.give(text, positions);
    return all ? (text.empty() ? 0 : 1) : static_cast<uint32_t>(exists);
}
