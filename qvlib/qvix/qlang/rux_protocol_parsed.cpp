// rux_protocol_parsed: the parsed request and the actions that fill it. See rux_protocol_parsed.h.
#include "qvix/qlang/rux_protocol_parsed.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "qvix/index/rux_engine.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "zade/at_val.h"
#include "zade/dt_ntree.h"

namespace {

// The parser hands the same user pointer to each action, so the parsed request is the one state
// the actions share; everything else reaches them through values, the results of the rule's
// symbols counted from 0.
rux_protocol_parsed_obj *parsed_of(void *user) { return static_cast<rux_protocol_parsed_obj *>(user); }

// A terminal's value is its token; the text is the token's until the parser moves on.
const char *text_of(void *value)
{
    // A missing token and a token without text both read as "", so the actions can store or scan
    // the result without a null test.
    const char *text = value != nullptr ? get_match_string_tlex_token(static_cast<tlex_token *>(value)) : nullptr;
    return text != nullptr ? text : "";
}

// The value must come from a nonterminal whose action returns a node: the cast is unchecked, and a
// position that holds a token would be read as a node. Null passes through and means that the
// action made no node.
dt_ntree_node *node_of(void *value) { return static_cast<dt_ntree_node *>(value); }

// What a request tree keeps from parse to parse: its node region and the texts of its
// attribute store.
uint64_t tree_room(const dt_ntree *tree)
{
    const at_val_set *store = tree->attributes;
    // The cast on the first term makes the whole sum 64 bits wide, so adding the two capacities
    // cannot wrap before give_back_rux_protocol_parsed_obj compares it with RUX_PROTOCOL_KEEP.
    return static_cast<uint64_t>(mem_plmr(tree->node_pool)) + store->names->chars->capacity +
           store->values->chars->capacity;
}

// Both the first tree and the replacement made by give_back_rux_protocol_parsed_obj come from
// here, so the two have the same settings. The tree is not ready for a parse until
// clear_rux_protocol_parsed_obj has given it its top node. Returns null when the tree cannot be
// made.
dt_ntree *init_request_tree()
{
    dt_ntree *tree = init_dt_ntree();
    // Request trees repeat sibling names (two option nodes of a BSEARCH).
    if (tree != nullptr)
        set_use_node_names_dt_ntree(tree, 0);
    return tree;
}

static const char kOutOfRange[] = "number out of range";
static const char kTooManyValues[] = "too many values";

// One more value of a list (a field, a Boolean term, an option, a type group): a request
// is refused as soon as its lists pass the engine's bound, while the parse goes on.
bool count_value(rux_protocol_parsed_obj *parsed)
{
    // The count is kept in the engine, and one call stands for one value. On false the error is
    // already set, and the caller must store nothing for that value; the actions then return null,
    // which the linking helpers take as no child.
    if (take_values_rux_engine(parsed->engine, 1) != 0)
        return true;
    set_parse_error_from_callback(kTooManyValues);
    return false;
}

// The platform's decimal conversion of a value the request keeps as an int. One that does
// not fit stops the parse: cut to 32 bits it would ask for another number than the one
// written.
int32_t decimal_of(const char *text)
{
    // strtoll sets errno on overflow but does not reset it on success, so without this line an old
    // ERANGE would refuse a good number.
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    // Two sizes of overflow meet here: 3000000000 fits a long long but not an int32_t, while a
    // number of 30 digits does not fit a long long either and is reported through ERANGE. Text
    // that starts with no digits gives 0 without an error, which is how an empty part comes to
    // mean 0.
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        set_parse_error_from_callback(kOutOfRange);
        return 0;
    }
    return static_cast<int32_t>(v);
}

// Nodes are made detached, keep the name they will be linked under and become active
// only when set_top links the whole request under "Top".
dt_ntree_node *new_node(rux_protocol_parsed_obj *parsed, const char *name)
{
    // The node belongs to the tree's pool, so no caller frees it, not even when the name cannot be
    // copied and null is returned. Null then travels up as an absent part.
    dt_ntree_node *node = get_blank_node_dt_ntree(parsed->tree);
    if (node != nullptr && strcpy_d_string(node->name, name) == 0)
        return nullptr;
    return node;
}

dt_ntree_node *new_node_with(rux_protocol_parsed_obj *parsed, const char *name, const char *attribute,
                             const char *value)
{
    // For nodes that start with one attribute. A second one, such as WEIGHT or MAXBLN, is set by
    // the caller after its own null test, since this can return null.
    dt_ntree_node *node = new_node(parsed, name);
    if (node != nullptr)
        set_info_dt_ntree_node(node, attribute, value);
    return node;
}

// The name given here is the one the child is linked under, and it may differ from the name it was
// made with: a BTERM chain hangs its later nodes under "NBTERM". A null parent or child makes this
// a no-op, so actions can pass on optional or refused parts untested.
void link_as(rux_protocol_parsed_obj *parsed, dt_ntree_node *parent, dt_ntree_node *child, const char *name)
{
    if (parent != nullptr && child != nullptr)
        add_child_dt_ntree(parsed->tree, parent->id, name, child);
}

// For children whose place follows from their own name, such as "docrange" or "sort" below a
// query. The test comes first because the name is read from the child before link_as could check
// it.
void link_own(rux_protocol_parsed_obj *parsed, dt_ntree_node *parent, dt_ntree_node *child)
{
    if (child != nullptr)
        link_as(parsed, parent, child, get_buff_d_string(child->name));
}

// A digits value of the tree, written back with "%d" of its int; most is the largest value
// its field takes (a value up to UINT32_MAX comes back from "%d" through its cast).
void set_number(dt_ntree_node *node, const char *attribute, const char *digits, uint64_t most)
{
    // Unlike decimal_of, this bounds the value by the field: most is UINT32_MAX for the document
    // and date ranges and INT32_MAX for the sort. A refused number leaves the attribute unset and
    // the parse in error.
    uint64_t value = 0;
    if (get_decimal_rux_request_syntax(&value, digits, most) == 0) {
        set_parse_error_from_callback(kOutOfRange);
        return;
    }
    // The longest text "%d" can give for an int32_t is "-2147483648", 11 characters and the
    // terminator, so 16 bytes are enough.
    char buffer[16];
    // Values above INT32_MAX are stored as negative text. For example 4294967295 becomes -1 and is
    // written as "-1"; a reader that converts it to int and casts to uint32_t gets 4294967295
    // again. Printing the unsigned form would not survive a reader that parses an int.
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(static_cast<uint32_t>(value)));
    set_info_dt_ntree_node(node, attribute, buffer);
}

