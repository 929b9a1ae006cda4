#pragma once
// The real-JVM test harness. The process starts the JDK's VM once (Invocation
// API, -Xcheck:jni) with the stand-in host classes on its class path, and the
// Java side loads the product library with System.load, as an app would: the
// library's JNI_OnLoad runs, and the JVM binds the host classes' natives to
// the library's exported Java_... functions. This executable is linked
// against that same library, so the engine it drives is the one the natives
// reach.
//
// Everything the JVM prints goes through a vfprintf hook; JvmTest fails any
// test during which a CheckJNI warning appeared.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

namespace jvmtest {

// Created on first use, with the library loaded; the test binary aborts if
// the VM cannot start.
JavaVM* vm();
// The main thread's environment (the thread that created the VM).
JNIEnv* env();
// Whether, right after System.load, the host-call service was the JNI backend.
bool jniOnLoadInstalledJniBackend();

// All JVM output so far (through the hook).
std::string jvmOutput();
// Lines of JVM output after `from` (a jvmOutput().size()) naming a JNI problem.
std::vector<std::string> jniWarningsSince(size_t from);

// Fails the current test (and clears it) when a Java exception is pending.
void expectNoPendingException(const char* where);

// ---- the recorder of the stand-in host (kettletest.HostLog) ------------------------
struct HostCall {
    std::string method;
    std::vector<std::string> args;   // as Java prints them
    std::vector<std::string> types;  // Integer, Long, Float, Boolean, String
};
std::vector<HostCall> hostCalls();
void hostClear();
void hostThrowOn(const char* method);
void hostAnswerBool(const char* method, bool value);
// nullptr: the host answers a null string.
void hostAnswerString(const char* method, const char16_t* value);
// The String argument's UTF-16 units as Java holds them.
std::u16string hostStringArg(int call, int index);
// Leak tracking: from startWatching on, the host keeps only weak references
// to the string arguments, string answers and exceptions of its methods (and
// to what hostWatch is given). hostStillAlive forgets the recorded calls,
// collects garbage and counts what survived: only a reference held from
// native code keeps one of them alive.
void hostStartWatching();
void hostWatch(jobject object);
int hostStillAlive();

// ---- the host's side of the in-calls (kettletest.HostDriver) ---------------------------
float driverFloat(const char* method);
void driverBool(const char* method, bool value);
int liveThreads();
// A new global reference to the application class loader.
jobject appClassLoader();

// kettletest.VariantLoader: a host build with classes missing or replaced.
// Answers a global reference (delete it with DeleteGlobalRef).
jobject makeVariantLoader(const std::vector<std::string>& hidden,
                          const std::vector<std::pair<std::string, std::string>>& replaced);

// kettletest.IsolatingLoader defining its own copies of the named classes
// (binary names with dots). Answers a global reference.
jobject makeIsolatingLoader(const std::vector<std::string>& isolated);

// Collects engine log lines while it lives.
class LogLines {
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    const std::vector<std::string>& lines() const { return _lines; }
    size_t count(const std::string& text) const;

private:
    std::vector<std::string> _lines;
};

// Fresh director and a JNI host-call service using the app's class loader;
// the stand-in host's record cleared. Fails the test on a CheckJNI warning
// or a Java exception left pending.
class JvmTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    JNIEnv* jni() const { return env(); }
    // Every process-wide singleton reset, then the game's headless view and
    // the JNI host-call backend on the app's class loader (SetUp starts so).
    static void freshEngine();

private:
    size_t _outputMark = 0;
};

}  // namespace jvmtest
