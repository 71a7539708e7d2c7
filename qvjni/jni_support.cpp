// The boundary helpers every native uses. Each conversion reads a Java string through its
// UTF chars and releases them before it returns, whatever happens in between.
#include "jni_support.h"

#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_encoding.h"
#include "qvuni/utf_convert.h"

namespace {

// Calls use(chars) with the string's UTF chars (null for a null string or when the JVM could
// not give them), then releases them.
template <class Use> auto with_utf_chars(JNIEnv *env, jstring text, Use use)
{
    const char *chars = text != nullptr ? env->GetStringUTFChars(text, nullptr) : nullptr;
    auto result = use(chars);
    if (chars != nullptr)
        env->ReleaseStringUTFChars(text, chars);
    return result;
}

// look_up(class) on the object's class, whose local reference is dropped after; null for a
// null object.
template <class LookUp> auto look_up_in_class(JNIEnv *env, jobject object, LookUp look_up)
{
    jclass type = object != nullptr ? env->GetObjectClass(object) : nullptr;
    if (type == nullptr)
        return decltype(look_up(type))(nullptr);
    auto found = look_up(type);
    env->DeleteLocalRef(type);
    return found;
}

}   // namespace

extern "C" {

d_string *qv_jni_str_to_d_string(JNIEnv *env, jstring text)
{
    d_string *out = init_d_string(100);
    if (out == nullptr)
        return nullptr;
    with_utf_chars(env, text, [&](const char *chars) { return chars != nullptr ? strcpy_d_string(out, chars) : 0; });
    return out;
}

d_string *qv_jni_byte_array_to_d_string(JNIEnv *env, jbyteArray bytes)
{
    const jsize length = bytes != nullptr ? env->GetArrayLength(bytes) : 0;
    d_string *out = init_d_string(static_cast<uint64_t>(length) + 1);
    if (out == nullptr || length == 0)
        return out;
    jbyte *elements = env->GetByteArrayElements(bytes, nullptr);
    if (elements != nullptr) {
        memcpy_d_string(out, elements, static_cast<uint64_t>(length));
        env->ReleaseByteArrayElements(bytes, elements, JNI_ABORT);   // read only: nothing to copy back
    }
    return out;
}

jstring qv_d_string_to_jni_str(JNIEnv *env, const d_string *text)
{
    const char *chars = text != nullptr ? get_buff_d_string(text) : nullptr;
    return env->NewStringUTF(chars != nullptr ? chars : "");
}

d_ustring *qv_jni_str_to_d_ustring(JNIEnv *env, jstring text)
{
    d_ustring *out = init_d_ustring(100);
    if (out == nullptr)
        return nullptr;
    with_utf_chars(env, text, [&](const char *chars) { return utf8_to_ucs2_d_ustring(out, chars != nullptr ? chars : ""); });
    return out;
}

jstring qv_unichar_to_jni_str(JNIEnv *env, const uint16_t *units)
{
    static constexpr uint16_t empty[1] = {0};
    d_string *scratch = init_d_string(100);
    if (scratch == nullptr)
        return nullptr;
    const char *chars = ucs2_to_utf8_d_string(scratch, units != nullptr ? units : empty);
    jstring result = env->NewStringUTF(chars != nullptr ? chars : "");
    free_d_string(scratch);
    return result;
}

jstring qv_d_ustring_to_jni_str(JNIEnv *env, const d_ustring *text)
{
    return qv_unichar_to_jni_str(env, text != nullptr ? get_buff_d_ustring(text) : nullptr);
}

jclass qv_get_jclass_jobject(JNIEnv *env, jobject object)
{
    return object != nullptr ? env->GetObjectClass(object) : nullptr;
}

jmethodID qv_get_method_id_jobject(JNIEnv *env, jobject object, const char *name, const char *signature)
{
    return look_up_in_class(env, object, [&](jclass type) { return env->GetMethodID(type, name, signature); });
}

jfieldID qv_get_field_id_jobject(JNIEnv *env, jobject object, const char *name, const char *signature)
{
    return look_up_in_class(env, object, [&](jclass type) { return env->GetFieldID(type, name, signature); });
}

void qv_insert_pointer_into_jobject(JNIEnv *env, void *pointer, jobject object)
{
    jfieldID field = qv_get_field_id_jobject(env, object, QV_JNI_POINTER_FIELD, "J");
    if (field != nullptr)
        env->SetLongField(object, field, static_cast<jlong>(reinterpret_cast<intptr_t>(pointer)));
}

void *qv_get_pointer_from_jobject(JNIEnv *env, jobject object)
{
    jfieldID field = qv_get_field_id_jobject(env, object, QV_JNI_POINTER_FIELD, "J");
    if (field == nullptr)
        return nullptr;
    return reinterpret_cast<void *>(static_cast<intptr_t>(env->GetLongField(object, field)));
}

void qv_throw_exception(JNIEnv *env, const char *class_name, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    qv_throw_exception_va(env, class_name, format, args);
    va_end(args);
}

void qv_throw_exception_va(JNIEnv *env, const char *class_name, const char *format, va_list args)
{
    // The pending exception goes first: FindClass may not be called while one is pending.
    if (env->ExceptionCheck())
        env->ExceptionClear();
    jclass type = env->FindClass(class_name != nullptr ? class_name : "java/lang/Exception");
    if (type == nullptr)
        return;   // its lookup error stays pending
    d_string *message = init_vsprintf_d_string(format, args);
    env->ThrowNew(type, message != nullptr ? get_buff_d_string(message) : format);
    free_d_string(message);
    env->DeleteLocalRef(type);
}

int32_t qv_jni_str_to_id_qv_encoding(JNIEnv *env, jstring name)
{
    return with_utf_chars(env, name, [](const char *chars) { return chars != nullptr ? str_to_id_qv_encoding(chars) : 0; });
}

void qv_jni_debug_message(JNIEnv *, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    d_string *text = init_vsprintf_d_string(format, args);
    va_end(args);
    if (text != nullptr)
        qv_diag_text(QV_DIAG_ERROR, get_buff_d_string(text));
    free_d_string(text);
}

void qv_jni_catch_exception(uint32_t code, const char *text)
{
    qv_diag(QV_DIAG_ERROR, "Caught error: %d (%s)\n", static_cast<int>(code), text != nullptr ? text : "");
}

int qv_jni_set_pcatch()
{
    // "-op" is taken and ignored by the option parser: the call changes no setting.
    char program[] = "_foo";
    char option[] = "-op";
    char *argv[] = {program, option, nullptr};
    pparg(2, argv);
    set_pcatch(qv_jni_catch_exception);
    return 0;
}

}   // extern "C"