// Keyword texts of the options, as the lexer reads them, and the attribute each sets.
struct option_keyword {
    // Includes the "=" and, for a quoted value, the opening quote, because copy_option compares
    // the whole token text. That exact comparison also keeps "REL=" apart from "REL_DISPLAY=", so
    // the order of the entries is free.
    const char *keyword;
    // The attribute name on the "option" node, without the punctuation of the keyword.
    const char *name;
};

// A new leading option needs an entry here as well as its lexer and grammar support: copy_option
// drops a keyword it does not find, without an error.
constexpr option_keyword kLeadingOptions[] = {
    {"CONCEPT_RETURN=\"", "CONCEPT_RETURN"},
    {"NB_CONCEPT_RETURN=", "NB_CONCEPT_RETURN"},
    {"REL=", "REL"},
    {"REL_DISPLAY=", "REL_DISPLAY"},
    {"FIELD_WEIGHTS=\"", "FIELD_WEIGHTS"},
    {"SESSION_KEY=\"", "SESSION_KEY"},
    {"GLOBAL_FT=\"", "GLOBAL_FT"},
    {"GLOBAL_NB_DOCS=", "GLOBAL_NB_DOCS"},
    {"TYPE_QUERY_LOGIC=", "TYPE_QUERY_LOGIC"},
    {"LOC_X=", "LOC_X"},
    {"LOC_Y=", "LOC_Y"},
    {"LOC_Z=", "LOC_Z"},
    {"MAX_DIST_FROM_LOC=", "MAX_DIST_FROM_LOC"},
    {"INDEX_PREFIX=\"", "INDEX_PREFIX"},
    {"CCD_LINE_WIDTH=", "CCD_LINE_WIDTH"},
    {"CCD_MAX_LINES=", "CCD_MAX_LINES"},
    {"CCD_MAX_LINES_PER_WORD=", "CCD_MAX_LINES_PER_WORD"},
    {"CCD_DISP=", "CCD_DISP"},
    {"CCD_PREV_WORDS=", "CCD_PREV_WORDS"},
    {"CCD_NEXT_WORDS=", "CCD_NEXT_WORDS"},
    {"CCD_NB_SHOWN=", "CCD_NB_SHOWN"},
    {"CLUSTERING_FIELD=\"", "CLUSTERING_FIELD"},
    {"INTCONSTR=", "INTCONSTR"},
    {"SORTEXPR=", "SORTEXPR"},
};

// Kept apart from the leading options so that neither request kind picks up the other's keywords;
// the two pairs of option actions differ in nothing but the list they pass.
constexpr option_keyword kQasearchOptions[] = {
    {"DATA_SOURCE=\"", "DATA_SOURCE"},
    {"CONCEPT_SET=\"", "CONCEPT_SET"},
    {"BSEARCH_AND=\"", "BSEARCH_AND"},
};

// Copies the one attribute of a set_opt_val node onto the option node under its plain
// name, when the keyword is one of the list.
template <size_t N>
void copy_option(rux_protocol_parsed_obj *parsed, dt_ntree_node *option, dt_ntree_node *token,
                 const option_keyword (&keywords)[N])
{
    // The token node comes from set_opt_val and carries one attribute, so index 0 is its keyword.
    // With REL= and 3, the token holds "REL=" with value "3" and the option node ends up with REL
    // set to "3". The token node itself is not linked anywhere; its pair is copied and the node
    // left behind.
    if (option == nullptr || token == nullptr ||
        get_attribute_dt_ntree_node(parsed->scratch_name, token, 0) == 0)
        return;
    // This pointer looks into scratch_name and is still needed for the lookup below, which writes
    // its result to scratch_value. Using one scratch string for both would overwrite the keyword
    // while it is in use.
    const char *keyword = get_buff_d_string(parsed->scratch_name);
    for (const option_keyword &k : keywords) {
        if (std::strcmp(k.keyword, keyword) != 0)
            continue;
        if (get_info_dt_ntree_node(parsed->scratch_value, keyword, token) != 0)
            set_info_dt_ntree_node(option, k.name, get_buff_d_string(parsed->scratch_value));
        return;
    }
}

// An attribute that from does not have leaves to as it was, so callers may run through a list of
// possible names. One that exists replaces the value already on to. The text passes through
// scratch_value, so whatever that held before is lost.
void copy_attribute(rux_protocol_parsed_obj *parsed, dt_ntree_node *to, const dt_ntree_node *from,
                    const char *name)
{
    if (get_info_dt_ntree_node(parsed->scratch_value, name, from) != 0)
        set_info_dt_ntree_node(to, name, get_buff_d_string(parsed->scratch_value));
}

// The 40 FSEARCH and BSEARCH rules: a "query" node holding the rule's nonterminals in rule
// order. Which positions are nonterminals is fixed by the rule, hence one instance per rule.
template <bool Bsearch, bool Opt, bool Normbool, bool Bterm, bool Nbterm, bool Trailing>
void *query_family(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    dt_ntree_node *query = new_node_with(parsed, "query", "TYPE", text_of(values[0]));
    // Position 0 is the request keyword, already stored as TYPE. From here on, at must follow the
    // rule symbol by symbol.
    uint32_t at = 1;
    // The position advances even when the value is null, so a part that was left out by its action
    // does not shift the parts after it.
    auto take = [&]() { link_own(parsed, query, node_of(values[at++])); };
    // Example with set_bsearch_bopt_with_bterm: options 1, docrange 2, daterange 3, sort 4,
    // bool_disp 5, the BTERM keyword 6, its chain 7 and the expression 8. The tests must keep this
    // order; moving one would link later parts from the wrong positions or treat the keyword's
    // token as a node.
    if (Opt)
        take();
    take();   // docrange
    take();   // daterange
    take();   // sort
    if (Normbool)
        take();
    take();   // bool_disp
    if (Bterm) {
        at++;   // the keyword BTERM
        take();
    }
    if (Nbterm)
        take();
    take();   // bsearch_query_expr or the first type_query
    // Trailing options make a second child named "option" beside the leading one, the case for
    // which init_request_tree turns name lookup off. They are not merged into the first.
    if (Trailing)
        take();
    return query;
}

