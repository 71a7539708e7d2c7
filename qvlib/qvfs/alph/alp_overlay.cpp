// The overlay alphabet: base look-ups first, then an open-addressing table over the added
// texts. Emptying keeps every buffer, so a steady stream of calls allocates nothing once the
// tables have grown to the calls' size.
#include "qvfs/alph/alp_overlay.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t FIRST_BUCKETS = 64;   // a power of two; doubled when half full

struct alp_overlay {
    uint32_t count = 0;              // use count (wrap_alph_o's rule)
    int32_t owner = 0;               // owner tag
    alph_o *base = nullptr;          // read-only base; a use held when held_base
    bool held_base = false;
    uint32_t base_size = 0;          // the base's size when the overlay was last emptied
    uint32_t mark = 0;               // added letters kept by reset
    std::string texts;               // added texts, each NUL-terminated
    std::vector<uint32_t> starts;    // per added letter, its offset in texts
    std::vector<uint32_t> buckets;   // 0 empty, else added index + 1
};

alp_overlay *overlay_of(const alph_o *a)
{
    return a != nullptr && a->type == ALPH_OVERLAY ? static_cast<alp_overlay *>(a->object) : nullptr;
}

uint32_t hash_text(std::string_view text)
{
    uint32_t h = 2166136261u;   // FNV-1a
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

std::string_view added_text(const alp_overlay *o, uint32_t i)
{
    return std::string_view(o->texts.data() + o->starts[i]);
}

// The bucket holding text, or the empty bucket where it would go.
uint32_t find_bucket(const alp_overlay *o, std::string_view text)
{
    const uint32_t mask = static_cast<uint32_t>(o->buckets.size()) - 1;
    for (uint32_t b = hash_text(text) & mask;; b = (b + 1) & mask) {
        const uint32_t entry = o->buckets[b];
        if (entry == 0 || added_text(o, entry - 1) == text)
            return b;
    }
}

// Refills the buckets of the size given from the added letters. A new size is made aside
// first, so a failed growth leaves the old buckets whole.
void rebuild_buckets(alp_overlay *o, size_t size)
{
    if (size != o->buckets.size()) {
        std::vector<uint32_t> fresh(size, 0);
        o->buckets.swap(fresh);
    } else {
        std::fill(o->buckets.begin(), o->buckets.end(), 0u);
    }
    for (uint32_t i = 0; i < o->starts.size(); i++)
        o->buckets[find_bucket(o, added_text(o, i))] = i + 1;
}

void drop_added(alp_overlay *o, uint32_t keep)
{
    if (keep >= o->starts.size())
        return;
    o->texts.resize(o->starts[keep]);
    o->starts.resize(keep);
    if (keep == 0)
        std::fill(o->buckets.begin(), o->buckets.end(), 0u);
    else
        rebuild_buckets(o, o->buckets.size());
}

void empty_overlay(alp_overlay *o)
{
    drop_added(o, 0);
    o->mark = 0;
    const uint32_t n = o->base != nullptr ? nbStrings_alph_o(o->base) : 0;
    o->base_size = n == QV_NONE ? 0 : n;
}

// A use of base is taken only when asked and when its owner is 0.
void hold_base(alp_overlay *o, alph_o *base, bool hold)
{
    o->base = base;
    o->held_base = hold && base != nullptr && base->owner == 0;
    if (o->held_base)
        add_count_alph_o(base);
}

void release_base(alp_overlay *o)
{
    if (o->held_base)
        rm_alph_o(o->base, 0);
    o->base = nullptr;
    o->held_base = false;
}

// The base's letter for text, when it stands below the numbers the overlay hands out.
uint32_t base_letter(const alp_overlay *o, const char *text)
{
    if (o->base == nullptr)
        return QV_NONE;
    const uint32_t l = inString_alph_o(o->base, text, nullptr);
    return l < o->base_size ? l : QV_NONE;
}

void free_overlay_object(alph_o *a)
{
    alp_overlay *o = static_cast<alp_overlay *>(a->object);
    release_base(o);
    delete o;
}

const alph_o_slots alp_overlay_slots = {
    .nbStrings = nbStrings_alp_overlay,
    .inAddString = inAddString_alp_overlay,
    .inString = inString_alp_overlay,
    .getString = getString_alp_overlay,
    .getDString = getDString_alp_overlay,
    .epsilon = epsilon_alp_overlay,   // no setEpsilon: the base is not ours to change
    .getSubAlph = getSubAlph_alp_overlay,
    .rmO = rmO_alp_overlay,
    .clearO = clearO_alp_overlay,     // no writeO and no image: the overlay lives for calls only
};

}  // namespace

alph_o *init_alp_overlay_alph_o(alph_o *base)
{
    alp_overlay *o = new (std::nothrow) alp_overlay;
    if (o == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "%s", "No memory for an overlay alphabet");
        return nullptr;
    }
    alph_o *a = wrap_alph_o(o, ALPH_OVERLAY, alp_overlay_slots);
    if (a == nullptr) {
        delete o;
        return nullptr;
    }
    hold_base(o, base, true);
    a->source = base;
    empty_overlay(o);
    return a;
}

namespace {

int lay_over(alph_o *overlay, alph_o *base, bool hold)
{
    alp_overlay *o = overlay_of(overlay);
    if (QV_FAILED(o != nullptr))
        return 0;
    if (o->base != base || o->held_base != (hold && base != nullptr && base->owner == 0)) {
        alph_o *old = o->base;
        const bool held = o->held_base;
        // The new base first: it may live through the old one.
        hold_base(o, base, hold);
        if (held)
            rm_alph_o(old, 0);
        overlay->source = base;
    }
    empty_overlay(o);
    return 1;
}

}  // namespace

