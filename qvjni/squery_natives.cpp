// com.corvane.qmorph.ParsedSquery: the flat squery term list Java programs fill, read, edit
// and write back as text.
#include <jni.h>

#include "node_natives.h"
#include "qvix/qlang/parsed_squery.h"

namespace {

// Gives null when the Java object has no native list behind it, so callers must either test the
// result or hand it to a helper that does.
parsed_squery *list_of(JNIEnv *env, jobject object)
{
    return get_native<parsed_squery>(env, object, PARSED_SQUERY_FIELD);
}

// The list when index names one of its terms; null after throwing otherwise.
parsed_squery *list_at(JNIEnv *env, jobject object, jint index)
{
    // The order matters: the term count is read from the list, so the list must be known to exist
    // first. With three terms the indices 0 to 2 pass, while 3 and -1 are refused.
    parsed_squery *list = list_of(env, object);
    if (list == nullptr || !check_jni_index(env, index, get_number_of_terms_parsed_squery(list)))
        return nullptr;
    return list;
}

}   // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedSquery_init(JNIEnv *env, jobject self)
{
    // The new list is handed over with its free function, so the helper can dispose of it if it
    // cannot be stored in the object.
    init_jni_native(env, self, PARSED_SQUERY_FIELD, init_parsed_squery(), free_parsed_squery);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedSquery_clear(JNIEnv *env, jobject self)
{
    // Empties the list but leaves the native object in place, so the same Java object can be
    // filled again with addTerm. Only free takes the native list away.
    if (parsed_squery *list = list_of(env, self))
        clear_parsed_squery(list);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedSquery_free(JNIEnv *env, jobject self)
{
    free_jni_native<parsed_squery>(env, self, PARSED_SQUERY_FIELD, free_parsed_squery);
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedSquery_addTerm(JNIEnv *env, jobject self, jint type,
                                                                   jstring term)
{
    // list_of may give null and its result is passed on untested, so that case is left to
    // set_text_native. Only type is captured; the list and the text reach the lambda as arguments.
    set_text_native(env, list_of(env, self), term,
                    [type](parsed_squery *list, const char *text) { add_term_parsed_squery(list, type, text); });
}

JNIEXPORT jint JNICALL Java_com_corvane_qmorph_ParsedSquery_getNumberOfTerms(JNIEnv *env, jobject self)
{
    parsed_squery *list = list_of(env, self);
    // 0 stands both for an empty list and for an object without a native list; in the second case
    // get_native has left an exception, which is what Java sees.
    return list != nullptr ? static_cast<jint>(get_number_of_terms_parsed_squery(list)) : 0;
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedSquery_setTermType(JNIEnv *env, jobject self, jint index,
                                                                       jint type)
{
    // The cast cannot change the value, because list_at has already turned negative indices away;
    // unchecked, -1 would become 4294967295.
    if (parsed_squery *list = list_at(env, self, index))
        set_term_type_parsed_squery(list, static_cast<uint32_t>(index), type);
}

JNIEXPORT jint JNICALL Java_com_corvane_qmorph_ParsedSquery_getTermType(JNIEnv *env, jobject self, jint index)
{
    parsed_squery *list = list_at(env, self, index);
    // The 0 after a refused index is only a filler: an exception is pending then, so Java gets
    // that and not the number.
    return list != nullptr ? get_term_type_parsed_squery(list, static_cast<uint32_t>(index)) : 0;
}

JNIEXPORT void JNICALL Java_com_corvane_qmorph_ParsedSquery_setTerm(JNIEnv *env, jobject self, jint index,
                                                                   jstring term)
{
    // The index is checked by list_at while the arguments are worked out, before the lambda can
    // use it. A bad index arrives at set_text_native as a null list.
    set_text_native(env, list_at(env, self, index), term, [index](parsed_squery *list, const char *text) {
        set_term_parsed_squery(list, static_cast<uint32_t>(index), text);
    });
}

JNIEXPORT jstring JNICALL Java_com_corvane_qmorph_ParsedSquery_getTerm(JNIEnv *env, jobject self, jint index)
{
    parsed_squery *list = list_at(env, self, index);
    // The Java string is built from the list's own text. Null is the answer for a refused index,
    // with the exception already raised by list_at.
    return list != nullptr ? new_jni_string(env, get_term_parsed_squery(list, static_cast<uint32_t>(index))) : nullptr;
}

JNIEXPORT jstring JNICALL Java_com_corvane_qmorph_ParsedSquery_toString(JNIEnv *env, jobject self)
{
    // Needs no index, so it bypasses list_at and leaves the lookup of the list to the shared
    // helper.
    return to_string_native<parsed_squery>(env, self, PARSED_SQUERY_FIELD, to_string_parsed_squery);
}

}   // extern "C"