// Like the other actions that set a flag alone, this returns null as the rule's value. The flag
// holds until clear_rux_protocol_parsed_obj resets it.
void *set_more(void *user, void **)
{
    parsed_of(user)->more = 1;
    return nullptr;
}

void *set_top(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    dt_ntree_node *node = node_of(values[0]);
    // Paths are written once here, for the whole request: kept up to date while the
    // request is built bottom-up, every link would rewrite the subtree below it.
    set_use_node_paths_dt_ntree(parsed->tree, 1);
    // Id 0 is the top node that clear_rux_protocol_parsed_obj made. Activation waits for a
    // successful link, because the nodes below were built detached and a request that failed to
    // link must stay inactive.
    if (node != nullptr && add_child_dt_ntree(parsed->tree, 0, get_buff_d_string(node->name), node) != QV_NONE)
        activate_subtree_dt_ntree(parsed->tree, node);
    return node;
}

void *set_ping(void *user, void **)
{
    parsed_of(user)->ping = 1;
    return nullptr;
}

void *set_get_doc(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    // The address is copied into the parsed object because the token's text does not outlast the
    // parser's next move.
    strcpy_d_string(parsed->url, text_of(values[1]));
    parsed->get_doc = 1;
    return nullptr;
}

// Leading and QASEARCH options: the keyword as written names the attribute.
void *set_opt_val(void *user, void **values)
{
    // Counting happens here, once per written option, so the actions that later merge the pair
    // into the option node do not count it again.
    if (!count_value(parsed_of(user)))
        return nullptr;
    // The node is an unnamed carrier for one keyword and value; copy_option turns it into a plain
    // attribute.
    return new_node_with(parsed_of(user), "", text_of(values[0]), text_of(values[1]));
}

// Starts the option node with the rightmost option of the list; add_opt_tok then adds those to its
// left. The node is returned even if the token was refused, so the chain stays whole while the
// parse goes on.
void *set_opt_tok(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    dt_ntree_node *option = new_node(parsed, "option");
    copy_option(parsed, option, node_of(values[0]), kLeadingOptions);
    return option;
}

// Options reduce right to left, so a repeated option ends with its leftmost value.
void *add_opt_tok(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    // Value 1 is the option node built so far and value 0 the option to its left. With REL=1 REL=2
    // the node first gets "2" and is then overwritten with "1".
    copy_option(parsed, node_of(values[1]), node_of(values[0]), kLeadingOptions);
    return values[1];
}

void *set_opt_tok_qasearch(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    dt_ntree_node *option = new_node(parsed, "option");
    copy_option(parsed, option, node_of(values[0]), kQasearchOptions);
    return option;
}

// Same order and same outcome for a repeated option as in add_opt_tok, but with the QASEARCH
// keywords.
void *add_opt_tok_qasearch(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    copy_option(parsed, node_of(values[1]), node_of(values[0]), kQasearchOptions);
    return values[1];
}

// A single trailing option needs no merging: the node its own action made becomes the rule's
// value.
void *new_bsearch_opt(void *, void **values) { return values[0]; }

// Two trailing options: the first one's attributes join the second. Both DUMP attributes
// travel together, so a DUMP option written first is not cut in half.
void *add_bsearch_opt(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    dt_ntree_node *first = node_of(values[0]);
    dt_ntree_node *second = node_of(values[1]);
    // When either side is missing the second is returned as it stands, so a missing second drops
    // the first as well.
    if (first == nullptr || second == nullptr)
        return second;
    // A trailing option attribute survives the merge if it is named in this list. When both sides
    // have the same one, the first side's value replaces the second's. For TIMESAMPLING followed
    // by a dump option, the second node ends with TIMESAMPLING, DUMP_FIELD and DUMP_TERM.
    for (const char *name : {"TIMESAMPLING", "TIMESAMPLINGBYDAY", "DUMP_FIELD", "DUMP_TERM", "SESSION_KEY"})
        copy_attribute(parsed, second, first, name);
    return second;
}

// The session key also stands among the options after a BSEARCH expression, where clients
// that write it last put it: the same option, read by the same conversion.
void *set_bsearch_session_key_opt(void *user, void **values)
{
    return new_node_with(parsed_of(user), "option", "SESSION_KEY", text_of(values[1]));
}

void *set_time_sampling(void *user, void **)
{
    return new_node_with(parsed_of(user), "option", "TIMESAMPLING", "1");
}

void *set_time_sampling_by_day(void *user, void **)
{
    return new_node_with(parsed_of(user), "option", "TIMESAMPLINGBYDAY", "1");
}

// Both dump values go on one node, field from position 1 and term from position 3, since
// add_bsearch_opt copies them as two attributes of the same option.
void *set_bsearch_dump_opt(void *user, void **values)
{
    dt_ntree_node *node = new_node_with(parsed_of(user), "option", "DUMP_FIELD", text_of(values[1]));
    if (node != nullptr)
        set_info_dt_ntree_node(node, "DUMP_TERM", text_of(values[3]));
    return node;
}

// Shared by the two range rules, whose numbers stand at positions 1 and 3. The bounds are checked
// one by one; their order is not compared, so a range with its start after its end is stored as
// written.
void *set_pair(rux_protocol_parsed_obj *parsed, const char *name, const char *first, void *first_value,
               const char *second, void *second_value)
{
    dt_ntree_node *node = new_node(parsed, name);
    if (node != nullptr) {
        set_number(node, first, text_of(first_value), UINT32_MAX);
        set_number(node, second, text_of(second_value), UINT32_MAX);
    }
    return node;
}

void *set_doc_range(void *user, void **values)
{
    return set_pair(parsed_of(user), "docrange", "FROM", values[1], "TO", values[3]);
}

void *set_date_range(void *user, void **values)
{
    return set_pair(parsed_of(user), "daterange", "FROMDATE", values[1], "TODATE", values[3]);
}

void *set_sort(void *user, void **values)
{
    dt_ntree_node *node = new_node(parsed_of(user), "sort");
    // INT32_MAX as the bound keeps the stored text from turning negative, unlike the ranges, which
    // use all 32 bits.
    if (node != nullptr)
        set_number(node, "SORT", text_of(values[1]), INT32_MAX);
    return node;
}