int rebase_alp_overlay(alph_o *overlay, alph_o *base)
{
    return lay_over(overlay, base, true);
}

int borrow_base_alp_overlay(alph_o *overlay, alph_o *base)
{
    return lay_over(overlay, base, false);
}

alph_o *base_alp_overlay(const alph_o *overlay)
{
    const alp_overlay *o = overlay_of(overlay);
    return o != nullptr ? o->base : nullptr;
}

uint32_t nb_added_alp_overlay(const alph_o *overlay)
{
    const alp_overlay *o = overlay_of(overlay);
    return o != nullptr ? static_cast<uint32_t>(o->starts.size()) : 0;
}

int set_point_alp_overlay(alph_o *overlay)
{
    alp_overlay *o = overlay_of(overlay);
    if (o != nullptr)
        o->mark = static_cast<uint32_t>(o->starts.size());
    return 1;
}

int reset_alp_overlay(alph_o *overlay)
{
    alp_overlay *o = overlay_of(overlay);
    if (o != nullptr)
        drop_added(o, o->mark);
    return 1;
}

uint32_t nbStrings_alp_overlay(alph_o *a)
{
    const alp_overlay *o = static_cast<alp_overlay *>(a->object);
    return o->base_size + static_cast<uint32_t>(o->starts.size());
}

uint32_t inString_alp_overlay(alph_o *a, const char *text, void *)
{
    const alp_overlay *o = static_cast<alp_overlay *>(a->object);
    if (text == nullptr)
        return QV_NONE;
    const uint32_t l = base_letter(o, text);
    if (l != QV_NONE || o->buckets.empty())
        return l;
    const uint32_t entry = o->buckets[find_bucket(o, text)];
    return entry == 0 ? QV_NONE : o->base_size + entry - 1;
}

uint32_t inAddString_alp_overlay(alph_o *a, const char *text)
{
    alp_overlay *o = static_cast<alp_overlay *>(a->object);
    if (text == nullptr)
        return QV_NONE;
    const uint32_t l = base_letter(o, text);
    if (l != QV_NONE)
        return l;
    const size_t n = o->starts.size(), length = o->texts.size();
    try {
        if (o->buckets.empty())
            o->buckets.assign(FIRST_BUCKETS, 0);
        const uint32_t b = find_bucket(o, text);
        if (o->buckets[b] != 0)
            return o->base_size + o->buckets[b] - 1;
        if (o->base_size + n + 1 >= QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "%s", "The overlay alphabet is full");
            return QV_NONE;
        }
        o->starts.push_back(static_cast<uint32_t>(length));
        o->texts.append(text);
        o->texts.push_back('\0');
        if (2 * (n + 1) > o->buckets.size())
            rebuild_buckets(o, 2 * o->buckets.size());
        else
            o->buckets[b] = static_cast<uint32_t>(n) + 1;
        return o->base_size + static_cast<uint32_t>(n);
    } catch (const std::bad_alloc &) {
        // The half-made letter is undone, so the table and the texts stay in step.
        o->starts.resize(std::min(n, o->starts.size()));
        o->texts.resize(std::min(length, o->texts.size()));
        if (!o->buckets.empty())
            rebuild_buckets(o, o->buckets.size());
        QV_RAISE(QV_ERR_MEMORY, "%s", "No memory for an overlay letter");
        return QV_NONE;
    }
}

int getString_alp_overlay(alph_o *a, char *buffer, uint32_t size, uint32_t letter)
{
    const alp_overlay *o = static_cast<alp_overlay *>(a->object);
    if (letter < o->base_size)
        return o->base->slots.getString != nullptr ? o->base->slots.getString(o->base, buffer, size, letter) : 0;
    const uint64_t i = static_cast<uint64_t>(letter) - o->base_size;
    if (i >= o->starts.size() || buffer == nullptr || size == 0)
        return 0;
    const std::string_view text = added_text(o, static_cast<uint32_t>(i));
    const size_t n = std::min<size_t>(text.size(), size - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 1;
}

int getDString_alp_overlay(alph_o *a, d_string *destination, uint32_t letter)
{
    const alp_overlay *o = static_cast<alp_overlay *>(a->object);
    if (letter < o->base_size)
        return getDString_alph_o(o->base, destination, letter);
    const uint64_t i = static_cast<uint64_t>(letter) - o->base_size;
    if (i >= o->starts.size() || destination == nullptr)
        return static_cast<int>(QV_NONE);
    return strcpy_d_string(destination, o->texts.data() + o->starts[i]) != 0 ? 1 : static_cast<int>(QV_NONE);
}

uint32_t epsilon_alp_overlay(alph_o *a)
{
    const alp_overlay *o = static_cast<alp_overlay *>(a->object);
    return o->base != nullptr && o->base->slots.epsilon != nullptr ? o->base->slots.epsilon(o->base) : QV_NONE;
}

alph_o *getSubAlph_alp_overlay(alph_o *a)
{
    return static_cast<alp_overlay *>(a->object)->base;
}

void rmO_alp_overlay(alph_o *a, int32_t owner)
{
    release_alph_o(a, owner, free_overlay_object);
}

void clearO_alp_overlay(alph_o *a)
{
    empty_overlay(static_cast<alp_overlay *>(a->object));
}
