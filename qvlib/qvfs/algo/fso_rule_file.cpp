// The reader of simple rule files; see fso_rule_file.h.
#include "qvfs/algo/fso_rule_file.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

namespace {
constexpr const char *MODULE = "fsobject_loc_compile_simple";
constexpr uint32_t ROOM = 10;   // states beyond the token's length
}   // namespace

// Buffers sized from the line they hold, so that no line overruns them.
struct simple_file_work {
    std::string line;
    std::string input, output, left, right;
    std::vector<uint32_t> letters;
};

struct simple_file_record {
    int32_t weight_mode = SF_WEIGHT_UNDECIDED;
    fso *rule = nullptr;
    fso *left = nullptr;
    fso *right = nullptr;
};

namespace {

bool space(char c) { return c == ' ' || c == '\t'; }

// Reads one line whole (without its end), false at the end of the file with nothing read.
bool read_line(FILE *file, std::string &line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n')
            return true;
        line.push_back(static_cast<char>(c));
    }
    return !line.empty();
}

void cut_at_line_end(std::string &line)
{
    const size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos)
        line.resize(end);
}

struct cursor {
    const std::string &text;
    size_t at = 0;
    char peek() const { return at < text.size() ? text[at] : '\0'; }
    void skip_spaces()
    {
        while (at < text.size() && space(text[at]))
            at++;
    }
    std::string token()
    {
        const size_t start = at;
        while (at < text.size() && !space(text[at]))
            at++;
        return text.substr(start, at - start);
    }
};

props *props_of(fso *f) { return f->slots.props(f); }

fso *new_rule_automaton(bool weighted, uint32_t room)
{
    if (!weighted) {
        tr_l143 *tr = init_tr_l143(room);
        if (tr == nullptr)
            return nullptr;
        fso *f = tr_l143_to_fsobject(tr);
        if (f == nullptr)
            free_tr_l143(tr);
        return f;
    }
    alph_o *bytes = get_alp_ascii_alph_o(0);
    alph_o *weights = new_alp_int_alph_o(ALP_INT_PLAIN);
    alph_o *alphabets[3] = {bytes, bytes, weights};
    fso *f = bytes != nullptr && weights != nullptr ? init_fso_from_model(3, alphabets, 1) : nullptr;
    if (f == nullptr) {
        rm_alph_o(bytes, 0);
        rm_alph_o(weights, 0);
    }
    return f;
}

fso *new_context_automaton(uint32_t room)
{
    at_l13 *a = init_at_l13(room);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr)
        free_at_l13(a);
    return f;
}

// The path of the token's bytes from state 0 of f (emptied first), its last state final.
void fill_context(fso *f, const std::string &token)
{
    f->slots.clear(f);
    f->slots.addState(f);
    for (size_t k = 0; k < token.size(); k++) {
        f->slots.addState(f);
        const uint32_t target = f->nb_states - 1;   // what addState answers differs by representation
        const uint32_t letter = static_cast<uint8_t>(token[k]);
        f->slots.addTrans(f, static_cast<uint32_t>(k), &letter, target);
    }
    f->slots.setStateType(f, static_cast<uint32_t>(token.size()), FSO_FINAL);
}

void fill_rule(fso *f, simple_file_work &w, uint32_t weight)
{
    const uint32_t dim = f->slots.spaceDim(f);
    f->slots.clear(f);
    props *p = props_of(f);
    p->epsilon[0] = 0;
    p->epsilon[1] = 0;
    f->slots.addState(f);
    const size_t n = std::max(w.input.size(), w.output.size());
    w.letters.assign(dim, 0);
    for (size_t k = 0; k < n; k++) {
        w.letters[0] = k < w.input.size() ? static_cast<uint8_t>(w.input[k]) : 0;
        w.letters[1] = k < w.output.size() ? static_cast<uint8_t>(w.output[k]) : 0;
        if (dim > 2)
            w.letters[2] = k == 0 ? weight : 0;
        f->slots.addState(f);
        const uint32_t target = f->nb_states - 1;   // what addState answers differs by representation
        f->slots.addTrans(f, static_cast<uint32_t>(k), w.letters.data(), target);
    }
    f->slots.setStateType(f, static_cast<uint32_t>(n), FSO_FINAL);
}

const std::string &macro_checked(const std::string &token)
{
    if (!token.empty() && token[0] == '~')
        qv_diag(QV_DIAG_PROGRESS, "TODO MACRO NOT IMPLEMENTED IN %s %d.\n", MODULE, __LINE__);
    return token;
}

}   // namespace

