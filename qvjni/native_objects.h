// native_objects: how the query natives reach the native object behind a Java object, wrap
// native nodes in new Java objects, take string arguments and fail. Every failure throws the
// package exception with a fixed text and the native returns its empty value: a null object,
// a missing native object, a null string or a bad index never reaches the library.
#pragma once

#include <jni.h>

#include <cstdint>
#include <exception>
#include <string>

constexpr char QMORPH_EXCEPTION_CLASS[] = "com/corvane/qmorph/Exception";
constexpr char PARSED_BSEARCH_CLASS[] = "com/corvane/qmorph/ParsedBsearch";
constexpr char PARSED_MIPOQUERY_CLASS[] = "com/corvane/qmorph/ParsedMipoquery";

// Native pointer fields of the Java classes.
constexpr char PARSED_BSEARCH_ENGINE_FIELD[] = "parsed_bsearch_engine";
constexpr char PARSED_BSEARCH_FIELD[] = "parsed_bsearch";
constexpr char PARSED_SQUERY_FIELD[] = "parsed_squery";
constexpr char PARSED_MIPOQUERY_ENGINE_FIELD[] = "parsed_mipoquery_engine";
constexpr char PARSED_MIPOQUERY_FIELD[] = "parsed_mipoquery";
constexpr char BSEARCH_PARSER_ENGINE_FIELD[] = "bsearch_parser_engine";
constexpr char BSEARCH_PARSER_FIELD[] = "bsearch_parser";
constexpr char SQUERY_PARSER_ENGINE_FIELD[] = "squery_parser_engine";
constexpr char SQUERY_PARSER_FIELD[] = "squery_parser";
constexpr char MIPOQUERY_PARSER_ENGINE_FIELD[] = "mipoquery_parser_engine";
constexpr char MIPOQUERY_PARSER_FIELD[] = "mipoquery_parser";

// The fixed texts of the failures every native shares.
constexpr char QMORPH_NULL_OBJECT[] = "Null object argument.";
constexpr char QMORPH_NO_NATIVE_OBJECT[] = "No native object: not initialised, or already freed or released.";
constexpr char QMORPH_NULL_STRING[] = "Null string argument.";
constexpr char QMORPH_BAD_INDEX[] = "Index out of range.";
constexpr char QMORPH_NO_MEMORY[] = "Out of memory.";

// Throws the package exception with the text, in place of any pending one.
void throw_qmorph_exception(JNIEnv *env, const char *message);

// The address in the object's long field; null (the exception thrown) for a null object, a
// field of 0 or a class without the field.
void *get_native_jni_object(JNIEnv *env, jobject object, const char *field);
template <class T> T *get_native(JNIEnv *env, jobject object, const char *field)
{
    return static_cast<T *>(get_native_jni_object(env, object, field));
}
// The address in the field without any check: 0 reads as null, nothing is thrown.
void *peek_native_jni_object(JNIEnv *env, jobject object, const char *field);
// Stores the address (null stores 0); false, an exception pending, when it cannot.
bool set_native_jni_object(JNIEnv *env, jobject object, const char *field, const void *pointer);

// What new wrappers of one class are made with; looked up before the native work, so that a
// failed lookup takes nothing from a pool.
struct jni_wrapper_class {
    jclass type = nullptr;
    jfieldID field = nullptr;
    jmethodID constructor = nullptr;
};
// By class name, or by the class of model. False, an exception pending, when not found.
bool find_jni_wrapper_class(JNIEnv *env, const char *class_name, const char *field, jni_wrapper_class &out);
bool find_jni_wrapper_class_of(JNIEnv *env, jobject model, const char *field, jni_wrapper_class &out);
void free_jni_wrapper_class(JNIEnv *env, jni_wrapper_class &wrapper);   // the local class reference
// A new object of the class made with its "()V" constructor, holding the address; null, an
// exception pending, when it cannot be made.
jobject wrap_jni_native(JNIEnv *env, const jni_wrapper_class &wrapper, const void *pointer);
// What the native work made (null when it failed) in a new wrapper. A failure throws the
// text, unless the work left an exception of its own; what no wrapper can be made for goes
// back through give_back.
template <class T, class GiveBack>
jobject wrap_made_jni_native(JNIEnv *env, const jni_wrapper_class &wrapper, T *made, const char *failure,
                             GiveBack give_back)
{
    if (made == nullptr) {
        if (!env->ExceptionCheck())
            throw_qmorph_exception(env, failure);
        return nullptr;
    }
    jobject result = wrap_jni_native(env, wrapper, made);
    if (result == nullptr)
        give_back(made);
    return result;
}

// A string argument's UTF chars while in scope; null chars (the exception thrown) for a null
// string or when the JVM cannot give them.
class jni_utf_chars {
public:
    jni_utf_chars(JNIEnv *env, jstring text);
    ~jni_utf_chars();
    jni_utf_chars(const jni_utf_chars &) = delete;
    jni_utf_chars &operator=(const jni_utf_chars &) = delete;
    const char *get() const { return chars_; }

private:
    JNIEnv *env_;
    jstring text_;
    const char *chars_;
};

// A new Java string of the text; null for a null text.
jstring new_jni_string(JNIEnv *env, const char *text);
// True when index lies within 0 to count - 1; otherwise throws the bad-index exception.
bool check_jni_index(JNIEnv *env, jint index, uint32_t count);

// Runs the body of a native: a C++ exception from the library (memory ran out) must not
// cross into the JVM, so it becomes the package exception and the native answers fallback.
template <class R, class Body> R run_jni_native(JNIEnv *env, R fallback, Body &&body)
{
    try {
        return body();
    } catch (const std::exception &) {
        throw_qmorph_exception(env, QMORPH_NO_MEMORY);
        return fallback;
    }
}
template <class Body> void run_jni_native(JNIEnv *env, Body &&body)
{
    try {
        body();
    } catch (const std::exception &) {
        throw_qmorph_exception(env, QMORPH_NO_MEMORY);
    }
}

// Frees the native object of a free() native and zeroes the field, so that a second free or
// a later call finds no object instead of freed memory. A field of 0 is left alone.
template <class T, class Free> void free_jni_native(JNIEnv *env, jobject self, const char *field, Free free)
{
    auto *native = static_cast<T *>(peek_native_jni_object(env, self, field));
    if (native == nullptr)
        return;
    if (set_native_jni_object(env, self, field, nullptr))
        free(native);
}

// Stores a new native object made by init() in the field; throws "Out of memory." when init
// gave none, and frees it when it cannot be stored.
template <class T, class Free> void init_jni_native(JNIEnv *env, jobject self, const char *field, T *native, Free free)
{
    if (native == nullptr) {
        throw_qmorph_exception(env, QMORPH_NO_MEMORY);
        return;
    }
    if (!set_native_jni_object(env, self, field, native))
        free(native);
}