void *set_sort_with_stfd(void *user, void **values)
{
    // Reuses set_sort, which reads position 1, so the longer rule must keep its number there; the
    // extra text is at position 3.
    dt_ntree_node *node = node_of(set_sort(user, values));
    if (node != nullptr)
        set_info_dt_ntree_node(node, "STFD", text_of(values[3]));
    return node;
}

void *set_boolean_constraints(void *user, void **values)
{
    return new_node_with(parsed_of(user), "boolean_constraints_expr", "BLNCONSTR", text_of(values[1]));
}

// normbool and nbterm hand on the head of their chain.
void *second_value(void *, void **values) { return values[1]; }

// Makes the last term of the list. "0" is the starting point from which set_and_normbool_set
// counts, and every term gets a BOOL_TERM_AND because the OR action copies it from the right.
void *set_normbool_set(void *user, void **values)
{
    if (!count_value(parsed_of(user)))
        return nullptr;
    dt_ntree_node *node = new_node_with(parsed_of(user), "normbool", "BOOL_TERM", text_of(values[0]));
    if (node != nullptr)
        set_info_dt_ntree_node(node, "BOOL_TERM_AND", "0");
    return node;
}

// The separators group from the right, so the right side is the rest of the list and the
// left a single term.
void *set_or_normbool_set(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    dt_ntree_node *left = node_of(values[0]);
    dt_ntree_node *right = node_of(values[2]);
    if (left == nullptr || right == nullptr)
        return left;
    // An OR keeps the right side's number, where an AND raises it by one. Read from the right, "a
    // AND b OR c" gives c 0, b 0 and a 1, while "a OR b AND c" gives c 0, b 1 and a 1. Neighbours
    // with equal numbers are thus joined by OR, and a step of one marks an AND.
    copy_attribute(parsed, left, right, "BOOL_TERM_AND");
    link_as(parsed, left, right, "NORMBOOL");
    return left;
}

void *set_and_normbool_set(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    dt_ntree_node *left = node_of(values[0]);
    dt_ntree_node *right = node_of(values[2]);
    if (left == nullptr || right == nullptr)
        return left;
    // 0 stands in when the right side has no number; set_normbool_set gives one to each term it
    // makes.
    int32_t group = 0;
    if (get_info_dt_ntree_node(parsed->scratch_value, "BOOL_TERM_AND", right) != 0)
        group = decimal_of(get_buff_d_string(parsed->scratch_value));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", group + 1);
    // Written to the left term, which becomes the new head. For "a AND b AND c" the numbers are 2,
    // 1 and 0, and the nodes nest as a, then b below it, then c.
    set_info_dt_ntree_node(left, "BOOL_TERM_AND", buffer);
    link_as(parsed, left, right, "NORMBOOL");
    return left;
}

void *set_blndisp(void *user, void **values)
{
    return new_node_with(parsed_of(user), "blndisp", "BLNDISP", text_of(values[1]));
}

// The list values at positions 3 and 5 are the heads of chains built by chain_one and chain_more,
// so linking the head brings in the whole list. The limit follows them at position 7.
void *set_blndisp_with_blnrtn(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    dt_ntree_node *node = new_node_with(parsed, "blndisp", "BLNDISP", text_of(values[1]));
    if (node != nullptr)
        set_info_dt_ntree_node(node, "MAXBLN", text_of(values[7]));
    link_as(parsed, node, node_of(values[3]), "BLNRTN");
    link_as(parsed, node, node_of(values[5]), "BLNSORT");
    return node;
}

// The additional BLNFBAL list takes position 7 and pushes the limit to 9; the positions before it
// are the same as in the shorter rule.
void *set_blndisp_with_blnrtn_and_fbal(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    dt_ntree_node *node = new_node_with(parsed, "blndisp", "BLNDISP", text_of(values[1]));
    if (node != nullptr)
        set_info_dt_ntree_node(node, "MAXBLN", text_of(values[9]));
    link_as(parsed, node, node_of(values[3]), "BLNRTN");
    link_as(parsed, node, node_of(values[5]), "BLNSORT");
    link_as(parsed, node, node_of(values[7]), "BLNFBAL");
    return node;
}

// Value lists: one node per value, each later value under the one before it. Name is the
// node's, Attribute the value's, Link the name the rest of the chain is linked under.
template <const char *Name, const char *Attribute, const char *Link>
void *chain_one(void *user, void **values)
{
    // The last value of a list is reduced first and becomes the innermost node. Its children, if
    // any, would come from chain_more, so nothing is linked here.
    if (!count_value(parsed_of(user)))
        return nullptr;
    return new_node_with(parsed_of(user), Name, Attribute, text_of(values[0]));
}

template <const char *Name, const char *Attribute, const char *Link>
void *chain_more(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    if (!count_value(parsed))
        return nullptr;
    dt_ntree_node *node = new_node_with(parsed, Name, Attribute, text_of(values[0]));
    // Value 1 is the chain of the later values. A list "a b c" is built as c, then b holding c,
    // then a holding b, so the head returned is the first value written. If the link finds no
    // rest, the node stands alone.
    link_as(parsed, node, node_of(values[1]), Link);
    return node;
}

// These are named arrays because a string literal cannot be a template argument of pointer type.
// Being constexpr at namespace scope, each has one fixed address, which is what chain_one and
// chain_more take as their parameters.
constexpr char kBlnrtn[] = "BLNRTN";
constexpr char kBlnsort[] = "BLNSORT";
constexpr char kBlnfbal[] = "BLNFBAL";
constexpr char kNbterm[] = "nbterm";
constexpr char kNbtermValue[] = "NBTERM";
constexpr char kBterm[] = "BTERM";
constexpr char kType[] = "TYPE";

// One type group: the query text is value 3; Bterm and Weight are the positions of their
// values, 0 when the rule has none.
template <bool Squery, uint32_t Bterm, uint32_t Weight>
void *type_group(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    if (!count_value(parsed))
        return nullptr;
    // SQUERY and QUERY are two attributes of the same node kind, so a reader tells the query
    // language by which of them is present.
    dt_ntree_node *node = new_node_with(parsed, "type_query", Squery ? "SQUERY" : "QUERY", text_of(values[3]));
    // 0 can mean "none" because position 0 never holds a weight or term list in these rules. The
    // weight moves: position 5 when it follows the query text directly, 7 when a BTERM list at
    // position 5 comes first.
    if (node != nullptr && Weight != 0)
        set_info_dt_ntree_node(node, "WEIGHT", text_of(values[Weight]));
    link_as(parsed, node, node_of(values[1]), "TYPE");
    // The list is linked under "BTERM", while the later terms inside it hang under "NBTERM", as
    // the chain entries in kActions set up.
    if (Bterm != 0)
        link_as(parsed, node, node_of(values[Bterm]), "BTERM");
    return node;
}

