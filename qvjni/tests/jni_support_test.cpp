// The boundary helpers and the HashString natives over a small stand-in for the JVM's
// function table: what crosses (bytes, UCS-2, pointers), what is released, and what is
// thrown, with the cases the Java side cannot see.
#include <gtest/gtest.h>

#include <jni.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jni_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_encoding.h"
#include "zade/hash_string.h"

extern "C" {
// Declared by hand, with C linkage so that the names match the exported ones. In JNI names _1
// stands for an underscore: init_1hash_1string is the Java method init_hash_string.
void Java_com_corvane_jni_HashString_init_1hash_1string(JNIEnv *env, jobject self);
void Java_com_corvane_jni_HashString_free_1hash_1string(JNIEnv *env, jobject self);
void Java_com_corvane_jni_HashString_add_1elt(JNIEnv *env, jobject self, jstring key, jstring value);
}

namespace {

// The few JVM calls the helpers make, over plain objects: a string is its modified UTF-8, a
// byte array its bytes, an object one long field "instance_id"; classes are their names.
struct FakeJvm {
    // One type plays strings, byte arrays, holders and classes; a given object uses only the
    // members for its role and the rest stay empty.
    struct Object {
        std::string utf;
        std::vector<jbyte> bytes;
        jlong instance_id = 0;
        std::string class_name;
    };

    // Zeroed, so a JVM function not filled in below is a null pointer. A helper that starts to use
    // another one crashes the tests until it is added here.
    JNINativeInterface_ table{};
    JNIEnv env{};
    // The address of an Object serves as its JNI handle, so objects are held by pointer: the
    // vector may grow without moving them. They last as long as the FakeJvm, which keeps the text
    // pointers given out valid.
    std::vector<std::unique_ptr<Object>> objects;
    std::map<std::string, std::unique_ptr<Object>> classes;
    // Taken and released are counted apart so that a test can show that each text borrowed was
    // given back.
    int utf_taken = 0, utf_released = 0, arrays_released = 0;
    // -1 is none of the JNI release modes (0, JNI_COMMIT, JNI_ABORT), so it shows that no array
    // has been released yet.
    jint last_release_mode = -1;
    bool pending = false;
    // Kept when the exception is cleared, as ExceptionClear resets only the flag. Tests that care
    // whether it is still raised must look at pending.
    std::string pending_class, pending_message;

    // The table holds plain C function pointers, so its lambdas cannot capture this and reach the
    // instance through here. Only one FakeJvm can therefore be in use at a time.
    static FakeJvm *&current()
    {
        static FakeJvm *jvm = nullptr;
        return jvm;
    }
    static Object *of(void *handle) { return static_cast<Object *>(handle); }

