#pragma once
// The host-call service on a real Java VM (Android's, or the JDK's in the
// desktop tests). Each call looks the class and static method up afresh,
// converts the arguments, calls, and always checks for a Java exception
// afterwards: a throwing host method is logged, cleared and answers the
// default result, so the calling thread's JNI state stays valid. Every local
// reference made here is deleted before the call returns; a long-lived
// native thread attached here leaks nothing.
//
// Threads: any thread may call. One that is not attached yet is attached on
// its first call and detached when it exits.
//
// Class lookup: with a class loader, classes are loaded through it; without
// one, through FindClass. On Android FindClass from a natively attached
// thread sees only system classes, so JNI_OnLoad hands in the app's loader.
#include <jni.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/HostCall.h"

namespace ke {

class JniHostCall : public HostCallService {
public:
    // vm must outlive this object. classLoader (a java.lang.ClassLoader,
    // local or global reference, may be null) is kept as a global reference.
    explicit JniHostCall(JavaVM* vm, jobject classLoader = nullptr);
    ~JniHostCall() override;
    JniHostCall(const JniHostCall&) = delete;
    JniHostCall& operator=(const JniHostCall&) = delete;

    bool hasStaticMethod(const char* classPath, const char* method, const char* signature) override;
    // Parameter types I, J, F, Z and Ljava/lang/String;, each matched by an
    // argument of the same HostArg type; return types V, Z, I, J, F and
    // Ljava/lang/String; (a null string answers ""). A class or method that
    // cannot be found, or arguments that do not fit the signature, answer
    // found == false and are logged once per method.
    HostResult callStatic(const char* classPath, const char* method, const char* signature,
                          const std::vector<HostArg>& args) override;

    JavaVM* getJavaVM() const { return _vm; }
    // The calling thread's environment, attaching the thread when needed;
    // nullptr when the VM refuses.
    JNIEnv* getEnv();

private:
    // A local reference to the class, or nullptr (exception cleared).
    jclass findClass(JNIEnv* env, const char* classPath);
    // The calling thread's environment, or nullptr when there is none or a
    // Java exception is already pending on it (logged).
    JNIEnv* envForCall(const char* classPath, const char* method);
    // Logs `what` for the method the first time only.
    void reportOnce(const char* classPath, const char* method, const char* signature, const char* what);

    JavaVM* _vm;
    jobject _classLoader = nullptr;  // global reference, or null
    jmethodID _loadClass = nullptr;  // ClassLoader.loadClass(String)
    std::mutex _reportedMutex;
    std::set<std::string> _reported;
};

// UTF-8 to UTF-16 for java strings. Ill-formed input (bad bytes, overlong
// forms, encoded surrogates, truncated sequences) becomes U+FFFD per maximal
// ill-formed subsequence; embedded NULs pass through.
std::u16string utf8ToUtf16(const std::string& text);
// UTF-16 to UTF-8; a surrogate without its partner becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* text, size_t length);

}  // namespace ke