// Groups reduce right to left: the second is already the chain of the later groups.
void *set_multi_type_query(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    // For three groups, the third is put below the second and then the second below the first. The
    // first group is returned and carries the rest, and query_family links that one node. The
    // groups were counted in type_group.
    link_as(parsed, node_of(values[0]), node_of(values[1]), "type_query");
    return values[0];
}

void *set_bsearch_query_expr(void *user, void **values)
{
    return new_node_with(parsed_of(user), "bsearch_query_expr", "QUERY", text_of(values[1]));
}

// QASEARCH: position 13 holds the options when the rule has them.
template <bool Options>
void *qasearch(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    dt_ntree_node *node = new_node_with(parsed, "query", "TYPE", text_of(values[0]));
    // The values stand at even positions, with a separator between them. The four bounds are kept
    // as the text written and pass through neither set_number nor decimal_of, so no range check
    // happens at this point.
    if (node != nullptr) {
        set_info_dt_ntree_node(node, "FROM_A", text_of(values[2]));
        set_info_dt_ntree_node(node, "TO_A", text_of(values[4]));
        set_info_dt_ntree_node(node, "FROM_D", text_of(values[6]));
        set_info_dt_ntree_node(node, "TO_D", text_of(values[8]));
        set_info_dt_ntree_node(node, "QUERY", text_of(values[12]));
    }
    // The test must stay on the template argument: a rule without options ends at position 12, and
    // reading position 13 would go past its values.
    if (Options)
        link_as(parsed, node, node_of(values[13]), "option");
    link_as(parsed, node, node_of(values[10]), "field");
    return node;
}

// Makes the node for the first field written, which add_fields then pushes down below each later
// one.
void *set_fields(void *user, void **values)
{
    if (!count_value(parsed_of(user)))
        return nullptr;
    return new_node_with(parsed_of(user), "field", "FIELD", text_of(values[0]));
}

// The newest field heads the chain.
void *add_fields(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    if (!count_value(parsed))
        return nullptr;
    dt_ntree_node *node = new_node_with(parsed, "field", "FIELD", text_of(values[1]));
    // The list grows to the left here, the reverse of chain_more: value 0 is the chain so far and
    // value 1 the new field. "a b c" ends as c holding b holding a, so a reader going down the
    // chain meets the fields in reverse order.
    link_as(parsed, node, node_of(values[0]), "field");
    return node;
}

// The terms go into the parsed object and not on the node, which has a name and no attributes.
// Unlike set_csearch, this rule returns a node as its value.
void *set_terms(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    strcpy_d_string(parsed->isearch_terms, text_of(values[2]));
    parsed->isearch = 1;
    return new_node(parsed, "ISEARCH");
}

void *set_csearch(void *user, void **)
{
    parsed_of(user)->csearch = 1;
    return nullptr;
}

void *set_max_entities(void *user, void **values)
{
    // Replaces the RUX_PROTOCOL_NOT_GIVEN that clearing put there. A number out of range leaves 0
    // behind, together with the parse error.
    parsed_of(user)->max_entities = decimal_of(text_of(values[3]));
    return nullptr;
}

void *set_max_concepts(void *user, void **values)
{
    parsed_of(user)->max_concepts = decimal_of(text_of(values[3]));
    return nullptr;
}

// Both query forms share csearch_query, and the kind tells them apart: 0 here, 1 in set_squery.
// Clearing also sets the kind to 0, so a 0 alone does not show that a query was given.
void *set_bquery(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    parsed->csearch_query_kind = 0;
    strcpy_d_string(parsed->csearch_query, text_of(values[3]));
    return nullptr;
}

// Kind and text are set together; if both forms were reduced in one parse, the later one would
// replace the kind and text of the earlier.
void *set_squery(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    parsed->csearch_query_kind = 1;
    strcpy_d_string(parsed->csearch_query, text_of(values[3]));
    return nullptr;
}

// Adds the first entry without emptying the list; that was done by clear_rux_protocol_parsed_obj
// before the parse.
void *start_concept_set(void *user, void **values)
{
    if (count_value(parsed_of(user)))
        d_strings_add_str(parsed_of(user)->concept_set, text_of(values[0]));
    return nullptr;
}

void *add_to_concept_set(void *user, void **values)
{
    // Position 1 is the separator and position 2 the new entry. As the list grows from the left,
    // entries end up in the order written. A refused value is skipped, and the parse is already in
    // error.
    if (count_value(parsed_of(user)))
        d_strings_add_str(parsed_of(user)->concept_set, text_of(values[2]));
    return nullptr;
}

// Length of the run from text up to the first of the stop bytes (or the end).
size_t run_until(const char *text, const char *stops) { return std::strcspn(text, stops); }

// BOOL_FIELD: entries "field/limit/operator/query field" separated by ","; missing parts
// are empty.
void split_bool_fields(rux_protocol_parsed_obj *parsed, const char *text)
{
    int32_t count = 0;
    // Each pass fills one entry. For "title/10/and/body,author/5" the first gives field title,
    // limit 10, operator "and" and query field body; the second gives author, 5 and two empty
    // texts. count_value comes after the end test, so the end of the text is not counted as a
    // value.
    while (*text != '\0' && count_value(parsed)) {
        size_t n = run_until(text, "/");
        d_strings_add_str_with_length(parsed->reldoc_fields, text, static_cast<uint32_t>(n));
        text += n;
        // The defaults are set anew in each pass, so a part missing from this entry does not take
        // the value of the one before.
        int32_t limit = 0;
        const char *operator_text = "";
        size_t operator_length = 0;
        const char *query_field = "";
        size_t query_field_length = 0;
        if (*text == '/') {
            text++;
            n = run_until(text, "/,");
            // The conversion reads from the rest of the text and stops by itself at the "/" or ","
            // that ends the number; n serves to move past the part.
            limit = decimal_of(text);
            text += n;
        }
        if (*text == '/') {
            text++;
            operator_text = text;
            operator_length = run_until(text, "/,");
            text += operator_length;
        }
        if (*text == '/') {
            text++;
            query_field = text;
            query_field_length = run_until(text, ",");
            text += query_field_length;
        }
        // Called for each entry, even with a length of 0, so that an entry has one index across
        // the fields, operators, query fields and limits. Skipping an empty text would shift the
        // later ones.
        d_strings_add_str_with_length(parsed->reldoc_operators, operator_text, static_cast<uint32_t>(operator_length));
        d_strings_add_str_with_length(parsed->reldoc_query_fields, query_field,
                                      static_cast<uint32_t>(query_field_length));
        set_at_dl_tab(parsed->reldoc_limits, static_cast<uint32_t>(count), limit);
        count++;
        if (*text == ',')
            text++;
    }
    // Counts the entries that were completed, also when count_value ended the loop early, so it
    // matches the number of limits written.
    parsed->reldoc_nb_entries = count;
}

