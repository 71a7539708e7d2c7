// lex_regex: lexical items of an expression spelt as bytes for the toolkit's compiler,
// then given back their texts before the lexical conversion.
#include "qvmrph/lex_regex.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvltk/treg.h"
#include "qvmrph/lex_to_internal.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// The bytes an item may stand for: not NUL, not the anchor letters 2 and 3, not 16 to 20
// (empty move, group marks, reserved).
constexpr bool usable_byte(unsigned b)
{
    return b != 0 && b != 2 && b != 3 && (b < 16 || b > 20);
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_operator(char c)
{
    return c == '(' || c == ')' || c == '|' || c == '*' || c == '+' || c == '?' || c == '{' || c == '}';
}

// The pattern as a toolkit expression, each item one "\xHH" byte whose text item_of gives.
// False for a malformed pattern or too many items (error raised).
class spelt_pattern {
public:
    bool spell(const char *pattern)
    {
        for (const char *p = pattern; *p != '\0';) {
            const char c = *p;
            if (is_blank(c)) {
                p++;
            } else if (c == '(') {
                regex_ += "(?:";   // a capturing group would add its mark bytes as words
                p++;
            } else if (c == '{') {
                for (; *p != '\0' && *p != '}'; p++)
                    regex_ += *p;
                if (*p == '}')
                    regex_ += *p++;
            } else if (is_operator(c)) {
                regex_ += c;
                p++;
            } else {
                item_.clear();
                if (c == '<') {
                    for (; *p != '\0' && *p != '>'; p++)
                        item_ += *p;
                    if (*p != '>')
                        return false;
                    item_ += *p++;
                } else {
                    for (; *p != '\0' && !is_blank(*p) && !is_operator(*p); p++) {
                        if (*p == '\\' && *++p == '\0')
                            return false;
                        item_ += *p;
                    }
                }
                if (!add(pattern))
                    return false;
            }
        }
        return true;
    }

    const std::string &regex() const { return regex_; }
    // The item byte b stands for, or null.
    const std::string *item_of(unsigned b) const { return b < 256 && used_[b] ? &texts_[b] : nullptr; }

private:
    bool add(const char *pattern)
    {
        unsigned byte = 0;
        for (unsigned b = 1; b < next_ && byte == 0; b++)
            if (used_[b] && texts_[b] == item_)
                byte = b;
        if (byte == 0) {
            if (count_ == LEX_REGEX_MAX_ITEMS) {
                QV_RAISE(QV_ERR_ERROR, "Too many lexical items in pattern (at most %u): %s", LEX_REGEX_MAX_ITEMS,
                         pattern);
                return false;
            }
            while (!usable_byte(next_))
                next_++;
            byte = next_++;
            texts_[byte] = item_;
            used_[byte] = true;
            count_++;
        }
        char hex[16];   // room for any unsigned, though byte stays below 256
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        regex_ += hex;
        return true;
    }

    std::string regex_;
    std::string item_;
    std::array<std::string, 256> texts_;
    std::array<bool, 256> used_{};
    unsigned next_ = 1;
    unsigned count_ = 0;
};

// The compiler's engine of this thread: its grammar tables are built once, not per call.
struct thread_treg_engine {
    treg_engine *engine = nullptr;
    ~thread_treg_engine() { rm_treg_engine(engine, 0); }
    treg_engine *get()
    {
        if (engine == nullptr)
            engine = init_treg_engine();
        return engine;
    }
};
thread_local thread_treg_engine this_thread_treg;

// compiled (bytes) copied over syntax's band-0 alphabet, each byte given its item's text.
// Null when memory ran out.
fso *items_over_syntax(fso *compiled, const spelt_pattern &spelt, fso *syntax)
{
    alph_o *from = getAlph_fsobject(compiled, 0);
    fso *copy = init_fso_from_fso_model(syntax, 1);
    alph_o *to = copy != nullptr ? getAlph_fsobject(copy, 0) : nullptr;
    d_string *text = init_d_string(8);
    bool ok = from != nullptr && to != nullptr && text != nullptr;
    for (uint32_t s = 0; ok && s < compiled->nb_states; s++)
        ok = addState_fsobject(copy) == s;
    if (ok) {
        fso_trans_iterator it(compiled);
        ok = it.ok();
        for (uint32_t s = 0; ok && s < compiled->nb_states; s++) {
            setStateType_fsobject(copy, s, stateType_fsobject(compiled, s));
            for (void *t = it.first(s); ok && t != nullptr; t = it.next()) {
                const std::string *item = nullptr;
                if (getDString_alph_o(from, text, compiled->slots.labelX(compiled, t, 0)) == 1 &&
                    last_c_d_string(text) == 1)
                    item = spelt.item_of(static_cast<unsigned char>(get_buff_d_string(text)[0]));
                const uint32_t letter = item != nullptr ? inAddString_alph_o(to, item->c_str()) : QV_NONE;
                ok = letter != QV_NONE;
                if (ok)
                    addTrans_fsobject(copy, s, &letter, compiled->slots.arrStateX(compiled, t));
            }
        }
    }
    free_d_string(text);
    if (!ok) {
        rm_fsobject(copy);
        return nullptr;
    }
    if (copy->slots.orderTrans != nullptr)
        copy->slots.orderTrans(copy);
    props *p = copy->slots.props != nullptr ? copy->slots.props(copy) : nullptr;
    props *q = compiled->slots.props != nullptr ? compiled->slots.props(compiled) : nullptr;
    if (p != nullptr && q != nullptr)
        p->acyclic = q->acyclic;
    return copy;
}

}  // namespace

fso *regex_to_internal(const char *pattern, fso *syntax)
{
    if (QV_FAILED(pattern != nullptr) || QV_FAILED(syntax != nullptr))
        return nullptr;
    spelt_pattern spelt;
    if (!spelt.spell(pattern))
        return nullptr;
    fso *compiled = regex_to_fso_treg(spelt.regex().c_str(), nullptr, nullptr, this_thread_treg.get());
    if (compiled == nullptr)
        return nullptr;
    fso *items = items_over_syntax(compiled, spelt, syntax);
    rm_fsobject(compiled);
    if (items == nullptr)
        return nullptr;
    fso *result = lex_to_internal_fso(items, syntax);
    rm_fsobject(items);
    return result;
}
