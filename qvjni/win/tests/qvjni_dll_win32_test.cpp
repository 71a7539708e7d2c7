// qvjni_qmorph.dll as a Java program on Windows meets it: loaded by name, its natives found
// by their JNI names, and called, over a small stand-in for the JVM's function table, to
// parse, write back and fail the way the .so does.
#include <gtest/gtest.h>

#include <windows.h>

#include <jni.h>

#include <cstdarg>
#include <map>
#include <memory>
#include <set>
#include <string>

// Java on Win64 passes these as its own JDK's jni_md.h has them; a size that differs would
// shift every argument after it.
static_assert(sizeof(jint) == 4 && sizeof(jlong) == 8 && alignof(jlong) == 8 && sizeof(jbyte) == 1);
// The boundary is binary: the DLL and its caller share only sizes and positions, so a mismatch has
// to be stopped while compiling.
static_assert(sizeof(jboolean) == 1 && sizeof(jchar) == 2 && sizeof(jshort) == 2 && sizeof(jsize) == 4);
static_assert(sizeof(jfloat) == 4 && sizeof(jdouble) == 8 && sizeof(jobject) == 8 && sizeof(jfieldID) == 8);
// The signedness of plain char is up to the compiler, so jbyte has to be a signed char for -1 to
// stay below zero.
static_assert(static_cast<jbyte>(-1) < 0, "jbyte is signed, as Java's byte");

namespace {

// The library is loaded on the first call and the handle kept for the later ones. A failed load is
// kept as well, as null, which is why the tests assert on it before they use a native.
HMODULE dll()
{
    static HMODULE module = LoadLibraryA("qvjni_qmorph.dll");
    return module;
}

// Gives null for a name that is not exported. F is taken on trust: a signature that differs from
// the native's compiles and goes wrong only when called.
template <class F> F native(const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(dll(), name)));
}

// The JVM calls the natives make, over plain objects: a class is its name and its one long
// field, an object its class, its field's value and, for a string, its modified UTF-8.
struct FakeJvm {
    struct Class {
        std::string name, field;
    };
    struct Object {
        // Points into the classes map, which owns the Class, so an object must not be used after
        // its FakeJvm is gone.
        const Class *type = nullptr;
        jlong value = 0;
        std::string utf;
    };

    // Functions not filled in below stay null, so a native that calls one of them crashes instead
    // of passing unseen.
    JNINativeInterface_ table{};
    JNIEnv env{};
    std::map<std::string, std::unique_ptr<Class>> classes;
    // Owns the objects by pointer: their addresses are the handles given to the DLL and stay put
    // as more are inserted. Objects last until the FakeJvm ends.
    std::set<std::unique_ptr<Object>> objects;
    bool pending = false;
    std::string pending_class, pending_message;

    static FakeJvm *&current()
    {
        static FakeJvm *jvm = nullptr;
        return jvm;
    }
    static Object *of(void *handle) { return static_cast<Object *>(handle); }
    static const Class *class_of(void *handle) { return static_cast<const Class *>(handle); }

