// parsed_wildcard_term: the wildcard term parser. A brace pass takes the literal groups,
// a star pass cuts the rest at its stars, and a working token collects texts and stars until
// a word that does not bind to a star flushes it into the tree.
#include "qvix/qlang/parsed_wildcard_term.h"

#include <cctype>
#include <new>
#include <string>
#include <vector>

#include "qvix/index/rux_alph.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvtkzo/character_normalizer.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

struct parsed_wildcard_term_engine {
    std::vector<parsed_wildcard_term *> made;         // every node, freed with the engine
    std::vector<parsed_wildcard_term *> free_nodes;   // nodes given back, reused first
    d_string *segment = nullptr;                      // a plain segment being lowered
    d_string *normalised = nullptr;                   // a token through the normaliser
};

namespace {

constexpr uint32_t kFirstTokenRoom = 16;
constexpr uint32_t kFirstChildRoom = 4;

void free_node(parsed_wildcard_term *node)
{
    if (node->tokens != nullptr)
        rm_d_strings(node->tokens, node->tokens->owner);
    free_dp_tab(node->children);
    qv_free(node);
}

parsed_wildcard_term *new_node(parsed_wildcard_term_engine *engine, int32_t type)
{
    parsed_wildcard_term *node = nullptr;
    if (!engine->free_nodes.empty()) {
        node = engine->free_nodes.back();
        engine->free_nodes.pop_back();
    } else {
        node = static_cast<parsed_wildcard_term *>(qv_alloc0(sizeof(parsed_wildcard_term)));
        if (node == nullptr)
            return nullptr;
        node->tokens = init_d_strings(kFirstTokenRoom);
        node->children = init_dp_tab(kFirstChildRoom);
        if (node->tokens == nullptr || node->children == nullptr) {
            free_node(node);
            return nullptr;
        }
        try {
            engine->made.push_back(node);
        } catch (const std::bad_alloc &) {
            free_node(node);
            return nullptr;
        }
    }
    node->type = type;
    return node;
}

void give_back(parsed_wildcard_term_engine *engine, parsed_wildcard_term *node)
{
    if (node == nullptr)
        return;
    for (uint32_t i = 0; i < node->nb_children; i++)
        give_back(engine, static_cast<parsed_wildcard_term *>(get_at_dp_tab(node->children, i)));
    clear_dp_tab(node->children);
    clear_d_strings(node->tokens);
    node->nb_children = 0;
    node->nb_tokens = 0;
    node->type = PARSED_WILDCARD_TERM_UNKNOWN;
    try {
        engine->free_nodes.push_back(node);
    } catch (const std::bad_alloc &) {
        // Not reused then; the engine still frees it with the others.
    }
}

bool add_token(parsed_wildcard_term *node, const std::string &text)
{
    if (d_strings_add_str_with_length(node->tokens, text.data(), static_cast<uint32_t>(text.size())) == 0)
        return false;
    node->nb_tokens++;
    return true;
}

bool add_child(parsed_wildcard_term *node, parsed_wildcard_term *child)
{
    if (child == nullptr)
        return false;
    if (call_set_at_dp_tab(node->children, node->nb_children, child) == nullptr)
        return false;
    node->nb_children++;
    return true;
}

parsed_wildcard_term *last_child(const parsed_wildcard_term *node)
{
    if (node->nb_children == 0)
        return nullptr;
    return static_cast<parsed_wildcard_term *>(get_at_dp_tab(node->children, node->nb_children - 1));
}

// Moves p's kind, tokens and children into a new node, leaving p empty.
parsed_wildcard_term *move_content(parsed_wildcard_term_engine *engine, parsed_wildcard_term *p)
{
    parsed_wildcard_term *moved = new_node(engine, p->type);
    if (moved == nullptr)
        return nullptr;
    std::swap(moved->tokens, p->tokens);
    std::swap(moved->nb_tokens, p->nb_tokens);
    std::swap(moved->children, p->children);
    std::swap(moved->nb_children, p->nb_children);
    p->type = PARSED_WILDCARD_TERM_UNKNOWN;
    return moved;
}

// One item of the working token: a star, or a text.
struct wild_item {
    bool star;
    std::string text;
};
using wild_items = std::vector<wild_item>;

void append_regex_text(std::string &pattern, const std::string &text)
{
    static const char special[] = "[]{}().?+*^$|";
    for (char c : text) {
        if (std::char_traits<char>::find(special, sizeof special - 1, c) != nullptr)
            pattern += '\\';
        pattern += c;
    }
}

std::string pattern_of(const wild_items &items)
{
    std::string pattern = "^";
    for (const wild_item &item : items) {
        if (item.star)
            pattern += ".*";
        else
            append_regex_text(pattern, item.text);
    }
    pattern += '$';
    return pattern;
}

parsed_wildcard_term *glob_node(parsed_wildcard_term_engine *engine, const std::string &pattern)
{
    parsed_wildcard_term *glob = new_node(engine, PARSED_WILDCARD_TERM_GLOB);
    if (glob != nullptr && !add_token(glob, pattern)) {
        give_back(engine, glob);
        return nullptr;
    }
    return glob;
}

// Attaches child to node, or gives it back when that fails.
bool attach(parsed_wildcard_term_engine *engine, parsed_wildcard_term *node, parsed_wildcard_term *child)
{
    if (add_child(node, child))
        return true;
    give_back(engine, child);
    return false;
}

bool expansion_with_glob(parsed_wildcard_term_engine *engine, parsed_wildcard_term *node, const std::string &pattern)
{
    node->type = PARSED_WILDCARD_TERM_EXPANSION;
    return attach(engine, node, glob_node(engine, pattern));
}

// A sequence into n: its whole pattern, its literal words, and, for two texts or more, one
// expansion per partial pattern so that the parts may also stand apart.
bool convert_sequence(parsed_wildcard_term_engine *engine, parsed_wildcard_term *n, const wild_items &items)
{
    if (!expansion_with_glob(engine, n, pattern_of(items)))
        return false;
    std::vector<const std::string *> texts;
    for (const wild_item &item : items)
        if (!item.star)
            texts.push_back(&item.text);
    if (texts.empty())
        return true;
    parsed_wildcard_term *words =
        new_node(engine, texts.size() == 1 ? PARSED_WILDCARD_TERM_TOKEN : PARSED_WILDCARD_TERM_PHRASE);
    if (!attach(engine, n, words))
        return false;
    for (const std::string *text : texts)
        if (!add_token(words, *text))
            return false;
    if (texts.size() < 2)
        return true;
    parsed_wildcard_term *parts = new_node(engine, PARSED_WILDCARD_TERM_COMPOUND_EXPANSION);
    if (!attach(engine, n, parts))
        return false;
    wild_items running;
    auto add_part = [&]() {
        parsed_wildcard_term *part = new_node(engine, PARSED_WILDCARD_TERM_EXPANSION);
        return attach(engine, parts, part) && attach(engine, part, glob_node(engine, pattern_of(running)));
    };
    for (const wild_item &item : items) {
        running.push_back(item);
        if (!item.star)
            continue;
        if (!add_part())
            return false;
        running.assign(1, item);
    }
    return running.size() < 2 || add_part();
}

bool is_words(const parsed_wildcard_term *node)
{
    return node->type == PARSED_WILDCARD_TERM_TOKEN || node->type == PARSED_WILDCARD_TERM_PHRASE;
}

bool is_expansion(const parsed_wildcard_term *node)
{
    return node->type == PARSED_WILDCARD_TERM_EXPANSION || node->type == PARSED_WILDCARD_TERM_COMPOUND_EXPANSION;
}

// The flush of the working token into p.
bool flush(parsed_wildcard_term_engine *engine, parsed_wildcard_term *p, const wild_items &work)
{
    if (work.empty())
        return true;
    if (work.size() == 1 && work[0].star) {
        // Only a term that is nothing but a star gets here: no other node content survives.
        clear_d_strings(p->tokens);
        p->nb_tokens = 0;
        return expansion_with_glob(engine, p, "^.*$");
    }
    if (p->type == PARSED_WILDCARD_TERM_GLOB)
        return true;
    if (work.size() == 1) {
        const std::string &text = work[0].text;
        if (p->type == PARSED_WILDCARD_TERM_UNKNOWN) {
            p->type = PARSED_WILDCARD_TERM_TOKEN;
            return add_token(p, text);
        }
        if (is_words(p)) {
            p->type = PARSED_WILDCARD_TERM_PHRASE;
            return add_token(p, text);
        }
        if (is_expansion(p)) {
            parsed_wildcard_term *moved = move_content(engine, p);
            p->type = PARSED_WILDCARD_TERM_COMPOUND;
            if (!attach(engine, p, moved))
                return false;
            parsed_wildcard_term *word = new_node(engine, PARSED_WILDCARD_TERM_TOKEN);
            return attach(engine, p, word) && add_token(word, text);
        }
        if (p->type == PARSED_WILDCARD_TERM_COMPOUND) {
            parsed_wildcard_term *last = last_child(p);
            if (last != nullptr && is_words(last)) {
                last->type = PARSED_WILDCARD_TERM_PHRASE;
                return add_token(last, text);
            }
            parsed_wildcard_term *word = new_node(engine, PARSED_WILDCARD_TERM_TOKEN);
            return attach(engine, p, word) && add_token(word, text);
        }
        return true;
    }
    if (p->type == PARSED_WILDCARD_TERM_UNKNOWN)
        return convert_sequence(engine, p, work);
    if (is_words(p)) {
        parsed_wildcard_term *moved = move_content(engine, p);
        p->type = PARSED_WILDCARD_TERM_COMPOUND;
        if (!attach(engine, p, moved))
            return false;
        parsed_wildcard_term *converted = new_node(engine, PARSED_WILDCARD_TERM_UNKNOWN);
        return attach(engine, p, converted) && convert_sequence(engine, converted, work);
    }
    if (is_expansion(p) || p->type == PARSED_WILDCARD_TERM_COMPOUND) {
        parsed_wildcard_term *converted = new_node(engine, PARSED_WILDCARD_TERM_UNKNOWN);
        return attach(engine, p, converted) && convert_sequence(engine, converted, work);
    }
    return true;
}

class term_parser {
  public:
    term_parser(parsed_wildcard_term_engine *engine, tokenizer_o *tokenizer, parsed_wildcard_term *root)
        : engine_(engine), tokenizer_(tokenizer), root_(root)
    {
    }
    term_parser(const term_parser &) = delete;
    term_parser &operator=(const term_parser &) = delete;
    ~term_parser()
    {
        if (token_ != nullptr)
            rmToken_tokenizer_o(tokenizer_, token_, token_->owner);
    }