// The values stand at the even positions from 2 to 16, each after a keyword or separator. The
// constraints are not among them: set_boolean_constraints_reldoc stores those on its own.
void *set_reldoc(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    strcpy_d_string(parsed->reldoc_index_prefix, text_of(values[2]));
    parsed->reldoc_from = decimal_of(text_of(values[4]));
    parsed->reldoc_to = decimal_of(text_of(values[6]));
    parsed->reldoc_from_date = decimal_of(text_of(values[8]));
    parsed->reldoc_to_date = decimal_of(text_of(values[10]));
    split_bool_fields(parsed, text_of(values[12]));
    strcpy_d_string(parsed->reldoc_query_field, text_of(values[14]));
    strcpy_d_string(parsed->reldoc_query, text_of(values[16]));
    parsed->reldoc = 1;
    return new_node(parsed, "RELDOC");   // never linked: the RELDOC fields carry the request
}

void *set_boolean_constraints_reldoc(void *user, void **values)
{
    strcpy_d_string(parsed_of(user)->reldoc_constraints, text_of(values[1]));
    return nullptr;
}

void *add_term_to_ignore(void *user, void **values)
{
    rux_protocol_parsed_obj *parsed = parsed_of(user);
    if (!count_value(parsed))
        return nullptr;
    // The pair counts as one value and goes into two lists, where the same index joins a field to
    // its value. Both adds must stay together.
    d_strings_add_str(parsed->ignore_fields, text_of(values[0]));
    d_strings_add_str(parsed->ignore_values, text_of(values[1]));
    return nullptr;
}

