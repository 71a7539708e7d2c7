// com.corvane.jni.HashString: a text-to-text hash table for Java programs. Its failures are
// plain java/lang/Exception, as its callers catch them.
#include <jni.h>

#include "jni_support.h"
#include "qvstd/d_string.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t HASH_STRING_BUCKETS = 100;

hash_string *hash_string_of(JNIEnv *env, jobject self)
{
    return static_cast<hash_string *>(qv_get_pointer_from_jobject(env, self));
}

}   // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_corvane_jni_HashString_init_1hash_1string(JNIEnv *env, jobject self)
{
    hash_string *table = init_hash_string(HASH_STRING_BUCKETS, 1);
    if (table == nullptr) {
        qv_throw_exception(env, nullptr, "Out of memory.");
        return;
    }
    qv_insert_pointer_into_jobject(env, table, self);
    if (env->ExceptionCheck())
        free_hash_string(table);
}

JNIEXPORT void JNICALL Java_com_corvane_jni_HashString_free_1hash_1string(JNIEnv *env, jobject self)
{
    hash_string *table = hash_string_of(env, self);
    if (table == nullptr)
        return;
    // Zeroed first: a second free, or an add_elt after it, then finds no table.
    qv_insert_pointer_into_jobject(env, nullptr, self);
    free_hash_string(table);
}

JNIEXPORT void JNICALL Java_com_corvane_jni_HashString_add_1elt(JNIEnv *env, jobject self, jstring key,
                                                                jstring value)
{
    hash_string *table = hash_string_of(env, self);
    if (table == nullptr) {
        qv_throw_exception(env, nullptr, "Null HashString");
        return;
    }
    d_string *key_text = qv_jni_str_to_d_string(env, key);
    d_string *value_text = qv_jni_str_to_d_string(env, value);
    if (key_text != nullptr && value_text != nullptr)
        add_string_elt_hash_string(table, get_buff_d_string(key_text), get_buff_d_string(value_text));
    else
        qv_throw_exception(env, nullptr, "Out of memory.");
    free_d_string(key_text);
    free_d_string(value_text);
}

}   // extern "C"