    // false for an unclosed brace or when memory ran out.
    bool parse(const char *text)
    {
        std::string copy;
        for (const char *p = text; *p != '\0'; p++)
            if (!(*p == '\\' && (p[1] == '{' || p[1] == '}')))
                copy += *p;
        size_t pos = 0;
        size_t search = 0;
        for (;;) {
            const size_t open = copy.find('{', search);
            if (open == std::string::npos)
                break;
            if (open != pos && copy[open - 1] == '\\') {
                search = open + 1;
                continue;
            }
            size_t close = open + 2;
            while (close < copy.size() && (copy[close] != '}' || copy[close - 1] == '\\'))
                close++;
            if (close >= copy.size())
                return false;   // nothing closes the group: the term is refused
            if (!plain_segment(copy.substr(pos, open - pos)) || !add_text(copy.substr(open + 1, close - open - 1)))
                return false;
            pos = search = close + 1;
        }
        size_t segment = pos;
        for (size_t i = pos; i < copy.size(); i++) {
            if (copy[i] != '*' || (i != segment && copy[i - 1] == '\\'))
                continue;
            if (!plain_segment(copy.substr(segment, i - segment)))
                return false;
            add_star();
            segment = i + 1;
        }
        return plain_segment(copy.substr(segment));
    }

    bool empty() const { return work_.empty(); }
    bool finish() { return flush(engine_, root_, work_); }