    FakeJvm()
    {
        current() = this;
        env.functions = &table;
        table.GetStringUTFChars = [](JNIEnv *, jstring s, jboolean *) -> const char * {
            current()->utf_taken++;
            return of(s)->utf.c_str();
        };
        table.ReleaseStringUTFChars = [](JNIEnv *, jstring, const char *) { current()->utf_released++; };
        table.NewStringUTF = [](JNIEnv *, const char *text) { return reinterpret_cast<jstring>(current()->make(text)); };
        table.GetArrayLength = [](JNIEnv *, jarray a) { return static_cast<jsize>(of(a)->bytes.size()); };
        // Hands out the array's own storage, not a copy, so the release has nothing to write back
        // and records only its count and mode.
        table.GetByteArrayElements = [](JNIEnv *, jbyteArray a, jboolean *) { return of(a)->bytes.data(); };
        table.ReleaseByteArrayElements = [](JNIEnv *, jbyteArray, jbyte *, jint mode) {
            current()->arrays_released++;
            current()->last_release_mode = mode;
        };
        // Each object reports the same class, which is enough because GetFieldID below decides by
        // name and signature alone.
        table.GetObjectClass = [](JNIEnv *, jobject) { return reinterpret_cast<jclass>(current()->find("Holder")); };
        table.DeleteLocalRef = [](JNIEnv *, jobject) {};
        // The id 1 is only a non-null token; the long field calls ignore it and go straight to
        // instance_id.
        table.GetFieldID = [](JNIEnv *, jclass, const char *name, const char *signature) -> jfieldID {
            if (std::strcmp(name, "instance_id") == 0 && std::strcmp(signature, "J") == 0)
                return reinterpret_cast<jfieldID>(1);
            current()->raise("java/lang/NoSuchFieldError", name);
            return nullptr;
        };
        table.GetLongField = [](JNIEnv *, jobject o, jfieldID) { return of(o)->instance_id; };
        table.SetLongField = [](JNIEnv *, jobject o, jfieldID, jlong value) { of(o)->instance_id = value; };
        table.ExceptionCheck = [](JNIEnv *) -> jboolean { return current()->pending ? JNI_TRUE : JNI_FALSE; };
        table.ExceptionClear = [](JNIEnv *) { current()->pending = false; };
        table.FindClass = [](JNIEnv *, const char *name) -> jclass {
            FakeJvm *jvm = current();
            // JNI forbids FindClass while an exception is pending, and a real JVM may not say so
            // clearly. Here it fails the test.
            EXPECT_FALSE(jvm->pending) << "FindClass with an exception pending";
            // Only names that begin with the five characters "java/" exist. "java/lang/Exception"
            // is found, while "no/such/Class" raises the lookup error that a test below relies on.
            if (std::strncmp(name, "java/", 5) != 0) {
                jvm->raise("java/lang/NoClassDefFoundError", name);
                return nullptr;
            }
            return reinterpret_cast<jclass>(jvm->find(name));
        };
        table.ThrowNew = [](JNIEnv *, jclass type, const char *message) -> jint {
            // Catches a throw made before the earlier exception was cleared; a real throw would
            // otherwise hide the mistake.
            EXPECT_FALSE(current()->pending) << "ThrowNew over a pending exception";
            current()->raise(of(type)->class_name, message);
            return 0;
        };
    }
    ~FakeJvm() { current() = nullptr; }

