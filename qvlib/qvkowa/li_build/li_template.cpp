// li_template: operand kinds of compiled triggers and the expansion of template activations.
#include "qvkowa/li_build/li_template.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li_build.li_builder";
constexpr const char *kFunction = "instantiate_template_triggers";

// Walks one sequence, marking each element as it is read. Every read stops at the end
// marker or the end of the span, so a malformed sequence only yields fewer letters.
struct element_walk {
    const uint32_t *s;
    uint32_t n;
    uint8_t *kinds;
    uint32_t i = 0;

    bool more() const { return i < n && s[i] != LI_TRIGGER_LONG_END; }
    uint32_t peek() const { return s[i]; }
    void mark(uint8_t kind, uint32_t count = 1)
    {
        for (; count > 0 && more(); count--)
            kinds[i++] = kind;
    }
    // A count operand: marked as a number, its value given back (0 past the end).
    uint32_t count()
    {
        if (!more())
            return 0;
        const uint32_t v = s[i];
        mark(LI_ELEMENT_NUMBER);
        return v;
    }
};

bool is_ref_marker(uint32_t e)
{
    return e == LI_TOP_REF_MARKER || e == LI_TOP_REF_FOLLOW_MARKER || e == LI_TOP_REF_PRECEDE_MARKER ||
           e == LI_TOP_REF_EXPORT_MARKER;
}

// Match part: codes and terms up to the program part's 7 (not read).
void walk_match(element_walk &w)
{
    while (w.more() && w.peek() != LI_TOP_SET_PROG_POINTER) {
        const uint32_t e = w.peek();
        if (e >= LI_TOP_NB_CODES) {
            w.mark(LI_ELEMENT_LETTER);
            continue;
        }
        w.mark(LI_ELEMENT_CODE);
        switch (e) {
        case LI_TOP_END_PUSH:      // group name
        case LI_TOP_PUSH_STACK:    // predicate or sequence name
        case LI_TOP_REMOVE_ITEM:   // item string
            w.mark(LI_ELEMENT_LETTER);
            break;
        case LI_TOP_START_DIST:
        case LI_TOP_START_ORDDIST:
        case LI_TOP_START_RTN:
        case LI_TOP_CF_RTN_HEAD:
        case LI_TOP_CF_RTN_TAIL:
        case LI_TOP_START_SENTN:
        case LI_TOP_START_SENTSTART:
        case LI_TOP_START_SENTEND:
        case LI_START_FIELD:
        case LI_TOP_RULEID:
            w.mark(LI_ELEMENT_NUMBER);
            break;
        default:
            break;
        }
    }
}

// Marker records after the priority: 36 and its positions, or a reference code, the
// referenced concept's letter and its positions; rule texts carry the argument number too.
void walk_markers(element_walk &w, uint32_t nb_positions)
{
    while (w.more()) {
        const uint32_t e = w.peek();
        if (e == LI_TOP_C_MARKER) {
            w.mark(LI_ELEMENT_CODE);
            w.mark(LI_ELEMENT_NUMBER, nb_positions);
        } else if (is_ref_marker(e)) {
            w.mark(LI_ELEMENT_CODE);
            w.mark(LI_ELEMENT_LETTER);
            w.mark(LI_ELEMENT_NUMBER, nb_positions);
        } else {
            return;
        }
    }
}

// 62 ... 63, by program type. What is not understood reads as numbers: never substituted.
void walk_parameters(element_walk &w, uint32_t type)
{
    if (type == LIT_PROGT_PREDICATE_SEQUENCE || type == LIT_PROGT_PREDICATE_SEQUENCE_UNIQ) {
        // strings; per string its groups; per group its entry count, then the group's name
        // and its positions (and 20 when exported)
        for (uint32_t strings = w.count(); strings > 0 && w.more(); strings--)
            for (uint32_t groups = w.count(); groups > 0 && w.more(); groups--) {
                const uint32_t entries = w.count();
                if (entries == 0)
                    continue;
                w.mark(LI_ELEMENT_LETTER);
                w.mark(LI_ELEMENT_NUMBER, entries - 1);
            }
    } else if (type == LIT_PROGT_CONCEPT_SEQUENCE) {
        while (w.more() && w.peek() == LI_TOP_C_MARKER) {
            w.mark(LI_ELEMENT_CODE);
            w.mark(LI_ELEMENT_NUMBER, 2);
            if (w.more() && w.peek() == LI_TOP_EXPORT)
                w.mark(LI_ELEMENT_CODE);
        }
    }
    while (w.more() && w.peek() != LI_TOP_RULE_END_PARAMS)
        w.mark(LI_ELEMENT_NUMBER);
    w.mark(LI_ELEMENT_CODE);
}

