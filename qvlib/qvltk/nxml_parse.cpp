// nxml_parse: the XML reader's lexer and tree grammar as texts, the 23 actions that build
// the document, the parse entry points and the process-wide repository.
#include "qvltk/nxml_parse.h"

#include <cstring>
#include <iterator>

#include "qvltk/gramtext.h"
#include "qvltk/lang_support.h"
#include "qvltk/lexspec.h"
#include "qvltk/nxml.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_nxml_sax.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "zade/dt_ntree.h"

namespace {

// One rule a line: [state, literal or /pattern/, token, next state]. In every state the
// longest match wins and an equally long one goes to the earlier rule, so REFERENCE never
// yields a token: references stay inside the character data around them.
const char kLexerText[] = R"NXMLLEX(
[0,"<","OT",37]
[0,"<?","__ignore",4]
[0,"<!DOCTYPE","__ignore",28]
[0,"<?xml","__ignore",6]
[0,"<!--","__ignore",1]
[0,/\s+/,"__ignore",0]
[0,/\xef\xbb\xbf/,"__ignore",0]
[1,"-","__ignore",2]
[1,/[^-]+/,"__ignore",1]
[2,"-","__ignore",3]
[2,/[^-]/,"__ignore",1]
[3,">","__ignore",0]
[3,/[^>]/,"__ignore",1]
[4,"?","__ignore",5]
[4,/[^?]+/,"__ignore",4]
[5,">","__ignore",0]
[5,"?","__ignore",5]
[5,/[^?>]/,"__ignore",4]
[6,"version","VERSION",7]
[6,"?>","__ignore",24]
[6,/\s+/,"__ignore",6]
[7,"=","__ignore",8]
[7,/\s+/,"__ignore",7]
[8,"'","__ignore",9]
[8,"\"","__ignore",10]
[8,/\s+/,"__ignore",8]
[9,"'","__ignore",11]
[9,/[^\']+/,"VERS",9]
[10,"\"","__ignore",11]
[10,/[^\"]+/,"VERS",10]
[11,"encoding","ENCODING",12]
[11,"?>","__ignore",24]
[11,/\s+/,"__ignore",11]
[12,"=","__ignore",13]
[12,/\s+/,"__ignore",12]
[13,"'","__ignore",14]
[13,"\"","__ignore",15]
[13,/\s+/,"__ignore",13]
[14,"'","__ignore",16]
[14,/[^\']+/,"ENC",14]
[15,"\"","__ignore",16]
[15,/[^\"]+/,"ENC",15]
[16,"standalone","STANDALONE",17]
[16,"?>","__ignore",24]
[16,/\s+/,"__ignore",16]
[17,"=","__ignore",18]
[17,/\s+/,"__ignore",17]
[18,"'","__ignore",19]
[18,"\"","__ignore",21]
[19,"yes","STAND",20]
[19,"no","STAND",20]
[20,"'","__ignore",23]
[21,"yes","STAND",22]
[21,"no","STAND",22]
[22,"\"","__ignore",23]
[23,"?>","__ignore",24]
[23,/\s+/,"__ignore",23]
[24,"<!--","__ignore",25]
[24,"<!DOCTYPE","__ignore",28]
[24,"<?","__ignore",32]
[24,"<","OT",37]
[24,/\s+/,"__ignore",24]
[25,"-","__ignore",26]
[25,/[^-]+/,"__ignore",25]
[26,"-","__ignore",27]
[26,/[^-]/,"__ignore",25]
[27,">","__ignore",24]
[27,/[^>]/,"__ignore",25]
[28,"[","__ignore",29]
[28,/[^>\[]+/,"__ignore",28]
[29,"]","__ignore",30]
[29,/[^\]]+/,"__ignore",29]
[30,">","__ignore",31]
[30,/[^>]+/,"__ignore",30]
[28,">","__ignore",31]
[31,"<!--","__ignore",34]
[31,"<?","__ignore",32]
[31,"<","OT",37]
[31,/\s+/,"__ignore",31]
[32,"?","__ignore",33]
[32,/[^?]+/,"__ignore",32]
[33,">","__ignore",24]
[33,"?","__ignore",33]
[33,/[^?>]/,"__ignore",32]
[34,"-","__ignore",35]
[34,/[^-]+/,"__ignore",34]
[35,"-","__ignore",36]
[35,/[^-]/,"__ignore",34]
[36,">","__ignore",31]
[36,/[^>]/,"__ignore",34]
[37,/[a-zA-Z0-9.\-_:;\\,+()]+/,"NAME",38]
[38,">","CT",43]
[38,"/>","ECT",54]
[38,/\s+/,"__ignore",38]
[38,/[a-zA-Z0-9.\-_:;\\,+()]+/,"AT_NAME",39]
[39,"=","__ignore",40]
[39,/\s+/,"__ignore",39]
[40,"\"","__ignore",41]
[40,"'","__ignore",55]
[40,/\s+/,"__ignore",40]
[41,"\"","__ignore",38]
[41,/[^"]+/,"VALUE",42]
[42,"\"","__ignore",38]
[43,"<","OT",37]
[43,"<!--","__ignore",44]
[43,"<?","__ignore",47]
[43,"<![CDATA[","__ignore",49]
[43,"</","OET",52]
[43,/[^<]+/,"CHARDATA",43]
[43,/&#[0-9a-fA-F]+;/,"REFERENCE",43]
[44,"-","__ignore",45]
[44,/[^-]+/,"__ignore",44]
[45,"-","__ignore",46]
[45,/[^-]/,"__ignore",44]
[46,">","__ignore",54]
[46,/[^>]/,"__ignore",44]
[47,"?","__ignore",48]
[47,/[^?]+/,"__ignore",47]
[48,"?","__ignore",48]
[48,">","__ignore",43]
[48,/[^?>]/,"__ignore",47]
[49,"]","__ignore",50]
[49,/[^\]]+/,"CDATA",49]
[50,"]","__ignore",51]
[50,/[^\]]/,"ONE_BRACKET_PLUS",49]
[51,">","__ignore",43]
[51,"]","ONE_BRACKET",51]
[51,/[^>\]]/,"TWO_BRACKETS_PLUS",49]
[52,/[a-zA-Z0-9.\-_:;\\,+()]+/,"NAME",53]
[53,">","CT",54]
[53,/\s+/,"__ignore",53]
[54,/\s*/,"__ignore",43]
[55,"'","__ignore",38]
[55,/[^\']+/,"VALUE",56]
[56,"'","__ignore",38]
)NXMLLEX";

// The names in braces are the keys of kActions, and an action's values follow the right-hand side,
// counted from 0. The lists are right-recursive: the last item starts the list and earlier ones
// are put in front of it, which is why the actions prepend. An empty CDATA section yields no token
// at all, so an element holding nothing else takes the rule without content.
const char kTreeGrammarText[] = R"NXMLGRAM(#ROOT ::= xml_doc
xml_doc ::= element {add_top_element_to_tree_o}
xml_doc ::= prolog element {add_top_element_to_tree_with_prolog_o}
prolog ::= version
prolog ::= version encoding
prolog ::= version standalone
prolog ::= version encoding standalone
version ::= VERSION VERS {add_version_to_tree_o}
encoding ::= ENCODING ENC {add_encoding_to_tree_o}
standalone ::= STANDALONE STAND {add_standalone_to_tree_o}
element ::= empty_elt
element ::= s_tag e_tag {close_elt_without_content_o}
element ::= s_tag content e_tag {close_elt_with_content_o}
empty_elt ::= OT NAME ECT {create_empty_elt_o}
empty_elt ::= OT NAME at_list ECT {create_empty_elt_o}
s_tag ::= OT NAME CT {create_start_tag_o}
s_tag ::= OT NAME at_list CT {create_start_tag_o}
e_tag ::= OET NAME CT {create_end_tag_o}
at_list ::= attr
at_list ::= attr at_list
attr ::= AT_NAME {create_at_name_o}
attr ::= AT_NAME VALUE {create_at_name_value_pair_o}
content ::= CHARDATA {make_single_chardata_content_list_o}
content ::= CHARDATA content_list {prepend_chardata_to_content_list_o}
content ::= content_list
content_list ::= content_list_elt {make_content_elt_into_list_o}
content_list ::= content_list_elt content_list {prepend_elt_to_content_list_o}
content_list_elt ::= m_content
content_list_elt ::= CHARDATA {make_chardata_content_list_elt_o}
m_content ::= element
m_content ::= REFERENCE {make_single_ref_content_list_o}
m_content ::= cdata_list
cdata_list ::= cdata
cdata_list ::= cdata cdata_list {prepend_to_cdata_list_o}
cdata ::= CDATA {make_cdata_cdata_list_o}
cdata ::= ONE_BRACKET {make_one_bracket_cdata_list_o}
cdata ::= ONE_BRACKET_PLUS {make_one_bracket_plus_cdata_list_o}
cdata ::= TWO_BRACKETS_PLUS {make_two_brackets_plus_cdata_list_o}
)NXMLGRAM";

constexpr uint32_t kFileRoom = 1024;   // first capacity of a file's text
const char kOutOfMemory[] = "Out of memory while building the XML document.\n";

// Process-wide and unlocked: creation and deletion belong to start-up and shut-down.
nxml_repository *g_repository = nullptr;
// Create calls not yet matched by a delete call. The repository lives until this returns to 0.
uint32_t g_creations = 0;

// These casts rest on the parser's contract: user is the document given to parse_str_ty, a
// terminal's value is its lexer token, and a nonterminal's value is what its action returned.
// Nothing checks the type, so an index that no longer fits its rule reads the wrong kind of
// object.
nxml_doc *doc_of(void *user) { return static_cast<nxml_doc *>(user); }
const tlex_token *token_of(void *value) { return static_cast<const tlex_token *>(value); }
dt_ntree_node *node_of(void *value) { return static_cast<dt_ntree_node *>(value); }

const char *text_of(void *value) { return get_token_text_nxml(value); }

// A null node from a building step means memory ran out (already reported): stop the parse.
void *checked(void *node)
{
    // The null is still returned, so an action can end with checked(...) and need no error branch
    // of its own.
    if (node == nullptr)
        set_parse_error_from_callback(kOutOfMemory);
    return node;
}

void *add_top_element_to_tree_o(void *user, void **values)
{
    // The element is the whole right-hand side here, hence index 0. The tree takes it over as its
    // top, so the rule itself has no value to pass on.
    if (add_top_element_to_tree(doc_of(user)->tree, node_of(values[0])) == 0)
        set_parse_error_from_callback(kOutOfMemory);
    return nullptr;
}

void *add_top_element_to_tree_with_prolog_o(void *user, void **values)
{
    // The prolog takes index 0 and the element index 1. The prolog's own actions have already
    // written its parts to the document.
    if (add_top_element_to_tree(doc_of(user)->tree, node_of(values[1])) == 0)
        set_parse_error_from_callback(kOutOfMemory);
    return nullptr;
}

void *add_version_to_tree_o(void *user, void **values)
{
    // Index 0 is the keyword token and index 1 the quoted text. The encoding and standalone
    // actions below read their values the same way.
    if (add_version_to_tree(doc_of(user), text_of(values[1])) == 0)
        set_parse_error_from_callback(kOutOfMemory);
    return nullptr;
}

void *add_encoding_to_tree_o(void *user, void **values)
{
    if (add_encoding_to_tree(doc_of(user), text_of(values[1])) == 0)
        set_parse_error_from_callback(kOutOfMemory);
    return nullptr;
}

void *add_standalone_to_tree_o(void *user, void **values)
{
    if (add_standalone_to_tree(doc_of(user), text_of(values[1])) == 0)
        set_parse_error_from_callback(kOutOfMemory);
    return nullptr;
}

// A mismatch has stopped the parse already; any other refusal is a memory failure.
void *close_element(nxml_doc *doc, void *start_tag, void *content, void *end_tag)
{
    // The call answers 0 both for mismatched names and for lack of memory, so the names are
    // compared to tell the two apart. For a start tag "a" closed by "b" they differ and the error
    // already set stays; for "a" closed by "a" the refusal can only be memory.
    if (close_nxml_elt(doc, doc->tree, node_of(start_tag), node_of(content), token_of(end_tag)) == 0 &&
        strcmp(get_name_dt_ntree_node(node_of(start_tag)), text_of(end_tag)) == 0)
        set_parse_error_from_callback(kOutOfMemory);
    // This pointer is the element's value from here on: the content's node if there was content,
    // else the start tag's. The parent's content list or the top-element action receives it.
    return content != nullptr ? content : start_tag;
}

void *close_elt_without_content_o(void *user, void **values)
{
    // A null content marks an element whose end tag follows its start tag directly.
    return close_element(doc_of(user), values[0], nullptr, values[1]);
}

void *close_elt_with_content_o(void *user, void **values)
{
    return close_element(doc_of(user), values[0], values[1], values[2]);
}

void *create_empty_elt_o(void *user, void **values)
{
    nxml_doc *doc = doc_of(user);
    // NAME is at index 1 with or without an attribute list. The attributes are not taken from
    // values: their actions return null and store them in the engine, which is why the engine is
    // passed along with the name.
    return checked(create_nxml_empty_elt(doc->tree, text_of(values[1]), doc->engine));
}

void *create_start_tag_o(void *user, void **values)
{
    nxml_doc *doc = doc_of(user);
    // As for an empty element, the attributes reach the node through the engine. The returned node
    // waits as the start tag's value until close_element gets it.
    return checked(create_start_tag(doc->tree, text_of(values[1]), doc->engine));
}

// The value is the NAME token and not a tree node. close_element relies on this when it reads the
// end tag as a token and compares its text.
void *create_end_tag_o(void *, void **values) { return values[1]; }

void *create_at_name_o(void *user, void **values)
{
    // This rule serves a name without any value and also an empty value. For b="" the lexer goes
    // from the opening quote straight to the closing one and produces no VALUE token, so both
    // forms are stored with an empty string.
    if (create_nxml_attr(doc_of(user)->engine, text_of(values[0]), "") == 0)
        set_parse_error_from_callback(kOutOfMemory);
    return nullptr;
}

void *create_at_name_value_pair_o(void *user, void **values)
{
    // The quotes are consumed by the lexer as ignored text, so the value at index 1 is what stands
    // between them.
    if (create_nxml_attr(doc_of(user)->engine, text_of(values[0]), text_of(values[1])) == 0)
        set_parse_error_from_callback(kOutOfMemory);
    return nullptr;
}

void *make_single_chardata_content_list_o(void *user, void **values)
{
    // Used when the character data is the element's entire content; the returned node becomes the
    // content handed to close_element.
    return checked(make_single_chardata_content_list(doc_of(user)->tree, token_of(values[0])));
}

void *prepend_chardata_to_content_list_o(void *user, void **values)
{
    // The content that follows is already a list at index 1, and the leading text is put in front
    // of it.
    return checked(prepend_chardata_to_content_list(doc_of(user)->tree, token_of(values[0]), node_of(values[1])));
}

void *make_content_elt_into_list_o(void *user, void **values)
{
    nxml_doc *doc = doc_of(user);
    // An item entering the content list can gain no more CDATA pieces, so its run is completed
    // here, before it is linked. The call is made for every kind of item, and an answer of 0 is
    // treated as lack of memory.
    if (finish_cdata_run_nxml_engine(doc->engine, node_of(values[0])) == 0)
        return checked(nullptr);
    return checked(make_content_elt_into_list(doc->tree, node_of(values[0])));
}

void *prepend_elt_to_content_list_o(void *user, void **values)
{
    nxml_doc *doc = doc_of(user);
    // The same completion for an item with others after it. Those went through one of these two
    // actions earlier, as the list grows from its end, so only the new front item needs it.
    if (finish_cdata_run_nxml_engine(doc->engine, node_of(values[0])) == 0)
        return checked(nullptr);
    return checked(prepend_elt_to_content_list(doc->tree, node_of(values[0]), node_of(values[1])));
}

void *make_chardata_content_list_elt_o(void *user, void **values)
{
    // The kind is stored with the node so that later readers can tell character data, which keeps
    // its references as written, from CDATA.
    return checked(create_content_list_elt(doc_of(user)->tree, token_of(values[0]), NXML_KIND_CHARDATA));
}

void *make_single_ref_content_list_o(void *user, void **values)
{
    return checked(create_content_list_elt(doc_of(user)->tree, token_of(values[0]), NXML_KIND_REFERENCE));
}

void *prepend_to_cdata_list_o(void *user, void **values)
{
    // A section arrives in several pieces because the lexer stops at each "]". "a]b" gives a CDATA
    // token "a" and a ONE_BRACKET_PLUS token "b", which this rule joins into one run. Sections
    // that directly follow one another also form a single run, since their delimiters yield no
    // tokens.
    return checked(prepend_to_cdata_list(doc_of(user)->engine, node_of(values[0]), node_of(values[1])));
}

// The brackets of a piece's prefix were read by the lexer before its token began.
template <const char *Prefix, uint32_t Before>
void *make_cdata_o(void *user, void **values)
{
    nxml_doc *doc = doc_of(user);
    // Prefix is the text to restore in front of the token and Before the number of source bytes by
    // which the piece starts earlier than the token. For "x]]y" the second token is just "y"; with
    // "]]" and 2 the piece becomes "]]y" and starts at the first bracket.
    return checked(make_cdata_list_elt(doc->tree, token_of(values[0]), Prefix, Before, doc->engine));
}

// Named arrays are needed because a string literal cannot be a template argument.
const char kNoBracket[] = "";
const char kOneBracket[] = "]";
const char kTwoBrackets[] = "]]";

// Each name must match the one in the braces of kTreeGrammarText, so renaming an action means
// changing both places. The four CDATA entries share one template and differ only in the bracket
// text and the offset.
const lang_action kActions[] = {
    {"add_top_element_to_tree_o", add_top_element_to_tree_o},
    {"add_top_element_to_tree_with_prolog_o", add_top_element_to_tree_with_prolog_o},
    {"add_version_to_tree_o", add_version_to_tree_o},
    {"add_encoding_to_tree_o", add_encoding_to_tree_o},
    {"add_standalone_to_tree_o", add_standalone_to_tree_o},
    {"close_elt_without_content_o", close_elt_without_content_o},
    {"close_elt_with_content_o", close_elt_with_content_o},
    {"create_empty_elt_o", create_empty_elt_o},
    {"create_start_tag_o", create_start_tag_o},
    {"create_end_tag_o", create_end_tag_o},
    {"create_at_name_o", create_at_name_o},
    {"create_at_name_value_pair_o", create_at_name_value_pair_o},
    {"make_single_chardata_content_list_o", make_single_chardata_content_list_o},
    {"prepend_chardata_to_content_list_o", prepend_chardata_to_content_list_o},
    {"make_content_elt_into_list_o", make_content_elt_into_list_o},
    {"prepend_elt_to_content_list_o", prepend_elt_to_content_list_o},
    {"make_chardata_content_list_elt_o", make_chardata_content_list_elt_o},
    {"make_single_ref_content_list_o", make_single_ref_content_list_o},
    {"prepend_to_cdata_list_o", prepend_to_cdata_list_o},
    {"make_cdata_cdata_list_o", make_cdata_o<kNoBracket, 0>},
    // A "]" read after "]]": of the three brackets the first is text and the last two may
    // yet close the section, so the text's bracket sits two bytes before the token.
    {"make_one_bracket_cdata_list_o", make_cdata_o<kNoBracket, 2>},
    {"make_one_bracket_plus_cdata_list_o", make_cdata_o<kOneBracket, 1>},
    {"make_two_brackets_plus_cdata_list_o", make_cdata_o<kTwoBrackets, 2>},
};

// Lends the language repository's expression grammar to the engine that builds the XML
// repository, at start-up only: the grammar's use count is shared by every thread.
void lend_regex_grammar(treg_engine *engine)
{
    parse_repository *languages = get_parse_repository();
    // An engine that already has a grammar keeps it. When the language repository or its grammar
    // is not there, the engine is left as it was.
    if (engine != nullptr && engine->grammar == nullptr && languages != nullptr && languages->ty_regex != nullptr)
        set_ty_treg_engine(engine, languages->ty_regex);
}

}   // namespace

// The text has static storage; callers must not free it.
const char *get_tree_grammar_text_nxml() { return kTreeGrammarText; }

tlex *build_tlex_nxml(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    // The lexer is compiled anew on each call. get_lexer_nxml_repository is the entry that shares
    // one.
    return string_to_tlex_obj(kLexerText, engine);
}

tlex *get_lexer_nxml_repository(treg_engine *engine)
{
    nxml_repository *repository = get_nxml_repository();
    tlex *lexer = repository != nullptr ? repository->lexer : nullptr;
    // Either way the caller receives one use and must give it back with rm_tlex. A shared lexer is
    // counted up for that; the count is a plain number, so this belongs to start-up or to a single
    // thread.
    if (lexer != nullptr) {
        lexer->count++;
        return lexer;
    }
    lexer = build_tlex_nxml(engine);   // comes with our use
    if (lexer != nullptr && repository != nullptr) {
        repository->lexer = lexer;
        // A new lexer now has two uses, the repository's and the caller's. Without this step the
        // caller's release would free the lexer the repository still points to.
        lexer->count++;
    }
    return lexer;
}

ty *build_grammar_nxml(const char *text, int (*bind)(ty *), ty *nxml_repository::*member, treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    // The lexer comes from the repository when one exists, so grammars built through here share
    // it. member selects the repository slot and bind the actions that go with the text.
    ty *grammar = lang_compile_grammar(text, get_lexer_nxml_repository(engine), engine);
    if (grammar == nullptr)
        return nullptr;
    grammar->count = 1;   // the caller's use
    if (bind(grammar) == 0) {   // memory ran out (reported): no grammar without its actions
        rm_ty(grammar, 0);
        return nullptr;
    }
    nxml_repository *repository = get_nxml_repository();
    if (repository != nullptr) {
        // Any grammar already in the slot loses the repository's use before the new one replaces
        // it. The new grammar then has a count of 2, one for the slot and one for the caller;
        // without a repository it stays at 1.
        rm_ty(repository->*member, 0);
        repository->*member = grammar;
        grammar->count++;
    }
    return grammar;
}

int set_ty_nxml_callbacks(ty *grammar)
{
    // The answer 0 makes build_grammar_nxml discard the grammar, so a half-bound one is never
    // stored.
    return lang_bind_actions(grammar, kActions, std::size(kActions), nullptr);
}

ty *build_ty_nxml(treg_engine *engine)
{
    // The result carries a use that the caller must release with rm_ty, even when the repository
    // keeps the grammar as well.
    return build_grammar_nxml(kTreeGrammarText, set_ty_nxml_callbacks, &nxml_repository::tree_grammar, engine);
}

ty *get_grammar_nxml_repository(ty *nxml_repository::*member, ty *(*build)(treg_engine *), treg_engine *engine,
                                int *owned)
{
    // A stored grammar is borrowed, not counted: parsing threads share the repository and
    // must not write to it.
    *owned = 0;
    // member and build must belong together: if the builder stored into another slot, this lookup
    // would keep missing and each call would compile again.
    nxml_repository *repository = get_nxml_repository();
    if (repository != nullptr && repository->*member != nullptr)
        return repository->*member;
    *owned = 1;
    // The caller gets its own use along with owned set to 1. The result may be null, so it has to
    // be tested before it is kept.
    return build(engine);   // stored in the repository by the builder when there is one
}

int parse_doc_nxml(nxml_doc *doc, const char *text, nxml_engine *engine)
{
    if (doc == nullptr || text == nullptr || engine == nullptr)
        return 0;
    int owned = 0;
    // The engine's own grammar is tried first, then the repository's, and only then is one
    // compiled.
    ty *grammar = engine->tree_grammar;
    if (grammar == nullptr) {
        grammar = get_grammar_nxml_repository(&nxml_repository::tree_grammar, build_ty_nxml, engine->treg, &owned);
        if (grammar == nullptr)
            return 0;
        // Only a grammar that comes with a use is kept in the engine. A borrowed one is looked up
        // again at each parse, because the engine holds no count that would keep it alive once the
        // repository is deleted.
        if (owned != 0)
            engine->tree_grammar = grammar;   // compiling it costs far more than a parse
    }
    // The engine of the last parse may be freed by now: attach this one before clearing.
    doc->engine = engine;
    // The old content is gone from here on, even if the new text then fails to parse.
    clear_nxml_doc(doc);   // clears the engine's scratch too
    if (has_top_nxml_doc(doc) == 0)   // memory ran out clearing it (already reported)
        return 0;
    // The document is passed as the user pointer that doc_of gives back to the actions. Any answer
    // other than 1 becomes 0, so callers see just the two values.
    return parse_str_ty(doc, text, grammar, get_ty_engine_treg_engine(engine->treg)) == 1 ? 1 : 0;
}

int parse_doc_from_file_nxml(nxml_doc *doc, const char *path, nxml_engine *engine)
{
    if (doc == nullptr || path == nullptr || engine == nullptr)
        return 0;
    d_string *text = init_d_string(kFileRoom);
    if (text == nullptr)
        return 0;
    // A file that load_text_nxml refuses never reaches the parser, and the document then keeps its
    // earlier content.
    const int result = load_text_nxml(text, path) != 0 ? parse_doc_nxml(doc, get_buff_d_string(text), engine) : 0;
    free_d_string(text);
    return result;
}

int load_text_nxml(d_string *out, const char *path)
{
    if (out == nullptr || path == nullptr || load_filename_d_string_2(out, path) == 0)
        return 0;
    // The parser gets a plain C string and would stop at a zero byte inside the file. Comparing
    // the two lengths catches that: 10 bytes with a zero at offset 4 give 4 against 10, and the
    // answer is 0. An empty file passes with 0 on both sides. On a refusal out still holds what
    // was loaded.
    return strlen(get_buff_d_string(out)) == last_c_d_string(out) ? 1 : 0;
}

// Zeroed memory means empty slots, a count of 0 and owner 0, which is the owner
// delete_nxml_repository passes. Null when memory runs out.
nxml_repository *init_nxml_repository() { return static_cast<nxml_repository *>(qv_alloc0(sizeof(nxml_repository))); }

void rm_nxml_repository(nxml_repository *repository, int32_t owner)
{
    // A call with another owner changes nothing.
    if (repository == nullptr || repository->owner != owner)
        return;
    // A count of 0, as a new repository has, and a count of 1 both mean the last use, so either
    // one frees it.
    if (repository->count > 1) {
        repository->count--;
        return;
    }
    // This gives back the repository's uses of its two grammars and its lexer; the struct itself
    // is freed after them, since they are reached through it.
    rm_ty(repository->tree_grammar, owner);
    rm_ty(repository->sax_grammar, owner);
    rm_tlex(repository->lexer, owner);
    qv_free(repository);
}

// Null before the first creation and after the last deletion, so callers must test it. The pointer
// is borrowed and no use is counted.
nxml_repository *get_nxml_repository() { return g_repository; }

int create_nxml_repository()
{
    // Each call is counted, including repeated ones and one that ran out of memory, and so needs
    // its own delete call. If an earlier attempt left no repository, this one tries again.
    if (g_creations++ > 0 && g_repository != nullptr)
        return 1;
    nxml_repository *repository = init_nxml_repository();
    if (repository == nullptr)
        return 1;   // no repository: every parse builds its own
    g_repository = repository;   // published first: the builders store into it
    treg_engine *engine = init_treg_engine();
    // Without an engine the repository stays published but empty, and get_grammar_nxml_repository
    // fills a slot when it is first needed.
    if (engine != nullptr) {
        // The grammar is lent before anything is built, because the lexer's patterns are compiled
        // with this engine.
        lend_regex_grammar(engine);
        // Building the lexer first lets build_ty_nxml find it in the repository. The uses returned
        // by these calls are released at once, which leaves the repository's own; the engine was
        // needed only for building.
        tlex *lexer = get_lexer_nxml_repository(engine);
        rm_tlex(lexer, 0);
        rm_ty(build_ty_nxml(engine), 0);
        rm_ty(build_ty_nxml_sax(engine), 0);
        rm_treg_engine(engine, 0);
    }
    return 1;
}

int delete_nxml_repository()
{
    // A delete call without a matching create call answers 0 and leaves the counter from wrapping
    // below zero.
    if (g_creations == 0)
        return 0;
    // Earlier delete calls only count down. The last one frees the repository and clears the
    // pointer, so that get_nxml_repository gives no dangling address and a later create call
    // builds a new one.
    if (--g_creations == 0) {
        rm_nxml_repository(g_repository, 0);
        g_repository = nullptr;
    }
    return 1;
}