    FakeJvm()
    {
        current() = this;
        env.functions = &table;
        // Java class names with the long field that each holds its native pointer in. An empty
        // name marks a class without such a field. The names must match those used inside the DLL
        // exactly.
        const char *const kinds[][2] = {
            {"com/corvane/qmorph/ParsedBsearchEngine", "parsed_bsearch_engine"},
            {"com/corvane/qmorph/ParsedBsearch", "parsed_bsearch"},
            {"com/corvane/qmorph/BsearchParserEngine", "bsearch_parser_engine"},
            {"com/corvane/qmorph/BsearchParser", "bsearch_parser"},
            {"com/corvane/qmorph/Exception", ""},
            {"java/lang/String", ""},
        };
        for (const auto &kind : kinds)
            classes[kind[0]] = std::make_unique<Class>(Class{kind[0], kind[1]});

        table.FindClass = [](JNIEnv *, const char *name) -> jclass {
            // Uses find, not operator[], so an unknown name raises the lookup error instead of
            // quietly making a class.
            auto found = current()->classes.find(name);
            if (found == current()->classes.end()) {
                current()->raise("java/lang/NoClassDefFoundError", name);
                return nullptr;
            }
            return reinterpret_cast<jclass>(found->second.get());
        };
        table.GetObjectClass = [](JNIEnv *, jobject o) { return reinterpret_cast<jclass>(const_cast<Class *>(of(o)->type)); };
        table.GetFieldID = [](JNIEnv *, jclass type, const char *name, const char *signature) -> jfieldID {
            // Both the name and the signature J, a Java long, must fit. The class pointer doubles
            // as the field id, which only has to be non-null since each object has a single value.
            if (class_of(type)->field == name && std::string(signature) == "J")
                return reinterpret_cast<jfieldID>(type);
            current()->raise("java/lang/NoSuchFieldError", name);
            return nullptr;
        };
        table.GetMethodID = [](JNIEnv *, jclass type, const char *, const char *) {
            // Each method lookup succeeds, so a wrong constructor signature in a native would not
            // be noticed here.
            return reinterpret_cast<jmethodID>(type);
        };
        // JNIEnv's NewObject passes its arguments on as a va_list.
        table.NewObjectV = [](JNIEnv *, jclass type, jmethodID, va_list) {
            // No constructor runs: the new object starts with value 0, and the native is expected
            // to store its pointer through SetLongField afterwards.
            return reinterpret_cast<jobject>(current()->make(class_of(type)));
        };
        table.GetLongField = [](JNIEnv *, jobject o, jfieldID) { return of(o)->value; };
        table.SetLongField = [](JNIEnv *, jobject o, jfieldID, jlong value) { of(o)->value = value; };
        // Lends the object's own text. It stays valid as long as the FakeJvm, so the release
        // function has nothing to do.
        table.GetStringUTFChars = [](JNIEnv *, jstring s, jboolean *) { return of(s)->utf.c_str(); };
        table.ReleaseStringUTFChars = [](JNIEnv *, jstring, const char *) {};
        table.NewStringUTF = [](JNIEnv *, const char *text) { return reinterpret_cast<jstring>(current()->string(text)); };
        table.DeleteLocalRef = [](JNIEnv *, jobject) {};
        table.ExceptionCheck = [](JNIEnv *) -> jboolean { return current()->pending ? JNI_TRUE : JNI_FALSE; };
        // Clears only the flag; the last class and message remain readable.
        table.ExceptionClear = [](JNIEnv *) { current()->pending = false; };
        table.ThrowNew = [](JNIEnv *, jclass type, const char *message) -> jint {
            current()->raise(class_of(type)->name, message);
            return 0;
        };
    }
    ~FakeJvm() { current() = nullptr; }

    void raise(const std::string &type, const std::string &message)
    {
        pending = true;
        pending_class = type;
        pending_message = message;
    }
    Object *make(const Class *type)
    {
        auto object = std::make_unique<Object>();
        object->type = type;
        // insert returns an iterator with a flag. The raw pointer is read back from the stored
        // element because object has been moved from by then.
        return objects.insert(std::move(object)).first->get();
    }
    // at throws for a class missing from the table, so a misspelt name in a test ends it at once
    // instead of making an object with a null type.
    jobject make(const char *class_name) { return reinterpret_cast<jobject>(make(classes.at(class_name).get())); }
    Object *string(const char *text)
    {
        Object *s = make(classes.at("java/lang/String").get());
        s->utf = text;
        return s;
    }
    jstring jstr(const char *text) { return reinterpret_cast<jstring>(string(text)); }
};

using ObjectNative = void (*)(JNIEnv *, jobject);
using ParseNative = jobject (*)(JNIEnv *, jobject, jstring, jobject, jobject);
using TextNative = jstring (*)(JNIEnv *, jobject);

TEST(QvjniDll, LoadsAndNamesItsNativesAndHostHelpersOnly)
{
    ASSERT_NE(dll(), nullptr) << "LoadLibrary: error " << GetLastError();
    // Takes names from both Java packages and from the helpers for host programs, so an export
    // list that drops one of these groups fails here.
    for (const char *name : {"Java_com_corvane_qmorph_BsearchParser_parseBsearch",
                             "Java_com_corvane_qmorph_ParsedBsearch_isAnExpressionWithANumericArgument",
                             "Java_com_corvane_qmorph_MipoqueryParser_parseMipoquery",
                             "Java_com_corvane_qmorph_Qmorph_traverseTermsInParsedBsearch",
                             "Java_com_corvane_jni_HashString_add_1elt", "qv_jni_set_pcatch", "qv_throw_exception_va",
                             "qv_jni_str_to_d_string"})
        EXPECT_NE(GetProcAddress(dll(), name), nullptr) << name;
    // The catcher is installed through qv_jni_set_pcatch, never called by name.
    EXPECT_EQ(GetProcAddress(dll(), "qv_jni_catch_exception"), nullptr);
    // JNI_OnLoad is optional: the JVM calls it when a library exports it and otherwise loads the
    // library without it.
    EXPECT_EQ(GetProcAddress(dll(), "JNI_OnLoad"), nullptr);
}