// 65, strings, per string its term count and term letters, 66.
void walk_term_lists(element_walk &w)
{
    for (uint32_t strings = w.count(); strings > 0 && w.more(); strings--)
        w.mark(LI_ELEMENT_LETTER, w.count());
    while (w.more() && w.peek() != LI_TOP_END_OR_UNLESS_TYPE)
        w.mark(LI_ELEMENT_NUMBER);
    w.mark(LI_ELEMENT_CODE);
}

// Program part: 7, type, priority, the type's own list, then the debug part and the
// OR/UNLESS block.
void walk_program(element_walk &w)
{
    w.mark(LI_ELEMENT_CODE);
    const uint32_t type = w.more() ? w.peek() : 0;
    w.mark(LI_ELEMENT_NUMBER);   // the program type
    w.mark(LI_ELEMENT_NUMBER);   // the priority
    switch (type) {
    case LIT_PROGT_PREDICATE_SEQUENCE:
    case LIT_PROGT_PREDICATE_SEQUENCE_UNIQ:
        // Label pairs (label, group name). A label is one character, and "Q" and "O" are
        // the names of codes 32 and 67, so such a label has a letter below 68.
        while (w.more() && (w.peek() >= LI_TOP_NB_CODES || w.peek() == LI_TOP_Q || w.peek() == LI_TOP_O))
            w.mark(LI_ELEMENT_LETTER, 2);
        break;
    case LIT_PROGT_COREF_SEQUENCE:
        walk_markers(w, 2);
        break;
    case LIT_PROGT_COREF_RULE:
    case LIT_PROGT_REMOVE_ITEM:   // a removal rule compiled with markers carries them too
        walk_markers(w, 3);
        break;
    default:
        break;
    }
    while (w.more()) {
        const uint32_t e = w.peek();
        if (e == LI_TOP_RULEID) {
            w.mark(LI_ELEMENT_CODE);
            w.mark(LI_ELEMENT_NUMBER);
        } else if (e == LI_TOP_RULE_START_PARAMS) {
            w.mark(LI_ELEMENT_CODE);
            walk_parameters(w, type);
        } else if (e == LI_TOP_START_OR_UNLESS_TYPE) {
            w.mark(LI_ELEMENT_CODE);
            walk_term_lists(w);
        } else {
            w.mark(e < LI_TOP_NB_CODES ? LI_ELEMENT_CODE : LI_ELEMENT_NUMBER);
        }
    }
}

// One INSTANCE:ARGS item of an activation entry.
struct activation_item {
    std::string_view instance;
    std::vector<std::string_view> args;
    bool empty_arg = false;
};

void split_item(std::string_view item, activation_item &out)
{
    const size_t colon = item.find(':');
    out.instance = item.substr(0, colon);
    std::string_view args = colon == std::string_view::npos ? item : item.substr(colon + 1);
    out.args.clear();
    out.empty_arg = false;
    // Every argument ends at "," or at the item's end, so "{}" is one empty argument: an
    // activation always supplies at least one, and a template without parameters is never
    // instantiated.
    for (size_t start = 0;;) {
        const size_t comma = args.find(',', start);
        const std::string_view arg = args.substr(start, comma == std::string_view::npos ? args.npos : comma - start);
        out.empty_arg |= arg.empty();
        out.args.push_back(arg);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
}

struct d_string_free {
    void operator()(d_string *s) const { free_d_string(s); }
};

}  // namespace

int classify_trigger_elements(const uint32_t *sequence, uint32_t nb, uint8_t *kinds)
{
    if ((sequence == nullptr || kinds == nullptr) && nb > 0)
        return 0;
    element_walk w{sequence, nb, kinds};
    walk_match(w);
    if (w.more())
        walk_program(w);
    for (; w.i < nb; w.i++)
        kinds[w.i] = LI_ELEMENT_END;
    return 1;
}