    Object *make(const std::string &utf)
    {
        objects.push_back(std::make_unique<Object>());
        objects.back()->utf = utf;
        return objects.back().get();
    }
    // Makes a class on first request and gives the same pointer afterwards, since operator[]
    // leaves an empty slot only for a new name.
    Object *find(const std::string &name)
    {
        auto &slot = classes[name];
        if (!slot) {
            slot = std::make_unique<Object>();
            slot->class_name = name;
        }
        return slot.get();
    }
    void raise(const std::string &type, const std::string &message)
    {
        pending = true;
        pending_class = type;
        pending_message = message;
    }
    jstring string(const std::string &utf) { return reinterpret_cast<jstring>(make(utf)); }
    // Starts with instance_id 0, which the helpers read as no native object.
    jobject object() { return reinterpret_cast<jobject>(make("")); }
    jbyteArray bytes(const std::string &content)
    {
        Object *o = make("");
        o->bytes.assign(content.begin(), content.end());
        return reinterpret_cast<jbyteArray>(o);
    }
    static std::string text(jstring s) { return of(s)->utf; }
};

// Takes ownership: the string is freed after the copy, so a conversion result can be passed
// straight in. The copy goes by length and keeps zero bytes.
std::string contents(d_string *s)
{
    std::string out(get_buff_d_string(s), last_c_d_string(s));
    free_d_string(s);
    return out;
}

class JniSupportTest : public testing::Test {
protected:
    // Declared before env, which points into it. Google Test builds a new fixture for each test,
    // so the counters and the pending flag start afresh.
    FakeJvm jvm;
    JNIEnv *env = &jvm.env;
};

TEST_F(JniSupportTest, StringsCrossAsTheirBytesAndNullIsEmpty)
{
    // The accented letter is two bytes, c3 a9, and both must arrive unchanged.
    EXPECT_EQ(contents(qv_jni_str_to_d_string(env, jvm.string("caf\xc3\xa9"))), "caf\xc3\xa9");
    EXPECT_EQ(contents(qv_jni_str_to_d_string(env, nullptr)), "");
    EXPECT_EQ(FakeJvm::text(qv_d_string_to_jni_str(env, nullptr)), "");
    d_string *text = strdup_d_string("x y");
    EXPECT_EQ(FakeJvm::text(qv_d_string_to_jni_str(env, text)), "x y");
    free_d_string(text);

    // The length comes from the array: zero bytes inside are kept, and nothing is copied back.
    const std::string with_zeros("a\0b\0", 4);
    // The explicit length of 4 matters: built from the literal alone, the string would stop at the
    // first zero and hold only "a".
    EXPECT_EQ(contents(qv_jni_byte_array_to_d_string(env, jvm.bytes(with_zeros))), with_zeros);
    // JNI_ABORT frees the elements without copying them back, which is right for an array that was
    // only read.
    EXPECT_EQ(jvm.last_release_mode, JNI_ABORT);
    EXPECT_EQ(contents(qv_jni_byte_array_to_d_string(env, jvm.bytes(""))), "");
    EXPECT_EQ(contents(qv_jni_byte_array_to_d_string(env, nullptr)), "");
    // Three arrays were converted but only the first was released: the empty and the null one must
    // answer without borrowing elements.
    EXPECT_EQ(jvm.arrays_released, 1);
    EXPECT_EQ(jvm.utf_taken, jvm.utf_released);
}

TEST_F(JniSupportTest, Ucs2RoundTrip)
{
    d_ustring *units = qv_jni_str_to_d_ustring(env, jvm.string("a\xc3\xa9\xe4\xb8\xad"));   // a, e-acute, U+4E2D
    ASSERT_NE(units, nullptr);
    // Six bytes of UTF-8, 1 + 2 + 3, become three 16-bit units.
    ASSERT_EQ(last_c_d_ustring(units), 3U);
    // c3 a9 carries the bits 3 and 0x29: 3 * 64 + 0x29 = 0xE9.
    EXPECT_EQ(get_buff_d_ustring(units)[1], 0xE9);
    EXPECT_EQ(get_buff_d_ustring(units)[2], 0x4E2D);
    EXPECT_EQ(FakeJvm::text(qv_d_ustring_to_jni_str(env, units)), "a\xc3\xa9\xe4\xb8\xad");
    free_d_ustring(units);
    units = qv_jni_str_to_d_ustring(env, nullptr);
    // Null gives an empty string object, not a null pointer, so it still has to be freed.
    EXPECT_EQ(last_c_d_ustring(units), 0U);
    free_d_ustring(units);
    EXPECT_EQ(FakeJvm::text(qv_unichar_to_jni_str(env, nullptr)), "");
    EXPECT_EQ(jvm.utf_taken, jvm.utf_released);
}

TEST_F(JniSupportTest, EncodingNames)
{
    EXPECT_EQ(qv_jni_str_to_id_qv_encoding(env, nullptr), 0);
    EXPECT_EQ(qv_jni_str_to_id_qv_encoding(env, jvm.string("utf-8")), str_to_id_qv_encoding("utf-8"));
    // One text taken for two calls: the null name was answered with 0 without asking the JVM for
    // characters.
    EXPECT_EQ(jvm.utf_taken, 1);
    EXPECT_EQ(jvm.utf_released, 1);
}

TEST_F(JniSupportTest, PointersInTheInstanceField)
{
    jobject holder = jvm.object();
    int native = 0;
    qv_insert_pointer_into_jobject(env, &native, holder);
    EXPECT_EQ(qv_get_pointer_from_jobject(env, holder), &native);
    // Storing null is how a holder is marked as having no native object; the free native is
    // expected to leave this state behind.
    qv_insert_pointer_into_jobject(env, nullptr, holder);
    EXPECT_EQ(qv_get_pointer_from_jobject(env, holder), nullptr);
    // A null object stores nothing and reads as none, without a JVM call on it.
    qv_insert_pointer_into_jobject(env, &native, nullptr);
    EXPECT_EQ(qv_get_pointer_from_jobject(env, nullptr), nullptr);
    EXPECT_FALSE(jvm.pending);
}

TEST_F(JniSupportTest, ThrowingFormatsAndReplacesThePendingException)
{
    // A null class name selects java/lang/Exception.
    qv_throw_exception(env, nullptr, "code %d: %s", 7, "bad");
    EXPECT_TRUE(jvm.pending);
    EXPECT_EQ(jvm.pending_class, "java/lang/Exception");
    EXPECT_EQ(jvm.pending_message, "code 7: bad");
    // The first exception is still pending here on purpose. The helper has to clear it before its
    // class lookup, or the checks inside FindClass and ThrowNew fail this test.
    qv_throw_exception(env, "java/lang/IllegalStateException", "%s", "second");
    EXPECT_EQ(jvm.pending_class, "java/lang/IllegalStateException");
    EXPECT_EQ(jvm.pending_message, "second");
    // A class that cannot be found leaves its own lookup error pending.
    qv_throw_exception(env, "no/such/Class", "%s", "lost");
    EXPECT_EQ(jvm.pending_class, "java/lang/NoClassDefFoundError");
}

TEST_F(JniSupportTest, HashStringNatives)
{
    jobject holder = jvm.object();
    // The holder has not been initialised, so its field is 0 and the native must throw instead of
    // using a null table.
    Java_com_corvane_jni_HashString_add_1elt(env, holder, jvm.string("k"), jvm.string("v"));
    EXPECT_EQ(jvm.pending_class, "java/lang/Exception");
    EXPECT_EQ(jvm.pending_message, "Null HashString");
    // Stands for Java catching the exception; without it the later checks for no pending exception
    // would fail.
    jvm.pending = false;

    Java_com_corvane_jni_HashString_init_1hash_1string(env, holder);
    auto *table = static_cast<hash_string *>(qv_get_pointer_from_jobject(env, holder));
    ASSERT_NE(table, nullptr);
    Java_com_corvane_jni_HashString_add_1elt(env, holder, jvm.string("k"), jvm.string("v"));
    Java_com_corvane_jni_HashString_add_1elt(env, holder, jvm.string("k"), jvm.string("longer"));
    Java_com_corvane_jni_HashString_add_1elt(env, holder, jvm.string("none"), nullptr);
    EXPECT_FALSE(jvm.pending);
    // Four calls to add_elt leave two keys: the first was refused, "k" was then added twice with
    // the later value kept, and "none" came in with a null value.
    EXPECT_EQ(nb_elt_hash_string(table), 2U);
    d_string *value = init_d_string(10);
    // QV_NONE means that the key is absent, so the status is what tells a missing key from one
    // stored with an empty text.
    EXPECT_NE(get_string_hash_string(value, "k", table), QV_NONE);
    EXPECT_STREQ(get_buff_d_string(value), "longer");
    EXPECT_NE(get_string_hash_string(value, "none", table), QV_NONE);   // present, with the empty text
    EXPECT_STREQ(get_buff_d_string(value), "");
    free_d_string(value);

    Java_com_corvane_jni_HashString_free_1hash_1string(env, holder);
    // The field must be reset to null along with the free, because the second free below relies on
    // it to find nothing left to do.
    EXPECT_EQ(qv_get_pointer_from_jobject(env, holder), nullptr);
    Java_com_corvane_jni_HashString_free_1hash_1string(env, holder);   // a second free passes
    EXPECT_FALSE(jvm.pending);
    EXPECT_EQ(jvm.utf_taken, jvm.utf_released);
}

// The catcher, the debug text and the installer, through the diagnostics sink.
std::string &sunk()
{
    // The sink is a lambda without captures, turned into a function pointer, so the text it
    // gathers must be reachable without a local variable.
    static std::string text;
    return text;
}

TEST_F(JniSupportTest, CatcherAndDebugMessages)
{
    sunk().clear();
    // The sink and the error handler outlive this test, so both are saved here and put back before
    // it ends.
    qv_diag_sink previous_sink = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
        if (kind == QV_DIAG_ERROR)
            sunk().append(text, length);
    });
    qv_jni_catch_exception(3, "no memory");
    qv_jni_debug_message(env, "%s=%d", "depth", 4);
    // Read before the installer runs; afterwards the old handler could no longer be recovered.
    const qv_error_handler previous = get_pcatch();
    EXPECT_EQ(qv_jni_set_pcatch(), 0);
    EXPECT_EQ(get_pcatch(), &qv_jni_catch_exception);
    // An error raised now is printed and returns instead of ending the process.
    EXPECT_EQ(pup_exeption(0, "raised"), 1);
    set_pcatch(previous);
    set_qv_diag_sink(previous_sink);
    // The debug message gets no line break of its own, which is why "depth=4" runs straight into
    // the next caught error. The three pieces also fix the order in which they were written.
    EXPECT_EQ(sunk(), "Caught error: 3 (no memory)\ndepth=4Caught error: 0 (raised)\n");
}

}   // namespace
