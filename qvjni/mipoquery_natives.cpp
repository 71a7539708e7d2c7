// com.corvane.qmorph.ParsedMipoqueryEngine and ParsedMipoquery: the mipoquery node pool and
// the nodes Java programs read, edit, clone and write back as text.
#include <jni.h>

#include "node_natives.h"
#include "qvix/qlang/parsed_mipoquery.h"

namespace {

struct mipoquery_traits {
    using pool_t = parsed_mipoquery_engine;
    using node_t = parsed_mipoquery;
    static constexpr const char *pool_field = PARSED_MIPOQUERY_ENGINE_FIELD;
    static constexpr const char *node_field = PARSED_MIPOQUERY_FIELD;
    static constexpr const char *node_class = PARSED_MIPOQUERY_CLASS;
    static constexpr auto get = get_parsed_mipoquery_parsed_mipoquery_engine;
    static constexpr auto release = release_parsed_mipoquery_parsed_mipoquery_engine;
    static constexpr auto release_recursively = release_parsed_mipoquery_recursively_parsed_mipoquery_engine;
    static constexpr auto clone = clone_parsed_mipoquery;
    static constexpr auto add_child = add_child_parsed_mipoquery;
    static constexpr auto count = get_number_of_children_parsed_mipoquery;
    static constexpr auto child = get_child_parsed_mipoquery;
};

parsed_mipoquery *mipoquery_of(JNIEnv *env, jobject object)
{
    return node_of<mipoquery_traits>(env, object);
}

}   // namespace

extern "C" {

// ---------------------------------------------------------------- ParsedMipoqueryEngine

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedMipoqueryEngine_init(JNIEnv *env, jobject self)
{
    init_jni_native(env, self, PARSED_MIPOQUERY_ENGINE_FIELD, init_parsed_mipoquery_engine(),
                    free_parsed_mipoquery_engine);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedMipoqueryEngine_free(JNIEnv *env, jobject self)
{
    free_jni_native<parsed_mipoquery_engine>(env, self, PARSED_MIPOQUERY_ENGINE_FIELD, free_parsed_mipoquery_engine);
}

JNIEXPORT jobject JNICALL Java_com_corvane_qmorph_ParsedMipoqueryEngine_getParsedMipoquery(JNIEnv *env,
                                                                                           jobject self)
{
    return get_node_native<mipoquery_traits>(env, self);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedMipoqueryEngine_releaseParsedMipoquery(JNIEnv *env,
                                                                                            jobject self,
                                                                                            jobject node)
{
    release_node_native<mipoquery_traits>(env, self, node, false);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedMipoqueryEngine_releaseParsedMipoqueryRecursively(
    JNIEnv *env, jobject self, jobject node)
{
    release_node_native<mipoquery_traits>(env, self, node, true);
}

// ---------------------------------------------------------------- ParsedMipoquery

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedMipoquery_clear(JNIEnv *env, jobject self)
{
    if (parsed_mipoquery *node = mipoquery_of(env, self))
        clear_parsed_mipoquery(node);
}

JNIEXPORT jobject JNICALL Java_com_corvane_qmorph_ParsedMipoquery_clone(JNIEnv *env, jobject self, jboolean deep,
                                                                       jobject pool)
{
    return clone_node_native<mipoquery_traits>(env, self, deep, pool);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedMipoquery_setType(JNIEnv *env, jobject self, jint type)
{
    if (parsed_mipoquery *node = mipoquery_of(env, self))
        set_type_parsed_mipoquery(node, type);
}

JNIEXPORT jint JNICALL Java_com_corvane_qmorph_ParsedMipoquery_getType(JNIEnv *env, jobject self)
{
    parsed_mipoquery *node = mipoquery_of(env, self);
    return node != nullptr ? get_type_parsed_mipoquery(node) : 0;
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedMipoquery_setTerm(JNIEnv *env, jobject self, jstring term)
{
    set_text_native(env, mipoquery_of(env, self), term, set_term_parsed_mipoquery);
}

JNIEXPORT jstring JNICALL Java_com_corvane_qmorph_ParsedMipoquery_getTerm(JNIEnv *env, jobject self)
{
    parsed_mipoquery *node = mipoquery_of(env, self);
    return node != nullptr ? new_jni_string(env, get_term_parsed_mipoquery(node)) : nullptr;
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedMipoquery_addChild(JNIEnv *env, jobject self, jobject child)
{
    add_child_native<mipoquery_traits>(env, self, child);
}

JNIEXPORT jint JNICALL Java_com_corvane_qmorph_ParsedMipoquery_getNumberOfChildren(JNIEnv *env, jobject self)
{
    return count_children_native<mipoquery_traits>(env, self);
}

JNIEXPORT jobject JNICALL Java_com_corvane_qmorph_ParsedMipoquery_getChild(JNIEnv *env, jobject self, jint index)
{
    return get_child_native<mipoquery_traits>(env, self, index);
}

JNIEXPORT jstring JNICALL Java_com_corvane_qmorph_ParsedMipoquery_toString(JNIEnv *env, jobject self)
{
    return to_string_native<parsed_mipoquery>(env, self, PARSED_MIPOQUERY_FIELD, to_string_parsed_mipoquery);
}

}   // extern "C"