  private:
    bool plain_segment(const std::string &raw)
    {
        std::string text;
        for (size_t i = 0; i < raw.size(); i++)
            if (!(raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '*'))
                text += raw[i];
        if (text.empty())
            return true;
        if (strcpy_d_string(engine_->segment, text.c_str()) == 0)
            return false;
        to_lower_case_d_string_rux(engine_->segment);
        if (token_ == nullptr && (token_ = getToken_tokenizer_o(tokenizer_)) == nullptr)
            return false;
        const char *lowered = get_buff_d_string(engine_->segment);
        const character_normalizer *normalizer = get_global_character_normalizer();
        for (token *t = first_token_tokenizer_o(tokenizer_, token_, lowered); t != nullptr;
             t = next_token_tokenizer_o(tokenizer_, t, lowered)) {
            const char *word = get_buff_d_string(t->text);
            if (word == nullptr || *word == '\0')
                continue;
            std::string normal;
            const char *mapped =
                normalizer != nullptr ? apply_character_normalizer(normalizer, word, engine_->normalised) : nullptr;
            if (mapped != nullptr) {
                normal = mapped;
            } else {
                normal = word;
                for (char &c : normal)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            if (!normal.empty() && !add_text(normal))
                return false;
        }
        return true;
    }

    bool last_is_star() const { return !work_.empty() && work_.back().star; }

    bool add_text(const std::string &text)
    {
        // A text after a star binds to it; after a text it starts a new part.
        if (!work_.empty() && !last_is_star()) {
            if (!flush(engine_, root_, work_))
                return false;
            work_.clear();
        }
        work_.push_back({false, text});
        return true;
    }

    void add_star()
    {
        // A second star with no word between adds nothing: "a**" is "a*".
        if (!last_is_star())
            work_.push_back({true, std::string()});
    }

    parsed_wildcard_term_engine *engine_;
    tokenizer_o *tokenizer_;
    parsed_wildcard_term *root_;
    token *token_ = nullptr;
    wild_items work_;
};

void indent(FILE *file, uint32_t depth)
{
    for (uint32_t i = 0; i < depth; i++)
        fputs("    ", file);
}

const char *kind_name(int32_t type)
{
    switch (type) {
    case PARSED_WILDCARD_TERM_EXPANSION: return "EXPANSION";
    case PARSED_WILDCARD_TERM_COMPOUND: return "COMPOUND";
    case PARSED_WILDCARD_TERM_COMPOUND_EXPANSION: return "COMPOUND_EXPANSION";
    default: return "UNKNOWN";
    }
}

}   // namespace

parsed_wildcard_term_engine *init_parsed_wildcard_term_engine()
{
    auto *engine = new (std::nothrow) parsed_wildcard_term_engine;
    if (engine == nullptr)
        return nullptr;
    engine->segment = init_d_string(64);
    engine->normalised = init_d_string(64);
    if (engine->segment == nullptr || engine->normalised == nullptr) {
        free_parsed_wildcard_term_engine(engine);
        return nullptr;
    }
    return engine;
}

void free_parsed_wildcard_term_engine(parsed_wildcard_term_engine *engine)
{
    if (engine == nullptr)
        return;
    for (parsed_wildcard_term *node : engine->made)
        free_node(node);
    free_d_string(engine->segment);
    free_d_string(engine->normalised);
    delete engine;
}

parsed_wildcard_term *parse_wildcard_term(const char *text, tokenizer_o *tokenizer,
                                          parsed_wildcard_term_engine *engine)
{
    if (text == nullptr || tokenizer == nullptr || engine == nullptr)
        return nullptr;
    parsed_wildcard_term *root = new_node(engine, PARSED_WILDCARD_TERM_UNKNOWN);
    if (root == nullptr)
        return nullptr;
    bool parsed = false;
    {
        term_parser parser(engine, tokenizer, root);
        parsed = parser.parse(text) && !parser.empty() && parser.finish();
    }
    if (!parsed) {
        give_back(engine, root);
        return nullptr;
    }
    return root;
}

void free_parsed_wildcard_term_parsed_wildcard_term_engine(parsed_wildcard_term_engine *engine,
                                                           parsed_wildcard_term *node)
{
    if (engine != nullptr)
        give_back(engine, node);
}

void release_parsed_wildcard_term_recursively_parsed_wildcard_term_engine(parsed_wildcard_term_engine *engine,
                                                                          parsed_wildcard_term *node)
{
    free_parsed_wildcard_term_parsed_wildcard_term_engine(engine, node);
}

int32_t get_type_parsed_wildcard_term(const parsed_wildcard_term *node)
{
    return node->type;
}

uint32_t get_number_of_tokens_parsed_wildcard_term(const parsed_wildcard_term *node)
{
    return node->nb_tokens;
}

const char *get_token_parsed_wildcard_term(const parsed_wildcard_term *node, uint32_t i)
{
    if (i >= node->nb_tokens)
        return nullptr;
    return get_at_d_strings(nullptr, node->tokens, i);
}

uint32_t get_number_of_children_parsed_wildcard_term(const parsed_wildcard_term *node)
{
    return node->nb_children;
}

parsed_wildcard_term *get_child_parsed_wildcard_term(const parsed_wildcard_term *node, uint32_t i)
{
    if (i >= node->nb_children)
        return nullptr;
    return static_cast<parsed_wildcard_term *>(get_at_dp_tab(node->children, i));
}

void display_parsed_wildcard_term(const parsed_wildcard_term *node, FILE *file, uint32_t depth)
{
    indent(file, depth);
    fprintf(file, "(PARSED_WILDCARD_TERM)(%p)\n", static_cast<const void *>(node));
    if (node == nullptr) {
        fflush(file);
        return;
    }
    indent(file, depth + 1);
    const char *first = node->nb_tokens > 0 ? get_token_parsed_wildcard_term(node, 0) : "";
    switch (node->type) {
    case PARSED_WILDCARD_TERM_TOKEN: fprintf(file, "(TOKEN: '%s')\n", first); break;
    case PARSED_WILDCARD_TERM_GLOB: fprintf(file, "(GLOB: '%s')\n", first); break;
    case PARSED_WILDCARD_TERM_PHRASE:
        fputs("(PHRASE:", file);
        for (uint32_t i = 0; i < node->nb_tokens; i++)
            fprintf(file, " '%s'", get_token_parsed_wildcard_term(node, i));
        fputs(")\n", file);
        break;
    default: fprintf(file, "(%s)\n", kind_name(node->type)); break;
    }
    fflush(file);
    for (uint32_t i = 0; i < node->nb_children; i++)
        display_parsed_wildcard_term(get_child_parsed_wildcard_term(node, i), file, depth + 2);
}