// Binds the action names of the grammar to functions. The template arguments must describe the
// symbols of the rule that uses the name: for query_family they are BSEARCH, leading options,
// normbool, bterm, nbterm and trailing options, so set_bsearch_bopt_opt_with_bterm is true, true,
// false, true, false, true. A wrong flag still compiles, but reads the values from shifted
// positions.
const rux_protocol_action kActions[] = {
    {"set_more", set_more},
    {"set_top", set_top},
    {"set_ping", set_ping},
    {"set_get_doc", set_get_doc},
    {"set_fsearch", query_family<false, false, false, false, false, false>},
    {"set_fsearch_with_nbterm", query_family<false, false, false, false, true, false>},
    {"set_fsearch_with_normbool", query_family<false, false, true, false, false, false>},
    {"set_fsearch_with_normbool_nbterm", query_family<false, false, true, false, true, false>},
    {"set_fsearch_with_opt", query_family<false, true, false, false, false, false>},
    {"set_fsearch_with_opt_with_nbterm", query_family<false, true, false, false, true, false>},
    {"set_fsearch_with_opt_with_normbool", query_family<false, true, true, false, false, false>},
    {"set_fsearch_with_opt_with_normbool_nbterm", query_family<false, true, true, false, true, false>},
    {"set_bsearch", query_family<true, false, false, false, false, false>},
    {"set_bsearch_with_nbterm", query_family<true, false, false, false, true, false>},
    {"set_bsearch_with_bterm", query_family<true, false, false, true, false, false>},
    {"set_bsearch_with_bterm_nbterm", query_family<true, false, false, true, true, false>},
    {"set_bsearch_with_normbool", query_family<true, false, true, false, false, false>},
    {"set_bsearch_with_normbool_nbterm", query_family<true, false, true, false, true, false>},
    {"set_bsearch_with_normbool_bterm", query_family<true, false, true, true, false, false>},
    {"set_bsearch_with_normbool_bterm_nbterm", query_family<true, false, true, true, true, false>},
    {"set_bsearch_opt", query_family<true, false, false, false, false, true>},
    {"set_bsearch_opt_with_nbterm", query_family<true, false, false, false, true, true>},
    {"set_bsearch_opt_with_bterm", query_family<true, false, false, true, false, true>},
    {"set_bsearch_opt_with_bterm_nbterm", query_family<true, false, false, true, true, true>},
    {"set_bsearch_opt_with_normbool", query_family<true, false, true, false, false, true>},
    {"set_bsearch_opt_with_normbool_nbterm", query_family<true, false, true, false, true, true>},
    {"set_bsearch_opt_with_normbool_bterm", query_family<true, false, true, true, false, true>},
    {"set_bsearch_opt_with_normbool_bterm_nbterm", query_family<true, false, true, true, true, true>},
    {"set_bsearch_bopt", query_family<true, true, false, false, false, false>},
    {"set_bsearch_bopt_with_nbterm", query_family<true, true, false, false, true, false>},
    {"set_bsearch_bopt_with_bterm", query_family<true, true, false, true, false, false>},
    {"set_bsearch_bopt_with_bterm_nbterm", query_family<true, true, false, true, true, false>},
    {"set_bsearch_bopt_with_normbool", query_family<true, true, true, false, false, false>},
    {"set_bsearch_bopt_with_normbool_nbterm", query_family<true, true, true, false, true, false>},
    {"set_bsearch_bopt_with_normbool_bterm", query_family<true, true, true, true, false, false>},
    {"set_bsearch_bopt_with_normbool_bterm_nbterm", query_family<true, true, true, true, true, false>},
    {"set_bsearch_bopt_opt", query_family<true, true, false, false, false, true>},
    {"set_bsearch_bopt_opt_with_nbterm", query_family<true, true, false, false, true, true>},
    {"set_bsearch_bopt_opt_with_bterm", query_family<true, true, false, true, false, true>},
    {"set_bsearch_bopt_opt_with_bterm_nbterm", query_family<true, true, false, true, true, true>},
    {"set_bsearch_bopt_opt_with_normbool", query_family<true, true, true, false, false, true>},
    {"set_bsearch_bopt_opt_with_normbool_nbterm", query_family<true, true, true, false, true, true>},
    {"set_bsearch_bopt_opt_with_normbool_bterm", query_family<true, true, true, true, false, true>},
    {"set_bsearch_bopt_opt_with_normbool_bterm_nbterm", query_family<true, true, true, true, true, true>},
    {"set_opt_val", set_opt_val},
    {"set_opt_tok", set_opt_tok},
    {"add_opt_tok", add_opt_tok},
    {"set_opt_tok_rux_qasearch_protocol_parsed_obj", set_opt_tok_qasearch},
    {"add_opt_tok_rux_qasearch_protocol_parsed_obj", add_opt_tok_qasearch},
    {"new_bsearch_opt", new_bsearch_opt},
    {"add_bsearch_opt", add_bsearch_opt},
    {"set_bsearch_session_key_opt", set_bsearch_session_key_opt},
    {"set_time_sampling", set_time_sampling},
    {"set_time_sampling_by_day", set_time_sampling_by_day},
    {"set_bsearch_dump_opt", set_bsearch_dump_opt},
    {"set_doc_range", set_doc_range},
    {"set_date_range", set_date_range},
    {"set_sort", set_sort},
    {"set_sort_with_stfd", set_sort_with_stfd},
    {"set_boolean_constraints", set_boolean_constraints},
    {"set_normbool", second_value},
    {"set_normbool_set", set_normbool_set},
    {"set_or_normbool_set", set_or_normbool_set},
    {"set_and_normbool_set", set_and_normbool_set},
    {"set_blndisp", set_blndisp},
    {"set_blndisp_with_blnrtn", set_blndisp_with_blnrtn},
    {"set_blndisp_with_blnrtn_and_fbal", set_blndisp_with_blnrtn_and_fbal},
    {"set_blnrtn", chain_one<kBlnrtn, kBlnrtn, kBlnrtn>},
    {"set_multi_blnrtn", chain_more<kBlnrtn, kBlnrtn, kBlnrtn>},
    {"set_blnsort", chain_one<kBlnsort, kBlnsort, kBlnsort>},
    {"set_multi_blnsort", chain_more<kBlnsort, kBlnsort, kBlnsort>},
    {"set_blnfbal", chain_one<kBlnfbal, kBlnfbal, kBlnfbal>},
    {"set_multi_blnfbal", chain_more<kBlnfbal, kBlnfbal, kBlnfbal>},
    {"set_nbterm", second_value},
    {"set_nbterm_set", chain_one<kNbterm, kNbtermValue, kNbterm>},
    {"set_multi_nbterm_set", chain_more<kNbterm, kNbtermValue, kNbterm>},
    {"set_bterm_type_query", chain_one<kBterm, kBterm, kNbtermValue>},
    {"set_multi_bterm_type_query", chain_more<kBterm, kBterm, kNbtermValue>},
    {"set_type_type_query", chain_one<kType, kType, kType>},
    {"set_multi_type_type_query", chain_more<kType, kType, kType>},
    {"set_type_query", type_group<false, 0, 0>},
    {"set_with_bterm_type_query", type_group<false, 5, 0>},
    {"set_with_bterm_weight_type_query", type_group<false, 5, 7>},
    {"set_with_weight_type_query", type_group<false, 0, 5>},
    {"set_type_squery", type_group<true, 0, 0>},
    {"set_with_bterm_type_squery", type_group<true, 5, 0>},
    {"set_with_bterm_weight_type_squery", type_group<true, 5, 7>},
    {"set_with_weight_type_squery", type_group<true, 0, 5>},
    {"set_multi_type_query", set_multi_type_query},
    {"set_bsearch_query_expr", set_bsearch_query_expr},
    {"set_qasearch", qasearch<false>},
    {"set_qasearch_with_opt", qasearch<true>},
    {"set_fields", set_fields},
    {"add_fields", add_fields},
    {"set_terms", set_terms},
    {"set_csearch", set_csearch},
    {"set_max_entities", set_max_entities},
    {"set_max_concepts", set_max_concepts},
    {"set_bquery", set_bquery},
    {"set_squery", set_squery},
    {"start_concept_set", start_concept_set},
    {"add_to_concept_set", add_to_concept_set},
    {"set_rux_reldoc_protocol_parsed_obj", set_reldoc},
    {"set_boolean_constraints_rux_reldoc_protocol_parsed_obj", set_boolean_constraints_reldoc},
    {"add_term_to_ignore", add_term_to_ignore},
};

}   // namespace

// Hands out the constant table itself, so the caller frees nothing, and the count follows the
// array when entries are added. count must not be null.
const rux_protocol_action *get_actions_rux_protocol_parsed_obj(uint32_t *count)
{
    *count = static_cast<uint32_t>(sizeof kActions / sizeof kActions[0]);
    return kActions;
}

void *set_bsearch_index_prefix_opt_rux_fsearch_protocol_parsed_obj(void *user, void **values)
{
    // Sets the same INDEX_PREFIX attribute that the leading option of that name gets through
    // kLeadingOptions, but on an option node of its own. The text is at position 1, after the
    // keyword.
    return new_node_with(parsed_of(user), "option", "INDEX_PREFIX", text_of(values[1]));
}

