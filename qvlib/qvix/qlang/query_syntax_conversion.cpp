// query_syntax_conversion: the three converters over a builder that remembers every node it
// took, so that a conversion that runs out of memory gives them all back. See
// query_syntax_conversion.h.
#include "qvix/qlang/query_syntax_conversion.h"

#include <new>
#include <string>
#include <vector>

#include "qvix/qlang/parsed_bsearch.h"
#include "qvix/qlang/parsed_mipoquery.h"
#include "qvix/qlang/parsed_squery.h"

namespace {

// Each node of a conversion must come from make, which lists it in made; that list is what lets a
// failure at any depth be undone. The builder has no destructor that releases nodes, so after a
// success they simply belong to the caller.
struct builder {
    parsed_bsearch_engine *pool;
    std::vector<parsed_bsearch *> made;

    parsed_bsearch *make(int32_t type)
    {
        parsed_bsearch *node = get_parsed_bsearch_parsed_bsearch_engine(pool);
        if (node == nullptr)
            throw std::bad_alloc();
        try {
            made.push_back(node);
        } catch (const std::bad_alloc &) {
            // The node is not on the list yet, so give_back would miss it; it has to be released
            // here.
            release_parsed_bsearch_parsed_bsearch_engine(pool, node);
            throw;
        }
        node->type = type;
        return node;
    }
    // A null child means "nothing to convert" and is skipped, so callers can pass a converter's
    // result straight in. A failed add turns into the same exception as a failed make.
    static void add(parsed_bsearch *parent, parsed_bsearch *child)
    {
        if (child != nullptr && add_child_parsed_bsearch(parent, child) == 0)
            throw std::bad_alloc();
    }
    void give_back()
    {
        for (parsed_bsearch *node : made) {
            // Each node is on the list in its own right, so the links are cut first and none can
            // be reached through its parent as well.
            node->children.clear();
            release_parsed_bsearch_parsed_bsearch_engine(pool, node);
        }
    }
};

// The squery's escapes of "+" and "-" mean nothing to BSEARCH, whose lexer refuses them.
std::string bsearch_raw_term(const std::string &raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); i++) {
        // A backslash is handled together with the character after it, so an escaped backslash
        // followed by "+" is not misread as an escaped plus. "a\+b" becomes "a+b", other escapes
        // stay whole, and a lone backslash at the end is copied as it is.
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            if (raw[i + 1] != '+' && raw[i + 1] != '-')
                out += raw[i];
            out += raw[++i];
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Makes a new node at each call, so a term needed in several branches gets one node per branch and
// no node has two parents.
parsed_bsearch *squery_term(builder &b, const parsed_squery *squery, size_t i)
{
    parsed_bsearch *term = b.make(PARSED_BSEARCH_TERM);
    set_raw_term_parsed_bsearch(term, bsearch_raw_term(squery->raw_terms[i]).c_str());
    return term;
}

parsed_bsearch *not_of(builder &b, parsed_bsearch *child)
{
    parsed_bsearch *no = b.make(PARSED_BSEARCH_NOT);
    builder::add(no, child);
    return no;
}

// R, built anew: the required terms and NOT of the excluded ones, in entry order.
void add_squery_restriction(builder &b, const parsed_squery *squery, parsed_bsearch *parent)
{
    for (size_t i = 0; i < squery->types.size(); i++) {
        if (squery->types[i] == PARSED_SQUERY_REQUIRED)
            builder::add(parent, squery_term(b, squery, i));
        else if (squery->types[i] == PARSED_SQUERY_EXCLUDED)
            builder::add(parent, not_of(b, squery_term(b, squery, i)));
    }
}

// With R standing for all marked terms together, each plain term p becomes the branch AND(p, R),
// and R alone is a further branch if anything is required. The entries a, b, +c, -d give OR(AND(a,
// c, NOT d), AND(b, c, NOT d), AND(c, NOT d)). R is rebuilt for each branch, so the tree grows
// with plain terms times marked ones.
parsed_bsearch *squery_to_bsearch(builder &b, const parsed_squery *squery)
{
    size_t required = 0;
    size_t excluded = 0;
    size_t last_required = 0;
    for (size_t i = 0; i < squery->types.size(); i++) {
        if (squery->types[i] == PARSED_SQUERY_REQUIRED) {
            required++;
            last_required = i;
        } else if (squery->types[i] == PARSED_SQUERY_EXCLUDED) {
            excluded++;
        }
    }
    // Nothing is marked: a single term stands alone, several go under one OR, and a squery without
    // entries gives an OR without children.
    if (required == 0 && excluded == 0) {
        if (squery->types.size() == 1)
            return squery_term(b, squery, 0);
        parsed_bsearch *any = b.make(PARSED_BSEARCH_OR);
        for (size_t i = 0; i < squery->types.size(); i++)
            builder::add(any, squery_term(b, squery, i));
        return any;
    }
    parsed_bsearch *root = b.make(PARSED_BSEARCH_OR);
    for (size_t i = 0; i < squery->types.size(); i++) {
        if (squery->types[i] == PARSED_SQUERY_REQUIRED || squery->types[i] == PARSED_SQUERY_EXCLUDED)
            continue;
        parsed_bsearch *all = b.make(PARSED_BSEARCH_AND);
        builder::add(all, squery_term(b, squery, i));
        add_squery_restriction(b, squery, all);
        builder::add(root, all);
    }
    // A sole required term needs no AND around it: a, +b gives OR(AND(a, b), b). With only
    // excluded terms there is no branch for R alone, so a, -b gives OR(AND(a, NOT b)) and -b by
    // itself gives an empty OR.
    if (required == 1 && excluded == 0) {
        builder::add(root, squery_term(b, squery, last_required));
    } else if (required > 0) {
        parsed_bsearch *all = b.make(PARSED_BSEARCH_AND);
        add_squery_restriction(b, squery, all);
        builder::add(root, all);
    }
    return root;
}

bool is_marked(const parsed_mipoquery *node)
{
    return node != nullptr && (node->type == PARSED_MIPOQUERY_PLUS || node->type == PARSED_MIPOQUERY_MINUS);
}

parsed_bsearch *mipoquery_to_bsearch(builder &b, const parsed_mipoquery *node);

// Converts the marked children afresh at each call, whole subtrees included, since each branch
// needs its own nodes. Nested lists multiply this work.
void add_mipoquery_restriction(builder &b, const parsed_mipoquery *list, parsed_bsearch *parent)
{
    for (const parsed_mipoquery *child : list->children)
        if (is_marked(child))
            builder::add(parent, mipoquery_to_bsearch(b, child));
}

// Follows the scheme of squery_to_bsearch, but the children may be whole subtrees or null, so they
// go back through mipoquery_to_bsearch. A list with one unmarked child collapses to that child's
// conversion, which may be null.
parsed_bsearch *mipoquery_list_to_bsearch(builder &b, const parsed_mipoquery *list)
{
    size_t plus = 0;
    size_t minus = 0;
    const parsed_mipoquery *only_plus = nullptr;
    for (const parsed_mipoquery *child : list->children) {
        if (child != nullptr && child->type == PARSED_MIPOQUERY_PLUS) {
            plus++;
            only_plus = child;
        } else if (child != nullptr && child->type == PARSED_MIPOQUERY_MINUS) {
            minus++;
        }
    }
    if (plus == 0 && minus == 0) {
        if (list->children.size() == 1)
            return mipoquery_to_bsearch(b, list->children[0]);
        parsed_bsearch *any = b.make(PARSED_BSEARCH_OR);
        for (const parsed_mipoquery *child : list->children)
            builder::add(any, mipoquery_to_bsearch(b, child));
        return any;
    }
    parsed_bsearch *root = b.make(PARSED_BSEARCH_OR);
    for (const parsed_mipoquery *child : list->children) {
        if (is_marked(child))
            continue;
        parsed_bsearch *converted = mipoquery_to_bsearch(b, child);
        // Tested before the AND is made; otherwise a child that converts to nothing would leave a
        // branch holding the restriction alone.
        if (converted == nullptr)
            continue;
        parsed_bsearch *all = b.make(PARSED_BSEARCH_AND);
        builder::add(all, converted);
        add_mipoquery_restriction(b, list, all);
        builder::add(root, all);
    }
    if (plus == 1 && minus == 0) {
        builder::add(root, mipoquery_to_bsearch(b, only_plus));
    } else if (plus > 0) {
        parsed_bsearch *all = b.make(PARSED_BSEARCH_AND);
        add_mipoquery_restriction(b, list, all);
        builder::add(root, all);
    }
    return root;
}

// Null stands for "no query here": it comes back for a null node, an unknown kind or a plus
// without a child. Recursion follows the nesting of the tree, with lists handled by
// mipoquery_list_to_bsearch.
parsed_bsearch *mipoquery_to_bsearch(builder &b, const parsed_mipoquery *node)
{
    if (node == nullptr)
        return nullptr;
    switch (node->type) {
    case PARSED_MIPOQUERY_TERM: {
        parsed_bsearch *term = b.make(PARSED_BSEARCH_TERM);
        set_term_parsed_bsearch(term, node->term.c_str());
        return term;
    }
    // The plus itself leaves no node; its effect lies in where the list conversion places the
    // child. A minus always yields a NOT, even without a child.
    case PARSED_MIPOQUERY_PLUS:
        return node->children.empty() ? nullptr : mipoquery_to_bsearch(b, node->children[0]);
    case PARSED_MIPOQUERY_MINUS:
        return not_of(b, node->children.empty() ? nullptr : mipoquery_to_bsearch(b, node->children[0]));
    case PARSED_MIPOQUERY_AND:
    case PARSED_MIPOQUERY_OR: {
        parsed_bsearch *all = b.make(node->type == PARSED_MIPOQUERY_AND ? PARSED_BSEARCH_AND : PARSED_BSEARCH_OR);
        for (const parsed_mipoquery *child : node->children)
            builder::add(all, mipoquery_to_bsearch(b, child));
        return all;
    }
    case PARSED_MIPOQUERY_LIST:
        return mipoquery_list_to_bsearch(b, node);
    default:
        return nullptr;
    }
}

// The entry type of a term or a marked term; 0 for anything else.
int32_t entry_type(const parsed_mipoquery *node)
{
    if (node == nullptr)
        return 0;
    if (node->type == PARSED_MIPOQUERY_TERM)
        return PARSED_SQUERY_PLAIN;
    // A mark must sit directly on one term. A marked group, such as a plus over a list, has no
    // squery entry type and gives 0.
    if (!is_marked(node) || node->children.size() != 1 || node->children[0] == nullptr ||
        node->children[0]->type != PARSED_MIPOQUERY_TERM)
        return 0;
    return node->type == PARSED_MIPOQUERY_PLUS ? PARSED_SQUERY_REQUIRED : PARSED_SQUERY_EXCLUDED;
}

}  // namespace