TEST(QvjniDll, ParsesWritesAndRefusesBsearchThroughTheNatives)
{
    ASSERT_NE(dll(), nullptr);
    // The catcher goes in before the first native call, so an error raised in the library comes
    // back to the caller instead of ending the test process.
    auto set_pcatch = native<int (*)()>("qv_jni_set_pcatch");
    ASSERT_NE(set_pcatch, nullptr);
    EXPECT_EQ(set_pcatch(), 0);

    FakeJvm jvm;
    jobject pool = jvm.make("com/corvane/qmorph/ParsedBsearchEngine");
    jobject work = jvm.make("com/corvane/qmorph/BsearchParserEngine");
    jobject parser = jvm.make("com/corvane/qmorph/BsearchParser");
    // Pool, work state and parser each need their own init before the first parse, as the parse
    // native fetches a native pointer from all three.
    native<ObjectNative>("Java_com_corvane_qmorph_ParsedBsearchEngine_init")(&jvm.env, pool);
    native<ObjectNative>("Java_com_corvane_qmorph_BsearchParserEngine_init")(&jvm.env, work);
    native<ObjectNative>("Java_com_corvane_qmorph_BsearchParser_init")(&jvm.env, parser);
    ASSERT_FALSE(jvm.pending) << jvm.pending_message;
    // The pointer must have been stored in the object's field; with 0 there the parse would find
    // no parser.
    ASSERT_NE(FakeJvm::of(parser)->value, 0);

    auto parse = native<ParseNative>("Java_com_corvane_qmorph_BsearchParser_parseBsearch");
    auto to_string = native<TextNative>("Java_com_corvane_qmorph_ParsedBsearch_toString");
    // Takes the pool as well as the tree, because the nodes belong to the pool and go back to it.
    auto release = native<void (*)(JNIEnv *, jobject, jobject)>(
        "Java_com_corvane_qmorph_ParsedBsearchEngine_releaseParsedBsearchRecursively");
    // Pairs of input and written form. Carets delimit a term on the way in and become double
    // quotes on the way out, the spaces after commas go, and the field prefix _title: and the
    // nested DIST_5 are kept. The second pair shows that a single term needs no operator around
    // it.
    const char *const cases[][2] = {
        {"(AND, ^a^, _title:^b c^, (DIST_5, ^x^, ^y^))", "(AND,\"a\",_title:\"b c\",(DIST_5,\"x\",\"y\"))"},
        {"^alone^", "\"alone\""},
    };
    for (const auto &c : cases) {
        // Parser, pool and work state are the same for both cases, so the second parse also shows
        // that they can be used again.
        jobject tree = parse(&jvm.env, parser, jvm.jstr(c[0]), pool, work);
        ASSERT_NE(tree, nullptr) << c[0] << ": " << jvm.pending_message;
        jstring text = to_string(&jvm.env, tree);
        ASSERT_NE(text, nullptr) << c[0];
        EXPECT_EQ(FakeJvm::of(text)->utf, c[1]);
        // Each tree goes back before the next parse, and none is left out when the pool is freed
        // at the end.
        release(&jvm.env, pool, tree);
    }

    // A syntax error reaches Java as the package exception, and the native answers null.
    EXPECT_EQ(parse(&jvm.env, parser, jvm.jstr("(AND ^a^, ^b^)"), pool, work), nullptr);
    // The text lacks the comma after AND that the first case has, and that alone makes it
    // unparsable.
    EXPECT_TRUE(jvm.pending);
    EXPECT_EQ(jvm.pending_class, "com/corvane/qmorph/Exception");
    EXPECT_EQ(jvm.pending_message, "Cannot parse bsearch.");
    // Plays the part of a Java catch, so that the check after the frees sees only exceptions from
    // the frees themselves.
    jvm.pending = false;

    // The frees run in the reverse order of the inits, with the pool last.
    native<ObjectNative>("Java_com_corvane_qmorph_BsearchParser_free")(&jvm.env, parser);
    native<ObjectNative>("Java_com_corvane_qmorph_BsearchParserEngine_free")(&jvm.env, work);
    native<ObjectNative>("Java_com_corvane_qmorph_ParsedBsearchEngine_free")(&jvm.env, pool);
    EXPECT_FALSE(jvm.pending) << jvm.pending_message;
}

}  // namespace
