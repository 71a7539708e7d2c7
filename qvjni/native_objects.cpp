// The object, string and failure handling the query natives share.
#include "native_objects.h"

#include "jni_support.h"

namespace {

jfieldID pointer_field(JNIEnv *env, jobject object, const char *field)
{
    return qv_get_field_id_jobject(env, object, field, "J");
}

}   // namespace

void throw_qmorph_exception(JNIEnv *env, const char *message)
{
    qv_throw_exception(env, QMORPH_EXCEPTION_CLASS, "%s", message);
}

void *peek_native_jni_object(JNIEnv *env, jobject object, const char *field)
{
    jfieldID id = object != nullptr ? pointer_field(env, object, field) : nullptr;
    if (id == nullptr)
        return nullptr;
    return reinterpret_cast<void *>(static_cast<intptr_t>(env->GetLongField(object, id)));
}

void *get_native_jni_object(JNIEnv *env, jobject object, const char *field)
{
    if (object == nullptr) {
        throw_qmorph_exception(env, QMORPH_NULL_OBJECT);
        return nullptr;
    }
    jfieldID id = pointer_field(env, object, field);
    if (id == nullptr) {
        // An object of another class: its lookup error says so, but the caller sees ours.
        throw_qmorph_exception(env, QMORPH_NO_NATIVE_OBJECT);
        return nullptr;
    }
    void *native = reinterpret_cast<void *>(static_cast<intptr_t>(env->GetLongField(object, id)));
    if (native == nullptr)
        throw_qmorph_exception(env, QMORPH_NO_NATIVE_OBJECT);
    return native;
}

bool set_native_jni_object(JNIEnv *env, jobject object, const char *field, const void *pointer)
{
    jfieldID id = object != nullptr ? pointer_field(env, object, field) : nullptr;
    if (id == nullptr)
        return false;
    env->SetLongField(object, id, static_cast<jlong>(reinterpret_cast<intptr_t>(pointer)));
    return true;
}

namespace {

bool complete_wrapper_class(JNIEnv *env, const char *field, jni_wrapper_class &out)
{
    if (out.type == nullptr)
        return false;
    out.field = env->GetFieldID(out.type, field, "J");
    if (out.field != nullptr)
        out.constructor = env->GetMethodID(out.type, "<init>", "()V");
    if (out.constructor == nullptr) {
        free_jni_wrapper_class(env, out);
        return false;
    }
    return true;
}

}   // namespace

bool find_jni_wrapper_class(JNIEnv *env, const char *class_name, const char *field, jni_wrapper_class &out)
{
    out = {};
    out.type = env->FindClass(class_name);
    return complete_wrapper_class(env, field, out);
}

bool find_jni_wrapper_class_of(JNIEnv *env, jobject model, const char *field, jni_wrapper_class &out)
{
    out = {};
    out.type = qv_get_jclass_jobject(env, model);
    return complete_wrapper_class(env, field, out);
}

void free_jni_wrapper_class(JNIEnv *env, jni_wrapper_class &wrapper)
{
    if (wrapper.type != nullptr)
        env->DeleteLocalRef(wrapper.type);
    wrapper = {};
}

jobject wrap_jni_native(JNIEnv *env, const jni_wrapper_class &wrapper, const void *pointer)
{
    jobject object = env->NewObject(wrapper.type, wrapper.constructor);
    if (object == nullptr)
        return nullptr;
    // The constructor may have put anything there; the node's address wins.
    env->SetLongField(object, wrapper.field, static_cast<jlong>(reinterpret_cast<intptr_t>(pointer)));
    return object;
}

jni_utf_chars::jni_utf_chars(JNIEnv *env, jstring text) : env_(env), text_(text), chars_(nullptr)
{
    if (text == nullptr) {
        throw_qmorph_exception(env, QMORPH_NULL_STRING);
        return;
    }
    chars_ = env->GetStringUTFChars(text, nullptr);   // null: OutOfMemoryError pending
}

jni_utf_chars::~jni_utf_chars()
{
    if (chars_ != nullptr)
        env_->ReleaseStringUTFChars(text_, chars_);
}

jstring new_jni_string(JNIEnv *env, const char *text)
{
    return text != nullptr ? env->NewStringUTF(text) : nullptr;
}

bool check_jni_index(JNIEnv *env, jint index, uint32_t count)
{
    if (index >= 0 && static_cast<uint32_t>(index) < count)
        return true;
    throw_qmorph_exception(env, QMORPH_BAD_INDEX);
    return false;
}