int instantiate_template_triggers(li_builder *builder, li_builder_engine *engine,
                                  li_template_dependency_sink add_dependency, void *state)
{
    if (builder == nullptr || engine == nullptr)
        return 0;
    if (builder->activation_index.empty())
        return 1;
    std::unique_ptr<d_string, d_string_free> name(add_dependency != nullptr ? init_d_string(64) : nullptr);
    if (add_dependency != nullptr && name == nullptr)
        return 0;
    std::vector<uint32_t> &copy = engine->stack1;
    std::vector<uint32_t> &rewritten = engine->stack2;
    std::vector<uint8_t> kinds;
    std::vector<std::string_view> params;
    activation_item item;
    std::string instance_name;
    // Copies are added behind the template triggers: only those present now are read.
    const uint32_t nb_triggers = builder->nb_triggers;
    for (uint32_t t = 0; t < nb_triggers; t++) {
        if (t >= builder->trigger_symbols.size() || t >= builder->trigger_types.size())
            break;
        const uint32_t symbol = builder->trigger_symbols[t];
        if (symbol >= builder->symbol_names.size() || symbol >= builder->symbol_letters.size())
            continue;
        const std::string template_name = builder->symbol_names[symbol];
        const auto activation = builder->activation_index.find(template_name);
        if (activation == builder->activation_index.end() || activation->second >= builder->activations.size())
            continue;
        params.clear();
        if (const auto tpl = builder->template_index.find(template_name);
            tpl != builder->template_index.end() && tpl->second < builder->template_first_param.size() &&
            tpl->second < builder->template_nb_params.size()) {
            const uint32_t first = builder->template_first_param[tpl->second];
            const uint32_t nb = builder->template_nb_params[tpl->second];
            const std::string_view buffer(builder->template_params);
            for (size_t at = first; params.size() < nb && at < buffer.size();) {
                const size_t end = buffer.find('\0', at);
                params.push_back(buffer.substr(at, end == buffer.npos ? buffer.npos : end - at));
                at = end == buffer.npos ? buffer.size() : end + 1;
            }
        }
        const uint32_t *sequence = get_trigger_sequence_li_builder(builder, t);
        const uint32_t length = get_trigger_length_li_builder(builder, t);
        copy.assign(sequence, sequence + length);
        kinds.resize(length);
        classify_trigger_elements(copy.data(), length, kinds.data());
        const uint32_t type = static_cast<uint8_t>(builder->trigger_types[t]);
        const uint32_t template_letter = builder->symbol_letters[symbol];

        const std::string &entry = builder->activations[activation->second];
        for (size_t start = 0; start < entry.size();) {
            size_t end = entry.find(';', start);
            if (end == std::string::npos)
                end = entry.size();
            split_item(std::string_view(entry).substr(start, end - start), item);
            start = end + 1;
            if (item.args.size() != params.size()) {
                QV_RAISE_AT(kModule, __LINE__, kFunction,
                            "Incorrect number of parameters required: (%u) specified:(%u)\n",
                            static_cast<unsigned>(params.size()), static_cast<unsigned>(item.args.size()));
                return 0;
            }
            // An empty name would become the alphabet's empty letter inside a trigger.
            if (item.empty_arg || item.instance.empty()) {
                QV_RAISE_AT(kModule, __LINE__, kFunction, "Empty name in the activation of %s\n",
                            template_name.c_str());
                return 0;
            }
            // The counter starts at 1 and names the instance before it moves on, so the
            // first instance of a build is numbered 1.
            instance_name = template_name;
            instance_name += '_';
            instance_name.append(item.instance);
            instance_name += std::to_string(builder->instance_counter++);
            const uint32_t instance_letter = get_letter_li_builder(builder, std::string(item.instance).c_str());
            const uint32_t id = register_symbol_li_builder(builder, instance_name.c_str(), LI_SYMBOL_INTERNAL);
            if (id == LI_BUILDER_NONE || id >= builder->symbol_letters.size())
                return 0;
            const uint32_t concept_letter = builder->symbol_letters[id];
            builder->instance_map[concept_letter] = instance_letter;
            builder->nb_instance_map = static_cast<uint32_t>(builder->instance_map.size());

            auto &map = engine->substitution;
            map.clear();
            map[template_letter] = concept_letter;
            for (size_t k = 0; k < params.size(); k++)
                map[get_letter_li_builder(builder, std::string(params[k]).c_str())] =
                    get_letter_li_builder(builder, std::string(item.args[k]).c_str());
            engine->nb_substitutions = static_cast<uint32_t>(map.size());

            rewritten.assign(copy.begin(), copy.end());
            for (uint32_t i = 0; i < length; i++) {
                if (kinds[i] != LI_ELEMENT_LETTER || rewritten[i] < LI_TOP_NB_CODES)
                    continue;
                if (const auto image = map.find(rewritten[i]); image != map.end())
                    rewritten[i] = image->second;
                if (add_dependency != nullptr && rewritten[i] != concept_letter &&
                    getDString_alph_o(builder->alphabet, name.get(), rewritten[i]) == 1 && name->length > 0)
                    add_dependency(builder, instance_name.c_str(), get_buff_d_string(name.get()), state);
            }
            add_letters_li_builder(builder, rewritten.data(), length, id, type);
        }
    }
    return 1;
}