LOC_RS *simple_file_to_LOC_RS(FILE *file)
{
    auto *reader = static_cast<LOC_RS *>(qv_alloc0(sizeof(LOC_RS)));
    if (reader == nullptr)
        return nullptr;
    reader->next_rule = new_rule_simple_file;
    reader->free_rules = free_simple_file;
    reader->file = file;
    reader->work = new simple_file_work;
    reader->record = new simple_file_record;
    return reader;
}

int sf_line_type(const char *line)
{
    if (std::strncmp(line, "~t ", 3) == 0)
        return 0;
    if (std::strncmp(line, "~a ", 3) == 0)
        return 1;
    return 2;
}

int new_rule_simple_file(LOC_RS *reader, fso **rule, fso **left, fso **right)
{
    simple_file_work &w = *reader->work;
    while (read_line(reader->file, w.line)) {
        cut_at_line_end(w.line);
        if (sf_line_type(w.line.c_str()) != 2)
            continue;
        const std::string line = w.line;
        sf_get_rule_line(reader, rule, left, right, line.c_str());
        return 1;
    }
    return 0;
}

void sf_get_rule_line(LOC_RS *reader, fso **rule, fso **left, fso **right, const char *text)
{
    *rule = *left = *right = nullptr;
    simple_file_work &w = *reader->work;
    simple_file_record &r = *reader->record;
    const std::string line(text);
    if (!line.empty() && line[0] == '~') {
        qv_diag(QV_DIAG_PROGRESS, "TODO %s,%d\n", MODULE, __LINE__);
        return;
    }
    cursor c{line};
    c.skip_spaces();
    w.input = c.token();
    c.skip_spaces();
    for (char expected : {'-', '>'}) {
        if (c.peek() == expected)
            c.at++;
        else
            qv_diag(QV_DIAG_ERROR, "WRONG FORMAT : line %s\n", line.c_str());
    }
    c.skip_spaces();
    w.output = c.token();
    c.skip_spaces();

    bool has_weight = false, has_number = false;
    uint32_t weight = 0;
    if (c.peek() == 'W') {
        has_weight = true;
        c.at = std::min(c.at + 2, line.size());   // "W" and the one character after it
        unsigned value = 0;
        int used = 0;
        if (std::sscanf(line.c_str() + c.at, "%u%n", &value, &used) == 1) {
            has_number = true;
            weight = value;
            c.at += static_cast<size_t>(used);
        }
        c.token();   // the rest of the weight
    }
    const int32_t mode_before = r.weight_mode;
    if (r.weight_mode == SF_WEIGHT_UNDECIDED)
        r.weight_mode = has_weight ? SF_WEIGHTED : SF_WEIGHT_NONE;
    else if (r.weight_mode == SF_WEIGHT_NONE && has_weight)
        qv_diag(QV_DIAG_PROGRESS, "Not allowed to have weight on line %s.\n", line.c_str());
    if (r.rule == nullptr) {
        const bool weighted = (has_weight && has_number) || (mode_before == SF_WEIGHTED && !has_weight);
        r.rule = new_rule_automaton(weighted, static_cast<uint32_t>(std::max(w.input.size(), w.output.size())) + ROOM);
    }
    if (r.rule != nullptr) {
        fill_rule(r.rule, w, weight);
        *rule = r.rule;
    }

    c.skip_spaces();
    if (c.peek() != '/')
        return;
    c.at++;
    c.skip_spaces();
    bool has_left = false, has_right = false;
    if (c.peek() != '_' && c.peek() != '\0') {
        w.left = macro_checked(c.token());
        has_left = true;
        c.skip_spaces();
    }
    if (c.peek() == '_') {
        c.at++;
        c.skip_spaces();
        if (c.peek() != '\0') {
            w.right = macro_checked(c.token());
            has_right = true;
        }
    }
    if (has_left) {
        if (r.left == nullptr)
            r.left = new_context_automaton(static_cast<uint32_t>(w.left.size()) + ROOM);
        if (r.left != nullptr) {
            fill_context(r.left, w.left);
            *left = r.left;
        }
    }
    if (has_right) {
        if (r.right == nullptr)
            r.right = new_context_automaton(static_cast<uint32_t>(w.right.size()) + ROOM);
        if (r.right != nullptr) {
            fill_context(r.right, w.right);
            *right = r.right;
        }
    }
}

int32_t weight_mode_simple_file(const LOC_RS *reader) { return reader->record->weight_mode; }

void free_simple_file(LOC_RS *reader)
{
    if (reader == nullptr)
        return;
    if (reader->record != nullptr) {
        for (fso *f : {reader->record->rule, reader->record->left, reader->record->right})
            if (f != nullptr)
                f->slots.rmO(f, 0);
        delete reader->record;
        reader->record = nullptr;
    }
    delete reader->work;
    reader->work = nullptr;
}