// A null squery gives an empty OR, so null comes back only for a null pool or when memory ran out.
parsed_bsearch *convert_squery_to_bsearch(const parsed_squery *squery, parsed_bsearch_engine *pool)
{
    if (pool == nullptr)
        return nullptr;
    builder b{pool, {}};
    try {
        if (squery == nullptr)
            return b.make(PARSED_BSEARCH_OR);
        return squery_to_bsearch(b, squery);
    } catch (const std::bad_alloc &) {
        b.give_back();
        return nullptr;
    }
}

// Null has several meanings here: no pool, no memory, or a tree that converts to nothing. The
// caller cannot tell them apart from the result.
parsed_bsearch *convert_mipoquery_to_bsearch(const parsed_mipoquery *node, parsed_bsearch_engine *pool)
{
    if (pool == nullptr)
        return nullptr;
    builder b{pool, {}};
    try {
        return mipoquery_to_bsearch(b, node);
    } catch (const std::bad_alloc &) {
        b.give_back();
        return nullptr;
    }
}

// All or nothing: the squery is cleared first, and cleared again if one entry does not fit, so 0
// never leaves part of a query behind. A list without children succeeds with an empty squery.
int convert_mipoquery_to_squery(const parsed_mipoquery *node, parsed_squery *squery)
{
    if (squery == nullptr)
        return 0;
    clear_parsed_squery(squery);
    if (node == nullptr)
        return 0;
    const bool list = node->type == PARSED_MIPOQUERY_LIST;
    // A node that is not a list is treated as a list of one, so a single term or marked term
    // converts too.
    const std::vector<const parsed_mipoquery *> entries =
        list ? std::vector<const parsed_mipoquery *>(node->children.begin(), node->children.end())
             : std::vector<const parsed_mipoquery *>{node};
    for (const parsed_mipoquery *entry : entries) {
        const int32_t type = entry_type(entry);
        // Only a marked entry has a child to take: others may have none at all.
        const parsed_mipoquery *term = type == PARSED_SQUERY_REQUIRED || type == PARSED_SQUERY_EXCLUDED
                                           ? entry->children[0]
                                           : entry;
        // The type test has to come first: for a null entry the type is 0 and term is null, and
        // the short circuit keeps it from being read.
        if (type == 0 || add_term_parsed_squery(squery, type, term->term.c_str()) == 0) {
            clear_parsed_squery(squery);
            return 0;
        }
    }
    return 1;
}
