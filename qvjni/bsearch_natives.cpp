// com.corvane.qmorph.ParsedBsearchEngine and ParsedBsearch: the BSEARCH node pool and the
// nodes Java programs read, edit, clone and write back as text.
#include <jni.h>

#include "node_natives.h"
#include "qvix/qlang/parsed_bsearch.h"

namespace {

struct bsearch_traits {
    using pool_t = parsed_bsearch_engine;
    using node_t = parsed_bsearch;
    static constexpr const char *pool_field = PARSED_BSEARCH_ENGINE_FIELD;
    static constexpr const char *node_field = PARSED_BSEARCH_FIELD;
    static constexpr const char *node_class = PARSED_BSEARCH_CLASS;
    static constexpr auto get = get_parsed_bsearch_parsed_bsearch_engine;
    static constexpr auto release = release_parsed_bsearch_parsed_bsearch_engine;
    static constexpr auto release_recursively = release_parsed_bsearch_recursively_parsed_bsearch_engine;
    static constexpr auto clone = clone_parsed_bsearch;
    static constexpr auto add_child = add_child_parsed_bsearch;
    static constexpr auto count = get_number_of_children_parsed_bsearch;
    static constexpr auto child = get_child_parsed_bsearch;
};

parsed_bsearch *bsearch_of(JNIEnv *env, jobject object)
{
    return node_of<bsearch_traits>(env, object);
}

}   // namespace

extern "C" {

// ---------------------------------------------------------------- ParsedBsearchEngine

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedBsearchEngine_init(JNIEnv *env, jobject self)
{
    init_jni_native(env, self, PARSED_BSEARCH_ENGINE_FIELD, init_parsed_bsearch_engine(), free_parsed_bsearch_engine);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedBsearchEngine_free(JNIEnv *env, jobject self)
{
    free_jni_native<parsed_bsearch_engine>(env, self, PARSED_BSEARCH_ENGINE_FIELD, free_parsed_bsearch_engine);
}

JNIEXPORT jobject JNICALL Java_com_corvane_qmorph_ParsedBsearchEngine_getParsedBsearch(JNIEnv *env, jobject self)
{
    return get_node_native<bsearch_traits>(env, self);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedBsearchEngine_releaseParsedBsearch(JNIEnv *env, jobject self,
                                                                                        jobject node)
{
    release_node_native<bsearch_traits>(env, self, node, false);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedBsearchEngine_releaseParsedBsearchRecursively(JNIEnv *env,
                                                                                                   jobject self,
                                                                                                   jobject node)
{
    release_node_native<bsearch_traits>(env, self, node, true);
}

// ---------------------------------------------------------------- ParsedBsearch

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedBsearch_clear(JNIEnv *env, jobject self)
{
    if (parsed_bsearch *node = bsearch_of(env, self))
        clear_parsed_bsearch(node);
}

JNIEXPORT jobject JNICALL Java_com_corvane_qmorph_ParsedBsearch_clone(JNIEnv *env, jobject self, jboolean deep,
                                                                     jobject pool)
{
    return clone_node_native<bsearch_traits>(env, self, deep, pool);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedBsearch_setType(JNIEnv *env, jobject self, jint type)
{
    if (parsed_bsearch *node = bsearch_of(env, self))
        set_type_parsed_bsearch(node, type);
}

JNIEXPORT jint JNICALL Java_com_corvane_qmorph_ParsedBsearch_getType(JNIEnv *env, jobject self)
{
    parsed_bsearch *node = bsearch_of(env, self);
    return node != nullptr ? get_type_parsed_bsearch(node) : 0;
}

JNIEXPORT jint JNICALL Java_com_corvane_qmorph_ParsedBsearch_isATerm(JNIEnv *env, jobject self)
{
    parsed_bsearch *node = bsearch_of(env, self);
    return node != nullptr && is_a_term_parsed_bsearch(node) ? 1 : 0;
}

JNIEXPORT jint JNICALL Java_com_corvane_qmorph_ParsedBsearch_isAnExpression(JNIEnv *env, jobject self)
{
    parsed_bsearch *node = bsearch_of(env, self);
    return node != nullptr && is_an_expression_parsed_bsearch(node) ? 1 : 0;
}

JNIEXPORT jint JNICALL Java_com_corvane_qmorph_ParsedBsearch_isAnExpressionWithANumericArgument(JNIEnv *env,
                                                                                                jobject self)
{
    parsed_bsearch *node = bsearch_of(env, self);
    return node != nullptr && is_an_expression_with_a_numeric_argument_parsed_bsearch(node) ? 1 : 0;
}

JNIEXPORT jstring JNICALL Java_com_corvane_qmorph_ParsedBsearch_getOperatorName(JNIEnv *env, jobject self)
{
    parsed_bsearch *node = bsearch_of(env, self);
    return node != nullptr ? new_jni_string(env, get_operator_name_parsed_bsearch(node)) : nullptr;
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedBsearch_setTerm(JNIEnv *env, jobject self, jstring term)
{
    set_text_native(env, bsearch_of(env, self), term, set_term_parsed_bsearch);
}

JNIEXPORT jstring JNICALL Java_com_corvane_qmorph_ParsedBsearch_getTerm(JNIEnv *env, jobject self)
{
    parsed_bsearch *node = bsearch_of(env, self);
    return node != nullptr ? new_jni_string(env, get_term_parsed_bsearch(node)) : nullptr;
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedBsearch_setField(JNIEnv *env, jobject self, jstring field)
{
    set_text_native(env, bsearch_of(env, self), field, set_field_parsed_bsearch);
}

JNIEXPORT jstring JNICALL Java_com_corvane_qmorph_ParsedBsearch_getField(JNIEnv *env, jobject self)
{
    parsed_bsearch *node = bsearch_of(env, self);
    return node != nullptr ? new_jni_string(env, get_field_parsed_bsearch(node)) : nullptr;
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedBsearch_setNumericArgument(JNIEnv *env, jobject self,
                                                                                jint value)
{
    if (parsed_bsearch *node = bsearch_of(env, self))
        set_numeric_argument_parsed_bsearch(node, value);
}

JNIEXPORT jint JNICALL Java_com_corvane_qmorph_ParsedBsearch_getNumericArgument(JNIEnv *env, jobject self)
{
    parsed_bsearch *node = bsearch_of(env, self);
    return node != nullptr ? get_numeric_argument_parsed_bsearch(node) : PARSED_BSEARCH_NO_NUMBER;
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedBsearch_addChild(JNIEnv *env, jobject self, jobject child)
{
    add_child_native<bsearch_traits>(env, self, child);
}

JNIEXPORT jint JNICALL Java_com_corvane_qmorph_ParsedBsearch_getNumberOfChildren(JNIEnv *env, jobject self)
{
    return count_children_native<bsearch_traits>(env, self);
}

JNIEXPORT jobject JNICALL Java_com_corvane_qmorph_ParsedBsearch_getChild(JNIEnv *env, jobject self, jint index)
{
    return get_child_native<bsearch_traits>(env, self, index);
}

JNIEXPORT jstring JNICALL Java_com_corvane_qmorph_ParsedBsearch_toString(JNIEnv *env, jobject self)
{
    return to_string_native<parsed_bsearch>(env, self, PARSED_BSEARCH_FIELD, to_string_parsed_bsearch);
}

}   // extern "C"