rux_protocol_parsed_obj *init_rux_protocol_parsed_obj()
{
    // Zeroed memory matters for the failure path: members that could not be made are null, and
    // numbers start at 0.
    auto *parsed = static_cast<rux_protocol_parsed_obj *>(qv_alloc0(sizeof(rux_protocol_parsed_obj)));
    if (parsed == nullptr)
        return nullptr;
    for (d_string **text : {&parsed->request, &parsed->url, &parsed->isearch_terms, &parsed->csearch_query,
                            &parsed->reldoc_index_prefix, &parsed->reldoc_query, &parsed->reldoc_query_field,
                            &parsed->reldoc_constraints, &parsed->scratch_name, &parsed->scratch_value})
        *text = init_d_string(RUX_PROTOCOL_TEXT_ROOM);
    for (d_strings **list : {&parsed->concept_set, &parsed->reldoc_fields, &parsed->reldoc_query_fields,
                             &parsed->reldoc_operators, &parsed->ignore_fields, &parsed->ignore_values})
        *list = init_d_strings(RUX_PROTOCOL_TEXT_ROOM);
    parsed->reldoc_limits = init_dl_tab(RUX_PROTOCOL_TEXT_ROOM);
    parsed->tree = init_request_tree();
    // All members are tried first and tested together here, so one failure path serves them all. A
    // new owned member must be added to this test, to the release function and, if it belongs to
    // one request, to the clearing function.
    if (parsed->request == nullptr || parsed->url == nullptr || parsed->isearch_terms == nullptr ||
        parsed->csearch_query == nullptr || parsed->reldoc_index_prefix == nullptr ||
        parsed->reldoc_query == nullptr || parsed->reldoc_query_field == nullptr ||
        parsed->reldoc_constraints == nullptr || parsed->scratch_name == nullptr ||
        parsed->scratch_value == nullptr || parsed->concept_set == nullptr || parsed->reldoc_fields == nullptr ||
        parsed->reldoc_query_fields == nullptr || parsed->reldoc_operators == nullptr ||
        parsed->ignore_fields == nullptr || parsed->ignore_values == nullptr || parsed->reldoc_limits == nullptr ||
        parsed->tree == nullptr) {
        // Releases the members that were made; the release functions are also handed the null
        // ones.
        rm_rux_protocol_parsed_obj(parsed, 0);
        return nullptr;
    }
    // Clearing is part of construction: it makes the top node and sets the two maxima to
    // RUX_PROTOCOL_NOT_GIVEN, which zeroed memory does not do.
    clear_rux_protocol_parsed_obj(parsed);
    return parsed;
}

// Must run before each parse on the same object, or lists, flags and tree nodes of the last
// request would mix with the new one. Nodes obtained from the earlier tree should not be used
// afterwards. Every member has to exist, as none is tested for null.
void clear_rux_protocol_parsed_obj(rux_protocol_parsed_obj *parsed)
{
    // set_top left paths on after a request, but a new tree may not have them on, so the setting
    // is made explicit before the top node is added.
    set_use_node_paths_dt_ntree(parsed->tree, 1);
    add_top_dt_ntree(parsed->tree);
    set_use_node_paths_dt_ntree(parsed->tree, 0);   // until set_top links the request
    // The request text is not in this list and keeps its content, as do the two scratch strings,
    // which are overwritten when next used.
    for (d_string *text : {parsed->url, parsed->isearch_terms, parsed->csearch_query, parsed->reldoc_index_prefix,
                           parsed->reldoc_query, parsed->reldoc_query_field, parsed->reldoc_constraints})
        clear_d_string(text);
    for (d_strings *list : {parsed->concept_set, parsed->reldoc_fields, parsed->reldoc_query_fields,
                            parsed->reldoc_operators, parsed->ignore_fields, parsed->ignore_values})
        clear_d_strings(list);
    clear_dl_tab(parsed->reldoc_limits);
    parsed->get_doc = parsed->isearch = parsed->csearch = parsed->reldoc = parsed->more = parsed->ping = 0;
    parsed->csearch_query_kind = parsed->reldoc_nb_entries = 0;
    parsed->reldoc_from = parsed->reldoc_to = parsed->reldoc_from_date = parsed->reldoc_to_date = 0;
    parsed->max_entities = parsed->max_concepts = RUX_PROTOCOL_NOT_GIVEN;
}

// Meant for the time between requests: when the tree is over the bound, the last parse is cleared
// along with it. Returns nonzero if any room was given back, and 0 for null.
int give_back_rux_protocol_parsed_obj(rux_protocol_parsed_obj *parsed)
{
    if (parsed == nullptr)
        return 0;
    int given = 0;
    // The tree's nodes come from its own region, which only grows, and its attribute store
    // keeps the room of its longest values: a new tree is the way back.
    if (tree_room(parsed->tree) > RUX_PROTOCOL_KEEP) {
        // The new tree is made before the old one is released. If that fails, the old tree stays
        // in place and the object remains usable, merely without the gain.
        dt_ntree *tree = init_request_tree();
        if (tree != nullptr) {
            rm_dt_ntree(parsed->tree, 0);
            parsed->tree = tree;
            given = 1;
        }
        // Needed in both cases: a new tree has no top node yet, and an old one that was kept still
        // holds the last request.
        clear_rux_protocol_parsed_obj(parsed);
    }
    // Includes the request and scratch strings, which clearing leaves alone, so one very long
    // request does not hold its room for good. RUX_PROTOCOL_KEEP is the bound passed for keeping,
    // RUX_PROTOCOL_TEXT_ROOM the size the strings started with.
    for (d_string *text : {parsed->request, parsed->url, parsed->isearch_terms, parsed->csearch_query,
                           parsed->reldoc_index_prefix, parsed->reldoc_query, parsed->reldoc_query_field,
                           parsed->reldoc_constraints, parsed->scratch_name, parsed->scratch_value})
        given |= shrink_d_string(text, RUX_PROTOCOL_KEEP, RUX_PROTOCOL_TEXT_ROOM);
    return given;
}

void rm_rux_protocol_parsed_obj(rux_protocol_parsed_obj *parsed, int32_t owner)
{
    // Releases nothing unless owner is 0, so a caller that passes another value leaves the object
    // as it was.
    if (parsed == nullptr || owner != 0)
        return;
    for (d_string *text : {parsed->request, parsed->url, parsed->isearch_terms, parsed->csearch_query,
                           parsed->reldoc_index_prefix, parsed->reldoc_query, parsed->reldoc_query_field,
                           parsed->reldoc_constraints, parsed->scratch_name, parsed->scratch_value})
        free_d_string(text);
    for (d_strings *list : {parsed->concept_set, parsed->reldoc_fields, parsed->reldoc_query_fields,
                            parsed->reldoc_operators, parsed->ignore_fields, parsed->ignore_values})
        rm_d_strings(list, 0);
    free_dl_tab(parsed->reldoc_limits);
    // The tree takes the request's nodes with it, since they come from its pool; pointers to them,
    // such as the value set_top returned, end here.
    rm_dt_ntree(parsed->tree, 0);
    qv_free(parsed);
}
