// The parsers of the three query syntaxes and their work states, for Java programs: init and
// free of each, and the parse natives that turn a query text into nodes of a pool (bsearch,
// mipoquery) or terms of a list (squery).
#include <jni.h>

#include "native_objects.h"
#include "qvix/qlang/parsed_bsearch.h"
#include "qvix/qlang/parsed_mipoquery.h"
#include "qvix/qlang/parsed_squery.h"

namespace {

// parse...(text, pool, work) of a tree syntax: the root in a new wrapper of node_class, or
// null after "message" when the text does not parse.
template <class Parser, class Pool, class State, class Parse, class Release>
jobject parse_tree_native(JNIEnv *env, jobject self, jstring text, jobject pool_object, jobject work,
                          const char *node_class, const char *node_field, const char *pool_field,
                          const char *parser_field, const char *state_field, const char *message, Parse parse,
                          Release release)
{
    // The class lookup comes first, so when it fails the function can leave with nothing to undo:
    // no text has been taken and no node has left the pool.
    jni_wrapper_class wrapper;
    if (!find_jni_wrapper_class(env, node_class, node_field, wrapper))
        return nullptr;
    // Stays null on each path that does not reach the wrapping, so the single exit below serves a
    // missing handle, an unreadable text and a failed parse alike.
    jobject result = nullptr;
    // The handles are fetched in a chain, parser, then pool, then state, each one only if the one
    // before it was found. The single test of state below therefore stands for all three, and no
    // further lookup is tried once one has failed.
    auto *parser = get_native<Parser>(env, self, parser_field);
    auto *pool = parser != nullptr ? get_native<Pool>(env, pool_object, pool_field) : nullptr;
    auto *state = pool != nullptr ? get_native<State>(env, work, state_field) : nullptr;
    if (state != nullptr) {
        // The text is held for the whole block because parse reads it through a bare pointer; it
        // has to outlive the call.
        jni_utf_chars chars(env, text);
        if (chars.get() != nullptr) {
            // The second argument is a null pointer of whatever type parse returns. decltype only
            // names that type and does not run the parse, so one template serves both
            // parsed_bsearch and parsed_mipoquery roots.
            auto *root = run_jni_native(env, static_cast<decltype(parse(chars.get(), pool, parser, state))>(nullptr),
                                        [&] { return parse(chars.get(), pool, parser, state); });
            // The release lambda carries the pool because the nodes came out of it: a tree that
            // ends up without a Java wrapper has to go back there, starting from its root, or its
            // nodes would stay taken.
            result = wrap_made_jni_native(env, wrapper, root, message, [&](auto *tree) { release(pool, tree); });
        }
    }
    // Pairs with the lookup at the top. A return added between the two would skip it.
    free_jni_wrapper_class(env, wrapper);
    return result;
}

}   // namespace

extern "C" {

// ---------------------------------------------------------------- work states

JNIEXPORT void JNICALL Java_com_corvane_qmorph_BsearchParserEngine_init(JNIEnv *env, jobject self)
{
    // The engine is made before the helper runs, since it is an argument. Its own free function
    // goes along, so the helper has the means to dispose of an engine that it cannot store in the
    // field.
    init_jni_native(env, self, BSEARCH_PARSER_ENGINE_FIELD, init_bsearch_parser_engine(), free_bsearch_parser_engine);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_BsearchParserEngine_free(JNIEnv *env, jobject self)
{
    // The native type is bsearch_syntax_engine although the field and the functions say parser
    // engine. parseBsearch reads this field as the same type, and the two must stay in step,
    // because the type is chosen separately at each use of the field.
    free_jni_native<bsearch_syntax_engine>(env, self, BSEARCH_PARSER_ENGINE_FIELD, free_bsearch_parser_engine);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_SqueryParserEngine_init(JNIEnv *env, jobject self)
{
    // A squery state goes only with parseSquery: each syntax keeps its state under its own field
    // constant, and the parse native looks it up by that constant.
    init_jni_native(env, self, SQUERY_PARSER_ENGINE_FIELD, init_squery_parser_engine(), free_squery_parser_engine);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_SqueryParserEngine_free(JNIEnv *env, jobject self)
{
    free_jni_native<squery_parser_engine>(env, self, SQUERY_PARSER_ENGINE_FIELD, free_squery_parser_engine);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_MipoqueryParserEngine_init(JNIEnv *env, jobject self)
{
    // The state sits in a Java object of its own and is passed to each parse call, so a program
    // must run this init as well as the parser's before its first parseMipoquery.
    init_jni_native(env, self, MIPOQUERY_PARSER_ENGINE_FIELD, init_mipoquery_parser_engine(),
                    free_mipoquery_parser_engine);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_MipoqueryParserEngine_free(JNIEnv *env, jobject self)
{
    free_jni_native<mipoquery_parser_engine>(env, self, MIPOQUERY_PARSER_ENGINE_FIELD, free_mipoquery_parser_engine);
}

// ---------------------------------------------------------------- parsers

JNIEXPORT void JNICALL Java_com_corvane_qmorph_BsearchParser_init(JNIEnv *env, jobject self)
{
    // The parser and its work state use two different field constants, BSEARCH_PARSER_FIELD here
    // and BSEARCH_PARSER_ENGINE_FIELD for the state. Swapping them would make the lookups in
    // parseBsearch ask for the wrong field.
    init_jni_native(env, self, BSEARCH_PARSER_FIELD, init_bsearch_parser(), free_bsearch_parser);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_BsearchParser_free(JNIEnv *env, jobject self)
{
    free_jni_native<bsearch_parser>(env, self, BSEARCH_PARSER_FIELD, free_bsearch_parser);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_SqueryParser_init(JNIEnv *env, jobject self)
{
    init_jni_native(env, self, SQUERY_PARSER_FIELD, init_squery_parser(), free_squery_parser);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_SqueryParser_free(JNIEnv *env, jobject self)
{
    // Frees the parser alone. The list and the work state given to parseSquery belong to other
    // Java objects and have their own free natives.
    free_jni_native<squery_parser>(env, self, SQUERY_PARSER_FIELD, free_squery_parser);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_MipoqueryParser_init(JNIEnv *env, jobject self)
{
    init_jni_native(env, self, MIPOQUERY_PARSER_FIELD, init_mipoquery_parser(), free_mipoquery_parser);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_MipoqueryParser_free(JNIEnv *env, jobject self)
{
    free_jni_native<mipoquery_parser>(env, self, MIPOQUERY_PARSER_FIELD, free_mipoquery_parser);
}

// ---------------------------------------------------------------- parsing

JNIEXPORT jobject JNICALL Java_com_corvane_qmorph_BsearchParser_parseBsearch(JNIEnv *env, jobject self, jstring text,
                                                                            jobject pool, jobject work)
{
    // The explicit template arguments are parser, pool and work state, in that order; the types of
    // the parse and release functions are deduced. Field names travel as plain strings, so the
    // compiler cannot notice one paired with the wrong native type.
    return parse_tree_native<bsearch_parser, parsed_bsearch_engine, bsearch_syntax_engine>(
        env, self, text, pool, work, PARSED_BSEARCH_CLASS, PARSED_BSEARCH_FIELD, PARSED_BSEARCH_ENGINE_FIELD,
        BSEARCH_PARSER_FIELD, BSEARCH_PARSER_ENGINE_FIELD, "Cannot parse bsearch.", parse_bsearch,
        release_parsed_bsearch_recursively_parsed_bsearch_engine);
}

JNIEXPORT jobject JNICALL Java_com_corvane_qmorph_MipoqueryParser_parseMipoquery(JNIEnv *env, jobject self,
                                                                                jstring text, jobject pool,
                                                                                jobject work)
{
    // Takes the same path as parseBsearch with the mipoquery types. The release function must be
    // the one of the mipoquery pool, since the root's nodes come from there.
    return parse_tree_native<mipoquery_parser, parsed_mipoquery_engine, mipoquery_parser_engine>(
        env, self, text, pool, work, PARSED_MIPOQUERY_CLASS, PARSED_MIPOQUERY_FIELD, PARSED_MIPOQUERY_ENGINE_FIELD,
        MIPOQUERY_PARSER_FIELD, MIPOQUERY_PARSER_ENGINE_FIELD, "Cannot parse mipoquery.", parse_mipoquery,
        release_parsed_mipoquery_recursively_parsed_mipoquery_engine);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_SqueryParser_parseSquery(JNIEnv *env, jobject self, jstring text,
                                                                       jobject list_object, jobject work)
{
    // Looked up in the same chained way as in parse_tree_native. There is no wrapper class to
    // find, because the result goes into the list that the caller already holds.
    auto *parser = get_native<squery_parser>(env, self, SQUERY_PARSER_FIELD);
    auto *list = parser != nullptr ? get_native<parsed_squery>(env, list_object, PARSED_SQUERY_FIELD) : nullptr;
    auto *state = list != nullptr ? get_native<squery_parser_engine>(env, work, SQUERY_PARSER_ENGINE_FIELD) : nullptr;
    if (state == nullptr)
        return;
    jni_utf_chars chars(env, text);
    if (chars.get() == nullptr)
        return;
    // Only 1 counts as success. The 0 given to run_jni_native stands in for a call that yields no
    // result, so that case lands here too. The general message is thrown only when nothing is
    // pending: a 0 with an exception already raised keeps that more exact exception, a 0 without
    // one gives "Cannot parse squery."
    if (run_jni_native(env, 0, [&] { return parse_squery(chars.get(), list, parser, state); }) != 1 &&
        !env->ExceptionCheck())
        throw_qmorph_exception(env, "Cannot parse squery.");
}

}   // extern "C"
